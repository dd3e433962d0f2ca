/*
 * Builds the debug console's texts from raw values. ParseAddress reads an address field into a
 * 32-bit value. DumpLines and RamTestLine turn board results into hex text through Hex8, and
 * TerminalReplyLines splits a reply into display lines. None of the functions keeps state.
 */
#include "scope/DebugFormat.h"

#include <cstdio>
#include <limits>

namespace {

// Bytes per dump line; each new line's address is this much past the previous one.
constexpr std::size_t BytesPerDumpLine = 8;
// A RAM test result equal to this is reported as an allocation failure instead of as a failing
// address.
constexpr std::int32_t RamTestFailedToAllocate = -1;

// Returns the digit's value in base, or -1 for any character that is not a digit of that base.
int DigitValue(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  // Letters beyond the base are rejected here, e.g. 'a' gives 10, which is not below base 10, so
  // the result is -1.
  return value < base ? value : -1;
}

std::string Hex8(std::uint32_t value) {
  char text[9];
  // Nine chars hold eight zero-padded upper-case hex digits plus the terminator.
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
  return text;
}

}  // namespace

// The address is written only after the whole text has parsed, so on failure the caller's value is
// left as it was.
bool ParseAddress(const std::string& text, std::int32_t& address) {
  std::size_t at = 0;
  // The sign is noted before it is skipped; a '+' is skipped with no effect.
  const bool negative = at < text.size() && text[at] == '-';
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
  int base = 10;
  if (at < text.size() && text[at] == '$') {
    base = 16;
    ++at;
  } else if (text.compare(at, 2, "0x") == 0 || text.compare(at, 2, "0X") == 0) {
    base = 16;
    at += 2;
  }
  // Empty text, or a sign or prefix with no digits after it, is rejected.
  if (at == text.size()) return false;
  // Hexadecimal reaches all 32 bits ($FFFFFFFF is -1); decimal stays within int32.
  const std::uint64_t limit = base == 16 ? 0xFFFFFFFFull
                                         : std::uint64_t{std::numeric_limits<std::int32_t>::max()} + negative;
  // The value is built in 64 bits and checked after every digit, so overflow is caught before it
  // can wrap: "2147483648" fails, while "-2147483648" fits because the decimal limit is one higher
  // when negative.
  std::uint64_t value = 0;
  for (; at < text.size(); ++at) {
    const int digit = DigitValue(text[at], base);
    if (digit < 0) return false;
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    if (value > limit) return false;
  }
  auto bits = static_cast<std::uint32_t>(value);
  // Negating in unsigned arithmetic yields the two's-complement value: "-$1" becomes 0xFFFFFFFF,
  // read back as -1.
  if (negative) bits = 0u - bits;
  address = static_cast<std::int32_t>(bits);
  return true;
}

// Any text that does not parse yields previous unchanged.
std::int32_t AddressOrPrevious(const std::string& text, std::int32_t previous) {
  std::int32_t address = previous;
  return ParseAddress(text, address) ? address : previous;
}

// Example: address 16 with 10 bytes gives "00000010 " followed by 8 bytes, then "00000018 "
// followed by the last 2. bytes must hold count bytes.
std::vector<std::string> DumpLines(std::int32_t address, const std::uint8_t* bytes, std::size_t count) {
  std::vector<std::string> lines;
  // Addresses are formatted unsigned, and line addresses wrap past 0xFFFFFFFF.
  const auto start = static_cast<std::uint32_t>(address);
  for (std::size_t i = 0; i < count; ++i) {
    if (i % BytesPerDumpLine == 0) lines.push_back(Hex8(start + static_cast<std::uint32_t>(i)) + " ");
    char byte[4];
    std::snprintf(byte, sizeof byte, "%02X ", static_cast<unsigned>(bytes[i]));
    lines.back() += byte;
  }
  return lines;
}

std::int32_t RamTestSize(int lengthKiB) { return lengthKiB * 1024; }

// A result of 0 is a pass and -1 an allocation failure; any other value is printed as the failing
// address.
std::string RamTestLine(std::int32_t address, std::int32_t size, std::int32_t result) {
  const std::string at = "Test RAM at 0x" + Hex8(static_cast<std::uint32_t>(address));
  if (result == 0) return at + " bytes: " + std::to_string(size) + " OK";
  if (result == RamTestFailedToAllocate) return "Test RAM FAIL in alloc";
  return at + " fail at 0x" + Hex8(static_cast<std::uint32_t>(result));
}

std::vector<std::string> TerminalReplyLines(const std::string& reply) {
  std::vector<std::string> lines;
  std::size_t lineStart = 0;
  // Example: "ab\rcd\r\nx" gives "\rcd" (the lone CR restarts the line and stays in it), then "x".
  for (std::size_t i = 0; i < reply.size(); ++i) {
    const bool lineEnd = reply[i] == '\n';
    // A carriage return right before a line feed only ends the line: restarting
    // the line there would leave every line of a CR LF reply empty.
    const bool crlf = reply[i] == '\r' && i + 1 < reply.size() && reply[i + 1] == '\n';
    if (lineEnd || crlf) {
      lines.push_back(reply.substr(lineStart, i - lineStart));
      i += crlf ? 1 : 0;
      lineStart = i + 1;
    } else if (reply[i] == '\r') {
      lineStart = i;
    }
  }
  // Text after the last line end becomes a final line; a reply ending in a line feed adds no empty
  // line.
  if (lineStart < reply.size()) lines.push_back(reply.substr(lineStart));
  return lines;
}
