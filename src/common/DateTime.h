#pragma once
// The platform date-time: days since 1899-12-30 00:00 as a double, the
// fraction being the time of day, in local time.

#include <cstdint>

using TDateTime = double;

struct TDateParts {
  int Year = 1899, Month = 12, Day = 30, Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};

// False for an invalid date or time (nothing written).
bool EncodeDateTime(const TDateParts& parts, TDateTime& result);
// False when the value lies outside the years 1..9999.
bool DecodeDateTime(TDateTime t, TDateParts& parts);
TDateTime NowDateTime();  // the PC's local time
