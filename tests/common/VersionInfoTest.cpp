/*
 * Tests the version strings built into the program and the about-box texts made from a board's
 * version bytes, where a zero firmware value or a missing board gives "-".
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "common/VersionInfo.h"

namespace {

// Year-month-day text, passed to BoardVersionTexts as its date formatter so the results compare as
// plain strings.
std::string Iso(const TDateParts& d) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.Year, d.Month, d.Day);
  return text;
}

}  // namespace

TEST(VersionInfo, ProgramStringsComeFromTheBuild) {
  EXPECT_EQ(ReadVersionString("FileVersion"), QR5_PROJECT_VERSION);
  EXPECT_EQ(ReadVersionString("ProductName"), "QR5-Corvex Service");
  EXPECT_FALSE(ReadVersionString("LegalCopyright").empty());
  EXPECT_FALSE(ReadVersionString("CompanyName").empty());
  // A key with no string gives empty text, and the lookup is case-sensitive, so "productname" is
  // empty as well.
  EXPECT_EQ(ReadVersionString("Comments"), "");
  EXPECT_EQ(ReadVersionString("productname"), "");
}

TEST(VersionInfo, BoardFieldsOfTheAboutBox) {
  // Download date 0 (the device epoch), application 1.2.3.4, compiler 9.8.7.6.
  std::uint8_t versions[36] = {0, 0, 0, 0, 4, 3, 2, 1, 6, 7, 8, 9};
  TBoardVersionTexts withBoard = BoardVersionTexts(0x01020304, versions, Iso);
  EXPECT_EQ(withBoard.Firmware, "1.2.3.4");
  EXPECT_EQ(withBoard.Application, "1.2.3.4");
  EXPECT_EQ(withBoard.Compiler, "9.8.7.6");
  EXPECT_EQ(withBoard.DownloadDate, "1990-01-01");

  // A zero firmware value shows "-" while the board bytes still fill the other fields.
  TBoardVersionTexts firmwareUnread = BoardVersionTexts(0, versions, Iso);
  EXPECT_EQ(firmwareUnread.Firmware, "-");
  EXPECT_EQ(firmwareUnread.Compiler, "9.8.7.6");

  TBoardVersionTexts noBoard = BoardVersionTexts(0, nullptr, Iso);
  EXPECT_EQ(noBoard.Firmware, "-");
  EXPECT_EQ(noBoard.Application, "-");
  EXPECT_EQ(noBoard.Compiler, "-");
  EXPECT_EQ(noBoard.DownloadDate, "-");
}

TEST(VersionInfo, DownloadDayDropsTheTimeOfDay) {
  EXPECT_EQ(Iso(DownloadDay(0)), "1990-01-01");
  EXPECT_EQ(Iso(DownloadDay(86399)), "1990-01-01");
  // 86400 * 31 + 1 seconds is one second into the 32nd day after the epoch.
  EXPECT_EQ(Iso(DownloadDay(86400 * 31 + 1)), "1990-02-01");
}
