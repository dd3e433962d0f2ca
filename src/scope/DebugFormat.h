#pragma once
// The texts of the debug console: memory dump lines, RAM test outcomes and the
// lines of a terminal reply. No widgets.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Decimal, or hexadecimal after "$" or "0x", with an optional sign; false for
// anything else (the caller keeps its previous address).
bool ParseAddress(const std::string& text, std::int32_t& address);
std::int32_t AddressOrPrevious(const std::string& text, std::int32_t previous);

// Lines of at most 8 bytes: "AAAAAAAA " then "XX " per byte; none for 0 bytes.
std::vector<std::string> DumpLines(std::int32_t address, const std::uint8_t* bytes, std::size_t count);

// The RAM test's size field counts KiB.
std::int32_t RamTestSize(int lengthKiB);
std::string RamTestLine(std::int32_t address, std::int32_t size, std::int32_t result);

// A line feed ends a line; a carriage return restarts the line at itself (it
// stays as its first character), except right before a line feed, where it ends
// the line with it; text after the last line feed is one more line.
std::vector<std::string> TerminalReplyLines(const std::string& reply);
