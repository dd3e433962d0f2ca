#pragma once
// The configuration report: a short text description of the board (identity,
// versions, line levels, security level, termination, ARM options) that every
// event file carries at its end. Plain C++, lines in the 8-bit code page.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/DateTime.h"
#include "link/DeviceData.h"

// Renders the date part of a date-time ("07/03/2014" in an Italian locale).
using TShortDateText = std::function<std::string(TDateTime)>;

// dd/mm/yyyy: the Italian short date, used where no locale is at hand.
std::string ItalianShortDate(TDateTime t);

// The report lines, without line ends; the note (8-bit text) comes first
// unless it is empty.
std::vector<std::string> BuildConfigurationReport(const std::string& note, const TDeviceIdentity& identity,
                                                  std::uint32_t firmwareVersion, const TVersionBlock& versions,
                                                  const TDeviceConfig& configuration,
                                                  const TShortDateText& shortDate = ItalianShortDate);
