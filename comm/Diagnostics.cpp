/*
 * Formats bytes and frames as hex text for the trace, hiding the board password and the CRC that
 * covers it, and implements the two mutex-guarded objects the link shares across threads. TraceLog
 * appends timestamped lines to a file, counts the bytes written and rotates the file to "<path>.1"
 * once the count reaches MaxBytes; Frame turns a frame into one summary line and hands it to
 * Write. LastError keeps the latest error text, code and arguments, and returns C strings through
 * per-thread copies. RotateIfFull is called only from Open and Write, with the mutex already held.
 */
#include "Diagnostics.h"

#include <sys/time.h>

#include <cstdlib>
#include <ctime>
#include <utility>

namespace nci {
namespace {

// Local time to the millisecond: strftime's count n marks where ".mmm" is appended, and
// tv_usec/1000 lies in 0..999, so %03ld gives exactly three digits (45,678 µs gives ".045").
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

// Payload bytes of the board password: a login request's whole payload
// (only XOR-masked), and the password field of the configuration that
// 'R' writes and 'S' reads (payload offset 43, 11 bytes).
constexpr std::uint8_t LoginCommand = '#', WriteConfigCommand = 'R', ReadConfigCommand = 'S';
constexpr std::size_t ConfigPasswordOffset = 43, ConfigPasswordSize = 11;

// A login's payload is secret only when sent, so the reply to a login stays visible; for 'R' and
// 'S' the 11 bytes at payload offsets 43..53 are hidden in both directions.
bool IsSecretPayloadByte(std::uint8_t command, std::size_t payloadIndex, bool outgoing) {
  if (command == LoginCommand) return outgoing;
  if (command == WriteConfigCommand || command == ReadConfigCommand)
    return payloadIndex >= ConfigPasswordOffset && payloadIndex < ConfigPasswordOffset + ConfigPasswordSize;
  return false;
}

}  // namespace

// Masks only when wire is exactly the 4-byte header, the body and the 2-byte CRC, so body byte i
// sits at wire index 4+i and, past the command, is payload byte i-1. E.g. a sent login with a
// 5-byte body has wire indices 5..8 and the CRC at 9..10 shown as "**".
std::string MaskedFrameHex(const std::vector<std::uint8_t>& body, const std::vector<std::uint8_t>& wire,
                           bool outgoing, std::size_t limit) {
  constexpr std::size_t HeaderSize = 4, CrcSize = 2;
  std::vector<bool> secret(wire.size(), false);
  bool anySecret = false;
  if (!body.empty() && wire.size() == body.size() + HeaderSize + CrcSize)
    for (std::size_t i = 1; i < body.size(); ++i)
      if (IsSecretPayloadByte(body[0], i - 1, outgoing)) secret[HeaderSize + i] = anySecret = true;
  // The CRC over a short password would give it away to a few guesses.
  if (anySecret) secret[wire.size() - 1] = secret[wire.size() - 2] = true;

  std::string text = HexBytes(wire, limit);
  // Byte i's two digits start at character i*3, because each earlier byte takes two digits and one
  // space; bytes past `limit` are not shown and need no mask.
  for (std::size_t i = 0; i < wire.size() && i < limit; ++i)
    if (secret[i]) text.replace(i * 3, 2, "**");
  return text;
}

// Uppercase pairs separated by one space, at most `limit` of them; e.g. 100 bytes with limit 64
// give 64 pairs and then " ... (100 bytes)". Empty input gives an empty string.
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

// Any open file is closed first; an empty path leaves the trace closed yet returns true. The size
// limit is reread from the environment here: an unset, unparsable or sub-4096 value gives
// DefaultMaxBytes.
bool TraceLog::Open(const std::string& path) {
  std::lock_guard<std::mutex> lock(Mutex);
  if (File != nullptr) std::fclose(File);
  File = nullptr;
  Path = path;
  if (path.empty()) return true;
  const char* limit = std::getenv("QR5_NCI_LOG_MAX");
  const unsigned long long asked = limit != nullptr ? std::strtoull(limit, nullptr, 10) : 0;
  MaxBytes = asked >= 4096 ? asked : DefaultMaxBytes;
  // 'a' appends and 'e' asks glibc for close-on-exec; line buffering below puts each line in the
  // file as soon as it is written.
  File = std::fopen(path.c_str(), "ae");
  if (File == nullptr) return false;
  std::setvbuf(File, nullptr, _IOLBF, 0);
  std::fseek(File, 0, SEEK_END);
  const long size = std::ftell(File);
  // Written starts at the file's existing size, so a file already past the limit is rotated
  // straight away by RotateIfFull.
  Written = size > 0 ? static_cast<std::uint64_t>(size) : 0;
  const int n = std::fprintf(File, "%s ---- trace started\n", Timestamp().c_str());
  Written += n > 0 ? static_cast<std::uint64_t>(n) : 0;
  RotateIfFull();
  return true;
}

// rename replaces any older "<path>.1", and Written restarts at the length of the continuation
// note. If the reopen fails, File stays null and Write ignores lines until Open succeeds again.
void TraceLog::RotateIfFull() {
  if (File == nullptr || Written < MaxBytes) return;
  std::fclose(File);
  const std::string older = Path + ".1";
  std::rename(Path.c_str(), older.c_str());
  File = std::fopen(Path.c_str(), "ae");
  Written = 0;
  if (File == nullptr) return;
  std::setvbuf(File, nullptr, _IOLBF, 0);
  const int n = std::fprintf(File, "%s ---- trace continued, the earlier part is in %s\n", Timestamp().c_str(),
                             older.c_str());
  Written = n > 0 ? static_cast<std::uint64_t>(n) : 0;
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
  const int n = std::fprintf(File, "%s %s\n", Timestamp().c_str(), line.c_str());
  Written += n > 0 ? static_cast<std::uint64_t>(n) : 0;
  RotateIfFull();
}

// len counts payload bytes only, the body minus its command byte; masking treats only a "TX"
// direction as outgoing, so a login's password is hidden only in sent frames.
void TraceLog::Frame(const char* direction, std::uint8_t seq, const std::vector<std::uint8_t>& body,
                     const std::vector<std::uint8_t>& wire) {
  if (!IsOpen()) return;
  const std::string command = body.empty() ? "?" : CommandLabel(body[0]);
  const std::size_t length = body.empty() ? 0 : body.size() - 1;
  Write(std::string(direction) + " seq=" + std::to_string(seq) + " cmd=" + command + " len=" +
        std::to_string(length) + " | " + MaskedFrameHex(body, wire, std::string(direction) == "TX"));
}

void LastError::Set(const std::string& text, std::int32_t code, std::vector<std::string> arguments) {
  std::lock_guard<std::mutex> lock(Mutex);
  Current = text;
  CurrentCode = code;
  Arguments = std::move(arguments);
}

void LastError::Clear() {
  std::lock_guard<std::mutex> lock(Mutex);
  Current.clear();
  CurrentCode = 0;
  Arguments.clear();
}

std::int32_t LastError::Code() const {
  std::lock_guard<std::mutex> lock(Mutex);
  return CurrentCode;
}

// Each of these functions keeps its own thread_local copy, so the pointer outlives the lock and is
// replaced only by this thread's next call of the same function; a negative or too-large index
// yields "".
const char* LastError::Argument(std::int32_t index) const {
  thread_local std::string copy;
  std::lock_guard<std::mutex> lock(Mutex);
  copy = index >= 0 && static_cast<std::size_t>(index) < Arguments.size() ? Arguments[static_cast<std::size_t>(index)]
                                                                           : std::string();
  return copy.c_str();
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
