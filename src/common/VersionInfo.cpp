/*
 * Turns build-time version strings and a board's raw version record into display texts.
 * BoardVersionTexts reads three little-endian 32-bit words: seconds since the device epoch for the
 * download date, then the application version, then the compiler version. The date is cut to its
 * day and formatted by the caller's shortDate. A zero firmware version, or a null record, leaves
 * those texts at their defaults.
 */
#include "common/VersionInfo.h"

#include "common/ProgramVersionStrings.h"
#include "common/Ut.h"

namespace {

std::uint32_t U32At(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

}  // namespace

std::string ReadVersionString(const std::string& name) {
  if (name == "ProductName") return ProgramProductName;
  if (name == "FileVersion") return ProgramFileVersion;
  if (name == "LegalCopyright") return ProgramLegalCopyright;
  if (name == "CompanyName") return ProgramCompanyName;
  // Any other name gives an empty text.
  return "";
}

TDateParts DownloadDay(std::uint32_t seconds) {
  TDateParts parts;
  DecodeDateTime(SecondsToDateTime(seconds), parts);
  // Only the day is kept; the time of day is cleared.
  parts.Hour = parts.Minute = parts.Second = parts.Millisecond = 0;
  return parts;
}

TBoardVersionTexts BoardVersionTexts(std::uint32_t firmwareVersion, const std::uint8_t* versions,
                                     const TShortDateText& shortDate) {
  TBoardVersionTexts texts;
  if (firmwareVersion != 0) texts.Firmware = VersionToText(firmwareVersion);
  if (versions) {
    texts.DownloadDate = shortDate(DownloadDay(U32At(versions)));
    texts.Application = VersionToText(U32At(versions + 4));
    texts.Compiler = VersionToText(U32At(versions + 8));
  }
  return texts;
}
