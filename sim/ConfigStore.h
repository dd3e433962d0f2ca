#pragma once
// The board's flash: the 70-byte configuration kept in a file between runs.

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
// Written to a temporary file beside it and renamed, so a crash never leaves half a record.
bool SaveConfigFile(const std::string& path, const ConfigBytes& config, std::string& error);

}  // namespace qr5sim
