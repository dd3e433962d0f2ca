#pragma once
// Small routines shared by many forms: text forms of versions, identities and
// dates, device time conversions and the serial port list.

#include <array>
#include <cstdint>
#include <string>

#include "common/DateTime.h"
#include "common/RegistryView.h"

std::string VersionToText(std::uint32_t value);
std::string IdentityToText(const std::array<std::uint8_t, 7>& identity);
std::string FileIdentityToText(std::uint16_t high, std::uint32_t low);
bool SameIdentity(const std::array<std::uint8_t, 7>& a, const std::array<std::uint8_t, 7>& b);

TDateTime DeviceEpoch();  // 1990-01-01 00:00:00
TDateTime SecondsToDateTime(std::uint32_t seconds);
std::int32_t DateTimeToSeconds(TDateTime t);
std::string DateTimeToText(TDateTime t);  // "dd-mm-yyyy hh.nn", "-----" when it cannot be decoded

// One line per port, "COMn = friendly name\r\n"; "" when the port map is missing.
std::string ListSerialPorts(const IRegistryView& registry);
std::string FindFriendlyName(const IRegistryView& registry, const std::string& key, const std::string& portName);

inline constexpr const char* SerialCommKey = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
inline constexpr const char* EnumKey = "\\System\\CurrentControlSet\\Enum\\";
