/*
 * Converts between calendar parts and the day-count TDateTime through a count of days from
 * 0001-01-01. EncodeDateTime validates the parts, counts days, subtracts the offset to 1899-12-30
 * and adds the time of day as a fraction. DecodeDateTime runs the same steps backwards, rounding
 * the fraction to whole milliseconds and splitting the day count into 400-year, 100-year, 4-year
 * and 1-year blocks. NowDateTime reads the local clock into parts and encodes them.
 */
#include "common/DateTime.h"

#include <cmath>
#include <ctime>

namespace {

constexpr std::int64_t MsPerDay = 86400000;
constexpr std::int64_t DayZeroOffset = 693593;  // days from 0001-01-01 to 1899-12-30
constexpr double FirstValidDay = -693593.0;     // 0001-01-01
constexpr double PastLastValidDay = 2958466.0;  // 10000-01-01

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : Days[month - 1];
}

// Days from 0001-01-01 (day 0) to the given date.
std::int64_t DaysSinceYearOne(int year, int month, int day) {
  std::int64_t y = year - 1;
  // Whole years before `year` plus their leap days. For 1899-12-30: y = 1898 gives 692770 + 474 -
  // 18 + 4 = 693230, plus the 363 days of January to December 29, so 693593, which is
  // DayZeroOffset.
  std::int64_t days = y * 365 + y / 4 - y / 100 + y / 400;
  for (int m = 1; m < month; ++m) days += DaysInMonth(year, m);
  return days + day - 1;
}

void DateFromDaysSinceYearOne(std::int64_t days, int& year, int& month, int& day) {
  // 400-year cycles of 146097 days, then centuries, 4-year cycles and years.
  std::int64_t cycles400 = days / 146097;
  days %= 146097;
  // A century holds 36524 days, because its hundredth year is not a leap year; only the fourth
  // century of a cycle has the extra day.
  std::int64_t centuries = days / 36524;
  if (centuries == 4) centuries = 3;  // the last day of a 400-year cycle
  days -= centuries * 36524;
  // A 4-year block holds 1461 days, one of them a leap day.
  std::int64_t cycles4 = days / 1461;
  days %= 1461;
  std::int64_t years = days / 365;
  if (years == 4) years = 3;  // the last day of a leap year
  days -= years * 365;
  year = static_cast<int>(cycles400 * 400 + centuries * 100 + cycles4 * 4 + years + 1);
  month = 1;
  // The month walk uses the year found above, so February has 29 days in leap years.
  while (days >= DaysInMonth(year, month)) {
    days -= DaysInMonth(year, month);
    ++month;
  }
  day = static_cast<int>(days) + 1;
}

bool IsValidParts(const TDateParts& p) {
  return p.Year >= 1 && p.Year <= 9999 && p.Month >= 1 && p.Month <= 12 && p.Day >= 1 &&
         p.Day <= DaysInMonth(p.Year, p.Month) && p.Hour >= 0 && p.Hour <= 23 && p.Minute >= 0 && p.Minute <= 59 &&
         p.Second >= 0 && p.Second <= 59 && p.Millisecond >= 0 && p.Millisecond <= 999;
}

}  // namespace

bool EncodeDateTime(const TDateParts& parts, TDateTime& result) {
  if (!IsValidParts(parts)) return false;
  // Example: 1899-12-31 12:00 gives date 1 and time 0.5, so 1.5.
  double date = static_cast<double>(DaysSinceYearOne(parts.Year, parts.Month, parts.Day) - DayZeroOffset);
  std::int64_t ms = ((parts.Hour * 60LL + parts.Minute) * 60 + parts.Second) * 1000 + parts.Millisecond;
  double time = static_cast<double>(ms) / static_cast<double>(MsPerDay);
  // Before 1899-12-30 the time of day counts away from zero, as the platform does.
  result = date < 0 ? date - time : date + time;
  return true;
}

bool DecodeDateTime(TDateTime t, TDateParts& parts) {
  // The range test comes before the cast to int64, so NaN, infinities and huge values never reach
  // the conversion.
  if (!std::isfinite(t) || t < FirstValidDay || t >= PastLastValidDay) return false;
  double wholeDays = std::trunc(t);
  std::int64_t days = static_cast<std::int64_t>(wholeDays) + DayZeroOffset;
  // The fraction is taken as a magnitude because negative values carry the time away from zero.
  // For example, -1.25 is 1899-12-29 06:00.
  std::int64_t ms = std::llround(std::fabs(t - wholeDays) * static_cast<double>(MsPerDay));
  if (ms >= MsPerDay) {  // rounding reached the next midnight
    ms -= MsPerDay;
    ++days;
  }
  // After rounding up to the next midnight, the day may reach 10000-01-01, which is rejected.
  if (days < 0 || days >= DaysSinceYearOne(10000 - 1, 12, 31) + 1) return false;
  TDateParts decoded;
  DateFromDaysSinceYearOne(days, decoded.Year, decoded.Month, decoded.Day);
  decoded.Millisecond = static_cast<int>(ms % 1000);
  decoded.Second = static_cast<int>(ms / 1000 % 60);
  decoded.Minute = static_cast<int>(ms / 60000 % 60);
  decoded.Hour = static_cast<int>(ms / 3600000);
  // Parts are written only on success; on failure the caller's struct stays as it was.
  parts = decoded;
  return true;
}

TDateTime NowDateTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  TDateParts parts;
  parts.Year = local.tm_year + 1900;
  parts.Month = local.tm_mon + 1;
  parts.Day = local.tm_mday;
  parts.Hour = local.tm_hour;
  parts.Minute = local.tm_min;
  parts.Second = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second stays in its minute
  parts.Millisecond = static_cast<int>(now.tv_nsec / 1000000);
  TDateTime result = 0;
  // If encoding fails, the result stays 0, that is 1899-12-30 00:00.
  EncodeDateTime(parts, result);
  return result;
}
