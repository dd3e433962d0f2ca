/*
 * Checks the conversion between calendar parts and a double counting days, with the time of day as
 * its fraction: known values including both ends of the range, round trips to the millisecond,
 * rejection of invalid parts and of out-of-range values with the output left as it was, and that
 * the current time matches the local clock.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

#include "common/DateTime.h"

namespace {

// One known pairing; each row is checked in both directions.
struct TCalendarCase {
  TDateParts Parts;
  TDateTime Value;
};

// Known serial days of the platform's date-time, including both ends of its range.
const TCalendarCase CalendarCases[] = {
    {{1899, 12, 30, 0, 0, 0, 0}, 0.0},
    {{1899, 12, 31, 0, 0, 0, 0}, 1.0},
    {{1899, 12, 29, 6, 0, 0, 0}, -1.25},  // before day 0 the time counts away from zero
    {{1900, 3, 1, 0, 0, 0, 0}, 61.0},     // 1900 is no leap year
    {{1990, 1, 1, 0, 0, 0, 0}, 32874.0},
    {{2000, 3, 1, 12, 0, 0, 0}, 36586.5},
    {{1, 1, 1, 0, 0, 0, 0}, -693593.0},
    {{9999, 12, 31, 0, 0, 0, 0}, 2958465.0},
};

// Field-by-field equality over all seven parts, so a difference in milliseconds alone fails the
// check.
bool SameParts(const TDateParts& a, const TDateParts& b) {
  return a.Year == b.Year && a.Month == b.Month && a.Day == b.Day && a.Hour == b.Hour && a.Minute == b.Minute &&
         a.Second == b.Second && a.Millisecond == b.Millisecond;
}

}  // namespace

TEST(DateTime, EncodesAndDecodesKnownDays) {
  for (const auto& c : CalendarCases) {
    // Starts at 1e9, a value no case expects, so a call that returned true without writing would
    // fail the next check.
    TDateTime encoded = 1e9;
    ASSERT_TRUE(EncodeDateTime(c.Parts, encoded)) << c.Value;
    EXPECT_DOUBLE_EQ(encoded, c.Value);
    TDateParts decoded;
    ASSERT_TRUE(DecodeDateTime(c.Value, decoded)) << c.Value;
    EXPECT_TRUE(SameParts(decoded, c.Parts)) << c.Value;
  }
}

TEST(DateTime, RoundTripKeepsEveryMillisecondField) {
  for (int year : {1, 1899, 1900, 1990, 2014, 2024, 2126, 9999}) {
    for (int ms : {0, 1, 499, 999}) {
      // Uses the last day of February by the Gregorian rule: 1900 gets 28, 2024 gets 29.
      TDateParts parts{year, 2, year % 4 == 0 && (year % 100 != 0 || year % 400 == 0) ? 29 : 28, 23, 59, 59, ms};
      TDateTime t = 0;
      ASSERT_TRUE(EncodeDateTime(parts, t));
      TDateParts back;
      ASSERT_TRUE(DecodeDateTime(t, back));
      EXPECT_TRUE(SameParts(parts, back)) << year << " ms " << ms;
    }
  }
}

TEST(DateTime, RejectsInvalidPartsWithoutWriting) {
  const TDateParts invalid[] = {
      {1900, 2, 29, 0, 0, 0, 0}, {2023, 2, 29, 0, 0, 0, 0}, {2023, 4, 31, 0, 0, 0, 0}, {2023, 13, 1, 0, 0, 0, 0},
      {2023, 0, 1, 0, 0, 0, 0},  {0, 1, 1, 0, 0, 0, 0},     {10000, 1, 1, 0, 0, 0, 0}, {2023, 1, 1, 24, 0, 0, 0},
      {2023, 1, 1, 0, 60, 0, 0}, {2023, 1, 1, 0, 0, 60, 0}, {2023, 1, 1, 0, 0, 0, 1000}, {2023, 1, 0, 0, 0, 0, 0},
  };
  for (const auto& parts : invalid) {
    // 123.0 must survive each failed call, so a rejected encode writes nothing.
    TDateTime t = 123.0;
    EXPECT_FALSE(EncodeDateTime(parts, t)) << parts.Year << "-" << parts.Month << "-" << parts.Day;
    EXPECT_EQ(t, 123.0);
  }
  TDateTime leap = 0;
  EXPECT_TRUE(EncodeDateTime({2000, 2, 29, 0, 0, 0, 0}, leap));
}

TEST(DateTime, DecodeRefusesValuesOutsideYearsOneTo9999) {
  // The first two values lie one day beyond each end of the table's range; NaN and infinity must
  // be refused as well.
  for (double t : {-693594.0, 2958466.0, 1e300, std::nan(""), double(INFINITY)}) {
    TDateParts parts{1234, 5, 6, 7, 8, 9, 10};
    EXPECT_FALSE(DecodeDateTime(t, parts)) << t;
    EXPECT_EQ(parts.Year, 1234);
  }
}

TEST(DateTime, DecodeRoundsToTheMillisecondAcrossMidnight) {
  TDateParts parts;
  // 1 - 1e-12 days is far less than half a millisecond short of day 1, so it rounds up to midnight
  // of the next day rather than decoding as the last millisecond of day 0.
  ASSERT_TRUE(DecodeDateTime(1.0 - 1e-12, parts));
  EXPECT_TRUE(SameParts(parts, TDateParts{1899, 12, 31, 0, 0, 0, 0}));
}

TEST(DateTime, NowIsTheLocalWallClock) {
  std::time_t before = std::time(nullptr);
  TDateTime now = NowDateTime();
  std::time_t after = std::time(nullptr);
  auto encodeLocal = [](std::time_t seconds) {
    std::tm local{};
    localtime_r(&seconds, &local);
    TDateTime t = 0;
    // Seconds are capped at 59 because tm_sec may be 60 during a leap second, which EncodeDateTime
    // would reject.
    EncodeDateTime({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                    std::min(local.tm_sec, 59), 0},
                   t);
    return t;
  };
  EXPECT_GE(now, encodeLocal(before));
  // One second is added because time() truncates, so the reading may lie anywhere within the
  // second after `after`.
  EXPECT_LT(now, encodeLocal(after) + 1.0 / 86400.0);
}
