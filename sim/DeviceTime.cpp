/*
 * Converts civil dates to the board's seconds count since 1990-01-01, by way of day numbers
 * counted from 1970-01-01.
 */
#include "DeviceTime.h"

#include <ctime>

namespace qr5sim {

// Counting years from March puts the leap day last. For 1970-01-01: y = 1969, era 4, yearOfEra
// 369, dayOfYear 306, dayOfEra 135080, and 4 × 146097 + 135080 − 719468 = 0.
std::int64_t DaysFromCivil(int year, int month, int day) {
  const int y = year - (month <= 2 ? 1 : 0);
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yearOfEra = y - era * 400;
  const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return static_cast<std::int64_t>(era) * 146097 + dayOfEra - 719468;
}

std::uint32_t DeviceSecondsFromCivil(int year, int month, int day, int hour, int minute, int second) {
  const std::int64_t days = DaysFromCivil(year, month, day) - DaysFromCivil(1990, 1, 1);
  const std::int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second;
  // Any time before 1990 is clamped to 0.
  return seconds < 0 ? 0u : static_cast<std::uint32_t>(seconds);
}

std::uint32_t LocalDeviceSecondsNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return DeviceSecondsFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                                local.tm_sec);
}

}  // namespace qr5sim
