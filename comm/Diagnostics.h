#pragma once
// The library's trace file and its last error text.

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace nci {

// Appends to its file until the file holds about MaxBytes, then moves it to
// "<path>.1" (replacing the one before) and starts afresh: a link polling
// without pause would otherwise fill the disk. $QR5_NCI_LOG_MAX (bytes, at
// least 4096) overrides the limit when the trace is opened.
class TraceLog {
public:
  static constexpr std::uint64_t DefaultMaxBytes = 2 * 1024 * 1024;

  ~TraceLog();
  bool Open(const std::string& path);  // appends; "" closes
  void Close();
  bool IsOpen() const;
  void Write(const std::string& line);
  // "TX seq=12 cmd='T' len=0 | A5 5A 0C 01 54 2F 1D"
  void Frame(const char* direction, std::uint8_t seq, const std::vector<std::uint8_t>& body,
             const std::vector<std::uint8_t>& wire);

private:
  void RotateIfFull();  // under Mutex

  mutable std::mutex Mutex;
  std::FILE* File = nullptr;
  std::string Path;
  std::uint64_t MaxBytes = DefaultMaxBytes;
  std::uint64_t Written = 0;  // bytes in the current file
};

class LastError {
public:
  // `code` is one of ncireason's, with the arguments it names.
  void Set(const std::string& text, std::int32_t code = 1, std::vector<std::string> arguments = {});
  void Clear();
  std::string Get() const;
  // Valid on the calling thread until its next call.
  const char* Text() const;
  std::int32_t Code() const;
  // Valid on the calling thread until its next call; "" past the last.
  const char* Argument(std::int32_t index) const;

private:
  mutable std::mutex Mutex;
  std::string Current;
  std::int32_t CurrentCode = 0;
  std::vector<std::string> Arguments;
};

std::string HexBytes(const std::vector<std::uint8_t>& bytes, std::size_t limit = 64);
std::string CommandLabel(std::uint8_t command);
// HexBytes of a frame with the board password's bytes (and the CRC that
// would betray them) shown as "**"; lengths stay as they are.
std::string MaskedFrameHex(const std::vector<std::uint8_t>& body, const std::vector<std::uint8_t>& wire, bool outgoing,
                           std::size_t limit = 64);

}  // namespace nci
