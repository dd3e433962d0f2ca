#pragma once
// The board's flash: the 70-byte configuration kept in a file between runs.

#include <cstdint>
#include <optional>
#include <string>

#include "BoardConfig.h"

namespace qr5sim {

struct LoadedConfig {
  bool Found = false;    // false: no file yet, factory defaults apply
  ConfigBytes Config{};
};

// Fails (with a reason) on a file that exists but cannot be read or is not exactly 70 bytes.
std::optional<LoadedConfig> LoadConfigFile(const std::string& path, std::string& error);
// Written to a temporary file beside it (PATH.tmp) and renamed, so that the
// name never holds half a file.
bool SaveFileAtomically(const std::string& path, const std::uint8_t* data, std::size_t size, std::string& error);
bool SaveConfigFile(const std::string& path, const ConfigBytes& config, std::string& error);

}  // namespace qr5sim
