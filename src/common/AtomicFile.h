#pragma once
// Files appear under their name only when complete: the bytes go to a
// temporary file in the same directory, which is renamed over the target once
// everything is written and flushed. The old file stays untouched on failure.

#include <cstdint>
#include <string>
#include <vector>

// False with `error` saying what failed and why (the system's reason).
bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string& error);
bool WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error);

// Reads a whole file; false with `error` when it cannot be read.
// `maxBytes` guards against allocating for a file far larger than any valid one.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error,
                   std::uint64_t maxBytes = 256u * 1024u * 1024u);
