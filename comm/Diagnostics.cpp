#include "Diagnostics.h"

#include <sys/time.h>

#include <ctime>

namespace nci {
namespace {

std::string Timestamp() {
  timeval now{};
  ::gettimeofday(&now, nullptr);
  std::tm local{};
  ::localtime_r(&now.tv_sec, &local);
  char text[40];
  const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  std::snprintf(text + n, sizeof text - n, ".%03ld", static_cast<long>(now.tv_usec / 1000));
  return text;
}

}  // namespace

std::string HexBytes(const std::vector<std::uint8_t>& bytes, std::size_t limit) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  const std::size_t shown = bytes.size() < limit ? bytes.size() : limit;
  text.reserve(shown * 3 + 16);
  for (std::size_t i = 0; i < shown; ++i) {
    if (i != 0) text += ' ';
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 0x0F];
  }
  if (shown < bytes.size()) text += " ... (" + std::to_string(bytes.size()) + " bytes)";
  return text;
}

std::string CommandLabel(std::uint8_t command) {
  if (command >= 0x20 && command < 0x7F) return std::string("'") + static_cast<char>(command) + "'";
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", command);
  return text;
}

TraceLog::~TraceLog() { Close(); }

bool TraceLog::Open(const std::string& path) {
  std::lock_guard<std::mutex> lock(Mutex);
  if (File != nullptr) std::fclose(File);
  File = nullptr;
  if (path.empty()) return true;
  File = std::fopen(path.c_str(), "ae");
  if (File == nullptr) return false;
  std::setvbuf(File, nullptr, _IOLBF, 0);
  std::fprintf(File, "%s ---- trace started\n", Timestamp().c_str());
  return true;
}

void TraceLog::Close() {
  std::lock_guard<std::mutex> lock(Mutex);
  if (File != nullptr) std::fclose(File);
  File = nullptr;
}

bool TraceLog::IsOpen() const {
  std::lock_guard<std::mutex> lock(Mutex);
  return File != nullptr;
}

void TraceLog::Write(const std::string& line) {
  std::lock_guard<std::mutex> lock(Mutex);
  if (File == nullptr) return;
  std::fprintf(File, "%s %s\n", Timestamp().c_str(), line.c_str());
}

void TraceLog::Frame(const char* direction, std::uint8_t seq, const std::vector<std::uint8_t>& body,
                     const std::vector<std::uint8_t>& wire) {
  if (!IsOpen()) return;
  const std::string command = body.empty() ? "?" : CommandLabel(body[0]);
  const std::size_t length = body.empty() ? 0 : body.size() - 1;
  Write(std::string(direction) + " seq=" + std::to_string(seq) + " cmd=" + command + " len=" +
        std::to_string(length) + " | " + HexBytes(wire));
}

void LastError::Set(const std::string& text) {
  std::lock_guard<std::mutex> lock(Mutex);
  Current = text;
}

void LastError::Clear() {
  std::lock_guard<std::mutex> lock(Mutex);
  Current.clear();
}

std::string LastError::Get() const {
  std::lock_guard<std::mutex> lock(Mutex);
  return Current;
}

const char* LastError::Text() const {
  thread_local std::string copy;
  std::lock_guard<std::mutex> lock(Mutex);
  copy = Current;
  return copy.c_str();
}

}  // namespace nci
