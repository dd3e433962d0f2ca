#include "common/Ut.h"

#include <cmath>
#include <cstdio>

#include "common/LittleEndian.h"

namespace {

// Joins consecutive groups of `digits` with "."; groups are taken from the left.
std::string GroupDigits(const std::string& digits, std::initializer_list<std::size_t> groups) {
  std::string result;
  std::size_t at = 0;
  for (std::size_t size : groups) {
    if (!result.empty()) result += '.';
    result += digits.substr(at, size);
    at += size;
  }
  return result;
}

std::string Hex(std::uint32_t value, int width) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", width, static_cast<unsigned>(value));
  return text;
}

}  // namespace

std::string VersionToText(std::uint32_t value) {
  char text[20];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", static_cast<unsigned>(value >> 24 & 0xFF),
                static_cast<unsigned>(value >> 16 & 0xFF), static_cast<unsigned>(value >> 8 & 0xFF),
                static_cast<unsigned>(value & 0xFF));
  return text;
}

std::string IdentityToText(const std::array<std::uint8_t, 7>& identity) {
  std::uint32_t low = littleendian::GetU32(identity.data());
  std::uint16_t middle = littleendian::GetU16(identity.data() + 4);
  return GroupDigits(Hex(identity[6], 2) + Hex(middle, 4) + Hex(low, 8), {2, 3, 3, 3, 3});
}

std::string FileIdentityToText(std::uint16_t high, std::uint32_t low) {
  return GroupDigits(Hex(high, 4) + Hex(low, 8), {3, 3, 3, 3});
}

bool SameIdentity(const std::array<std::uint8_t, 7>& a, const std::array<std::uint8_t, 7>& b) { return a == b; }

TDateTime DeviceEpoch() {
  static const TDateTime epoch = [] {
    TDateTime t = 0;
    EncodeDateTime(TDateParts{1990, 1, 1, 0, 0, 0, 0}, t);
    return t;
  }();
  return epoch;
}

TDateTime SecondsToDateTime(std::uint32_t seconds) { return DeviceEpoch() + seconds / 86400.0; }

std::int32_t DateTimeToSeconds(TDateTime t) {
  // Whole milliseconds first, so that a time encoded from whole seconds does not
  // lose one second to the rounding of the day fraction.
  double ms = std::round((t - DeviceEpoch()) * 86400000.0);
  constexpr double Limit = 9.0e18;  // inside int64, far beyond any date
  if (!std::isfinite(ms) || std::fabs(ms) > Limit) return 0;
  // Kept modulo 2^32: read back as unsigned, it stays the device time up to 2126.
  return static_cast<std::int32_t>(static_cast<std::int64_t>(ms) / 1000);
}

std::string DateTimeToText(TDateTime t) {
  TDateParts parts;
  if (!DecodeDateTime(t, parts)) return "-----";
  char text[40];
  std::snprintf(text, sizeof text, "%.2d-%.2d-%.2d %.2d.%.2d", parts.Day, parts.Month, parts.Year, parts.Hour,
                parts.Minute);
  return text;
}

std::string ListSerialPorts(const IRegistryView& registry) {
  if (!registry.KeyExists(SerialCommKey)) return "";
  std::string lines;
  for (const std::string& name : registry.ValueNames(SerialCommKey)) {
    auto portName = registry.ReadString(SerialCommKey, name);
    if (!portName) continue;  // not a text value: no port to show
    lines += *portName + " = " + FindFriendlyName(registry, EnumKey, *portName) + "\r\n";
  }
  return lines;
}

std::string FindFriendlyName(const IRegistryView& registry, const std::string& key, const std::string& portName) {
  std::string base = key.empty() || key.back() == '\\' ? key : key + "\\";
  for (const std::string& subKey : registry.SubKeyNames(base)) {
    std::string path = base + subKey + "\\";
    std::string parameters = path + "Device Parameters";
    if (registry.KeyExists(parameters)) {
      // A device key ends the descent whether or not it is the port we look for.
      if (registry.ReadString(parameters, "PortName") == portName) {
        return registry.ReadString(path, "FriendlyName").value_or("");
      }
      continue;
    }
    if (registry.KeyExists(path) && !registry.SubKeyNames(path).empty()) {
      std::string found = FindFriendlyName(registry, path, portName);
      if (!found.empty()) return found;
    }
  }
  return "";
}
