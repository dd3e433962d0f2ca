#pragma once
// The board's clock base: seconds since 1990-01-01 00:00:00 local time.

#include <cstdint>

namespace qr5sim {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(int year, int month, int day);

std::uint32_t DeviceSecondsFromCivil(int year, int month, int day, int hour, int minute, int second);

// The PC's local time now, in device seconds.
std::uint32_t LocalDeviceSecondsNow();

}  // namespace qr5sim
