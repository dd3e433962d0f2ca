/*
 * Bounds-checked access to the record's bytes, with integers read and written through devbytes and
 * text as zero-terminated 8-bit bytes. An integer that would not fit, or text starting past the
 * end, reads as 0 or empty and is not written.
 */
#include "link/ConnectionParams.h"

#include <algorithm>

#include "link/DeviceData.h"

std::int32_t TConnectionParams::GetInt(std::size_t offset) const {
  // A four-byte value needs an offset of at most Size - 4.
  if (offset > Size - 4) return 0;
  return devbytes::GetI32(&Bytes[offset]);
}

void TConnectionParams::SetInt(std::size_t offset, std::int32_t value) {
  if (offset > Size - 4) return;
  devbytes::PutI32(&Bytes[offset], value);
}

void TConnectionParams::SetText(std::size_t offset, const std::string& text, std::size_t maxChars) {
  if (offset >= Size) return;
  // The terminating zero must stay inside the record as well.
  std::size_t chars = std::min({text.size(), maxChars, Size - offset - 1});
  std::copy_n(text.begin(), chars, Bytes.begin() + static_cast<std::ptrdiff_t>(offset));
  Bytes[offset + chars] = 0;
}

std::string TConnectionParams::GetText(std::size_t offset, std::size_t maxChars) const {
  if (offset >= Size) return "";
  // Text with no zero stops at maxChars or at the record's end.
  std::size_t limit = std::min(maxChars, Size - offset);
  std::size_t chars = 0;
  while (chars < limit && Bytes[offset + chars] != 0) ++chars;
  return std::string(reinterpret_cast<const char*>(&Bytes[offset]), chars);
}
