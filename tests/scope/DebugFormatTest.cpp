/*
 * Checks the debug form's pure text helpers: hex dump lines, address parsing with a fallback to
 * the previous address, RAM test lines, and the splitting of a terminal reply into lines.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "scope/DebugFormat.h"

using TLines = std::vector<std::string>;

TEST(DebugFormat, DumpLinesOfEightBytes) {
  std::vector<std::uint8_t> bytes(128);
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});

  EXPECT_TRUE(DumpLines(0x1000, bytes.data(), 0).empty());
  // Each line is the address as eight uppercase hex digits followed by up to eight bytes, each
  // byte followed by a space; 9 bytes give one full line and a line at 0x1008 holding one byte.
  EXPECT_EQ(DumpLines(0x1000, bytes.data(), 9),
            (TLines{"00001000 00 01 02 03 04 05 06 07 ", "00001008 08 "}));
  EXPECT_EQ(DumpLines(0x1000, bytes.data(), 10),
            (TLines{"00001000 00 01 02 03 04 05 06 07 ", "00001008 08 09 "}));

  const TLines full = DumpLines(0x2000, bytes.data(), 128);
  ASSERT_EQ(full.size(), 16u);
  EXPECT_EQ(full.back(), "00002078 78 79 7A 7B 7C 7D 7E 7F ");
  // A negative address prints as its 32-bit two's complement.
  EXPECT_EQ(DumpLines(-1, bytes.data(), 2), (TLines{"FFFFFFFF 00 01 "}));
}

TEST(DebugFormat, AddressTextKeepsThePreviousAddressWhenItIsNotANumber) {
  struct TCase {
    const char* Text;
    std::int32_t Expected;
  };
  const std::int32_t previous = 0x4321;
  // Accepted forms are $ or 0x hex and signed decimal, with $FFFFFFFF wrapping to -1. Trailing
  // text, an empty string, a bare $, decimal past 2147483647, hex wider than 32 bits and leading
  // spaces all keep the previous address.
  for (const TCase& c : {TCase{"$100", 0x100}, TCase{"0x20000", 0x20000}, TCase{"4096", 4096}, TCase{"-1", -1},
                         TCase{"$FFFFFFFF", -1}, TCase{"12x", previous}, TCase{"", previous}, TCase{"$", previous},
                         TCase{"2147483648", previous}, TCase{"$100000000", previous}, TCase{" 5", previous}}) {
    EXPECT_EQ(AddressOrPrevious(c.Text, previous), c.Expected) << c.Text;
  }
}

TEST(DebugFormat, RamTestLines) {
  // A size of 64 becomes 64 × 1024 bytes.
  EXPECT_EQ(RamTestSize(64), 65536);
  EXPECT_EQ(RamTestLine(0x20000, 65536, 0), "Test RAM at 0x00020000 bytes: 65536 OK");
  EXPECT_EQ(RamTestLine(0x20000, 65536, -1), "Test RAM FAIL in alloc");
  EXPECT_EQ(RamTestLine(0x20000, 65536, 0x2abc0), "Test RAM at 0x00020000 fail at 0x0002ABC0");
}

TEST(DebugFormat, TerminalReplySplitting) {
  struct TCase {
    std::string Reply;
    TLines Lines;
  };
  // A final newline adds no empty line, and a CR before LF is dropped. A lone CR inside a line
  // discards the text before it but stays in the result.
  for (const TCase& c : {TCase{"A\nB\n", {"A", "B"}}, TCase{"A\nB", {"A", "B"}}, TCase{"", {}},
                         TCase{"\n\n", {"", ""}}, TCase{"A\r\nB\r\n", {"A", "B"}},
                         TCase{"lost\rkept\n", {"\rkept"}}, TCase{"x\rtail", {"\rtail"}}}) {
    EXPECT_EQ(TerminalReplyLines(c.Reply), c.Lines) << c.Reply;
  }
}
