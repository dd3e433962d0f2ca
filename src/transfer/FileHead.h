#pragma once
// Reads the beginning of a file: the formats of this folder have a fixed
// length, and bytes past it are ignored, so we never read more than we use.

#include <cstddef>
#include <string>

// Up to `count` bytes from the start of `path` (fewer when the file is shorter).
// False with `error` (the system's reason) when the file cannot be read.
bool ReadFileHead(const std::string& path, std::size_t count, std::string& bytes, std::string& error);
