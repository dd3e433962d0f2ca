// The settings store's scrambled values: any stored bytes unscramble, and
// scrambling gives the stored bytes back.
#include <vector>

#include "FuzzInput.h"
#include "transfer/Cript.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> buffer(data, data + size);
  FUZZ_CHECK(UnscrambleBuffer(buffer.data(), buffer.size()));
  // The text stops at its first zero, as the settings store reads it.
  std::string text;
  for (std::size_t i = 0; i < buffer.size() && buffer[i] != 0; ++i) text.push_back(static_cast<char>(buffer[i]));
  FUZZ_CHECK(text.size() <= size);
  FUZZ_CHECK(ScrambleBuffer(buffer.data(), buffer.size()));
  FUZZ_CHECK(std::equal(buffer.begin(), buffer.end(), data));
  for (std::size_t i = 0; i < size; ++i) FUZZ_CHECK(ScrambleByte(UnscrambleByte(data[i])) == data[i]);
  return 0;
}
