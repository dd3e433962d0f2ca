/*
 * Tests the formatting and time helpers: version and identity values as dotted text, identity
 * comparison, and conversion between the day-based date-time and device seconds counted from the
 * device epoch, including the wrap past int32 and the text form of a date-time.
 */
#include <gtest/gtest.h>

#include "common/Ut.h"

namespace {

using TDeviceIdentityBytes = std::array<std::uint8_t, 7>;

// Encodes the parts, failing the current test without aborting it if they are invalid, in which
// case 0 is returned.
TDateTime At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0) {
  TDateTime t = 0;
  EXPECT_TRUE(EncodeDateTime({year, month, day, hour, minute, second, ms}, t));
  return t;
}

}  // namespace

TEST(Ut, VersionToTextShowsFourBytesMostSignificantFirst) {
  // Each byte is printed in decimal without padding: 0x00640001 gives 0, 100 (0x64), 0 and 1.
  const std::pair<std::uint32_t, const char*> cases[] = {
      {0x01020A0B, "1.2.10.11"}, {0, "0.0.0.0"}, {0xFFFFFFFF, "255.255.255.255"}, {0x00640001, "0.100.0.1"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(VersionToText(value), text);
}

TEST(Ut, IdentityToTextGroupsFourteenHexDigits) {
  // The bytes are read last first: {0x11 ... 0x77} gives the fourteen hex digits 77665544332211,
  // grouped two then threes.
  const std::pair<TDeviceIdentityBytes, const char*> cases[] = {
      {{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}, "77.665.544.332.211"},
      {{0, 0, 0, 0, 0, 0, 0}, "00.000.000.000.000"},
      {{0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0xA0}, "A0.456.789.ABC.DEF"},
  };
  for (const auto& [identity, text] : cases) EXPECT_EQ(IdentityToText(identity), text);
}

TEST(Ut, FileIdentityToTextGroupsTwelveHexDigits) {
  // The 16-bit part gives the first four hex digits and the 32-bit part the other eight: 6655 and
  // 44332211 make 665544332211, grouped in threes.
  EXPECT_EQ(FileIdentityToText(0x6655, 0x44332211), "665.544.332.211");
  EXPECT_EQ(FileIdentityToText(0, 0), "000.000.000.000");
  EXPECT_EQ(FileIdentityToText(0xABCD, 0xEF012345), "ABC.DEF.012.345");
}

TEST(Ut, SameIdentityComparesAllSevenBytes) {
  TDeviceIdentityBytes a{1, 2, 3, 4, 5, 6, 7};
  TDeviceIdentityBytes b = a;
  EXPECT_TRUE(SameIdentity(a, b));
  b[6] = 8;
  EXPECT_FALSE(SameIdentity(a, b));
}

TEST(Ut, DeviceSecondsConversions) {
  EXPECT_EQ(SecondsToDateTime(0), At(1990, 1, 1));
  EXPECT_EQ(DeviceEpoch(), At(1990, 1, 1));
  // One day after the epoch is 86400 seconds, and the day before it is -86400.
  EXPECT_EQ(DateTimeToSeconds(At(1990, 1, 2)), 86400);
  EXPECT_EQ(DateTimeToSeconds(At(1989, 12, 31)), -86400);
  // 0xFFFFFFFF survives the round trip once the signed result is read as unsigned.
  EXPECT_EQ(static_cast<std::uint32_t>(DateTimeToSeconds(SecondsToDateTime(0xFFFFFFFF))), 0xFFFFFFFFu);
  // The largest device time still lies in 2126.
  EXPECT_EQ(DateTimeToText(SecondsToDateTime(0xFFFFFFFF)), "07-02-2126 06.28");
}

TEST(Ut, DateTimeToSecondsIsExactForWholeSecondTimes) {
  // A day fraction rounds either way; no whole second may come out one short.
  // Past 2058 the int32 wraps, and read as unsigned it is still the device time.
  for (int year : {1990, 2000, 2014, 2025, 2037, 2058, 2100, 2125}) {
    // Stepping by 997 seconds gives 87 times of day per year, so hours, minutes and seconds all
    // vary.
    for (int second = 0; second < 86400; second += 997) {
      TDateTime t = At(year, 7, 15, second / 3600, second / 60 % 60, second % 60);
      auto seconds = static_cast<std::uint32_t>(DateTimeToSeconds(t));
      EXPECT_EQ(seconds % 86400, static_cast<std::uint32_t>(second)) << year;
      EXPECT_EQ(static_cast<std::uint32_t>(DateTimeToSeconds(SecondsToDateTime(seconds))), seconds);
    }
  }
  // The 999 milliseconds are dropped, not rounded up to the next second.
  EXPECT_EQ(DateTimeToSeconds(At(2014, 3, 5, 9, 7, 59, 999)), DateTimeToSeconds(At(2014, 3, 5, 9, 7, 59)));
}

TEST(Ut, DateTimeToTextDropsSecondsAndReportsUndecodableValues) {
  EXPECT_EQ(DateTimeToText(At(2014, 3, 5, 9, 7, 59)), "05-03-2014 09.07");
  EXPECT_EQ(DateTimeToText(At(1990, 1, 1)), "01-01-1990 00.00");
  // Both values lie outside the decodable range, so the text is "-----" instead of a date.
  EXPECT_EQ(DateTimeToText(1e9), "-----");
  EXPECT_EQ(DateTimeToText(-1e9), "-----");
}
