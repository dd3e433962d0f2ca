#pragma once
// Small helpers shared by the fuzz targets: carving an input into parts and
// handing bytes to readers that only take a file name.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Reads the input front to back; past the end every read gives zeros.
class TFuzzInput {
public:
  TFuzzInput(const std::uint8_t* data, std::size_t size) : Data(data), Size(size) {}
  std::uint8_t Byte() { return Position < Size ? Data[Position++] : 0; }
  std::uint32_t U32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(Byte()) << (8 * i);
    return v;
  }
  std::string Rest() {
    std::string rest(reinterpret_cast<const char*>(Data) + Position, Size - Position);
    Position = Size;
    return rest;
  }

private:
  const std::uint8_t* Data;
  std::size_t Size;
  std::size_t Position = 0;
};

// Pieces of `bytes` between NUL bytes, as a command line's arguments.
inline std::vector<std::string> SplitArguments(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> arguments(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0)
      arguments.emplace_back();
    else
      arguments.back().push_back(static_cast<char>(data[i]));
  }
  return arguments;
}

// One scratch file per fuzzing process, rewritten for every input.
inline std::string ScratchFile(const std::string& bytes) {
  const char* base = std::getenv("TMPDIR");
  static const std::string path =
      std::string(base && *base ? base : "/tmp") + "/qr5-fuzz-" + std::to_string(getpid()) + ".bin";
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  return path;
}

// A reader that finds a fault in its own output is as bad as a crash.
#define FUZZ_CHECK(condition)                                                      \
  do {                                                                             \
    if (!(condition)) {                                                            \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      __builtin_trap();                                                            \
    }                                                                              \
  } while (0)
