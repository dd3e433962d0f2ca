#pragma once
// The configuration file (".qbc"): a signature and the 71-byte configuration
// record, byte for byte. Written under its name only when complete.

#include <cstddef>
#include <cstdint>
#include <string>

#include "link/DeviceData.h"

inline constexpr std::uint32_t ConfigFileSignature = 0x1A62021A;
inline constexpr std::size_t ConfigFileSize = 4 + TDeviceConfig::Size;  // 75

// The 75 bytes of a configuration file holding `config`.
std::string ConfigFileBytes(const TDeviceConfig& config);

// False with `error` ("Errore nella scrittura del file" and why); an old file
// of that name stays as it was.
bool SaveConfigFile(const std::string& path, const TDeviceConfig& config, std::string& error);

// "" when the record may go to the board, else which field is wrong and why
// (translated, UTF-8): the console's own ranges, and texts that end inside
// their fields (a password without its terminator silences the board).
std::string ConfigRecordProblem(const TDeviceConfig& config);

// Takes the record over only from a whole, signed file whose record passes
// ConfigRecordProblem; otherwise false with `error` ("Errore nella lettura del
// file" and why) and `config` untouched. Bytes past the 75th are ignored.
bool LoadConfigFile(const std::string& path, TDeviceConfig& config, std::string& error);
