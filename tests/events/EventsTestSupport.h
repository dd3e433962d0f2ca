/*
 * Little-endian byte images and a scratch folder for the event tests. Le32 and Le64 write values
 * lowest byte first, MakeEvent places fields in a TEventRecord through the devbytes writers, and
 * TScratchDir with ReadBytes lets a test count and read back the files the event code wrote.
 */
#pragma once
// Small helpers shared by the event tests: byte images and a scratch folder.

#include <stdlib.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <string>

#include "link/DeviceData.h"
#include "support/ScratchDir.h"

inline std::string Le32(std::uint32_t v) {
  std::string out;
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>(v >> shift & 0xFF));
  return out;
}

// bit_cast keeps the double's bit pattern, so on an IEEE host 1.0 becomes the bytes 00 00 00 00 00
// 00 F0 3F.
inline std::string Le64(double v) {
  const auto bits = std::bit_cast<std::uint64_t>(v);
  std::string out;
  for (int shift = 0; shift < 64; shift += 8) out.push_back(static_cast<char>(bits >> shift & 0xFF));
  return out;
}

inline TEventRecord MakeEvent(std::uint32_t seconds, std::uint16_t ms, std::uint8_t inputs, std::uint8_t outputs,
                              std::uint16_t aux = 0, std::uint32_t extIo = 0) {
  TEventRecord e;
  devbytes::PutU16(&e.Bytes[0], ms);
  devbytes::PutU32(&e.Bytes[2], seconds);
  devbytes::PutU16(&e.Bytes[6], aux);
  e.Bytes[8] = inputs;
  e.Bytes[9] = outputs;
  devbytes::PutU32(&e.Bytes[10], extIo);
  return e;
}

// The shared scratch folder, with the names as strings the event code takes.
class TScratchDir : public testsupport::TScratchDir {
public:
  TScratchDir() : testsupport::TScratchDir("qr5-events") {}
  // Gives the joined path as a string, so a test can write dir / "name" wherever the event code
  // takes a file name.
  std::string operator/(const std::string& name) const { return (Path() / name).string(); }
  int FileCount() const {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(Path())) ++count;
    return count;
  }
};

// A file that cannot be opened gives an empty string, the same as an empty file.
inline std::string ReadBytes(const std::string& path) {
  std::string bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    std::fclose(f);
  }
  return bytes;
}
