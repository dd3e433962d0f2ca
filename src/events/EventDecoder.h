#pragma once
// The readable listing of an event file: a header naming the download and
// the board, then one line for every change of a reported input or output.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/DateTime.h"
#include "events/EventFile.h"

// Inputs, "Allarme", "Out Manomom.", bit 18, "SP1" and "SP2"; not "MEMORIA".
inline constexpr std::uint32_t ReportMask = 0x0F1F11FF;

// Renders a date and time the way the user's locale does.
using TDateTimeText = std::function<std::string(TDateTime)>;

// "dd/mm/yyyy hh:nn:ss": the Italian rendering, where no locale is at hand.
std::string ItalianDateTime(TDateTime t);

// The name of the first digital channel standing for `mask`; "" if none.
std::string ChannelName(const std::vector<TEventChannel>& channels, std::uint32_t mask);

// The listing's lines in UTF-8 (the file's 8-bit texts are converted).
std::vector<std::string> DecodeEvents(const TEventFileData& file, const TDateTimeText& dateTime);
