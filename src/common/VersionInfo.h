#pragma once
// What software is at work: the program's own version strings, fixed by the
// build, and the board's versions as the about box shows them.

#include <cstdint>
#include <functional>
#include <string>

#include "common/DateTime.h"

// "ProductName", "FileVersion", "LegalCopyright" or "CompanyName"; "" for any other name.
std::string ReadVersionString(const std::string& name);

// The board's fields of the about box. Every field is "-" when the board is
// not at hand; the firmware also when it was never read (0).
struct TBoardVersionTexts {
  std::string Firmware = "-";
  std::string Application = "-";
  std::string Compiler = "-";
  std::string DownloadDate = "-";
};

// Turns a date into the PC's short date text (the GUI passes its locale's).
using TShortDateText = std::function<std::string(const TDateParts& date)>;

// `versions` is the 36-byte version block, or null when there is no board.
TBoardVersionTexts BoardVersionTexts(std::uint32_t firmwareVersion, const std::uint8_t* versions,
                                     const TShortDateText& shortDate);
// The calendar day of a download date in device seconds (0 is 1990-01-01).
TDateParts DownloadDay(std::uint32_t seconds);
