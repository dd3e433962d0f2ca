// The listing's compact store gives every line back as it was appended, but
// for what a single line cannot hold, across pieces and indentation alike.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "widgets/ListingView.h"

namespace {

TEST(TextLines, EveryLineComesBackAsAppended) {
  const std::string huge(3u << 20, 'x');  // more than a piece
  const struct {
    std::string In, Out;
  } cases[] = {
      {"NEVO Dedevure", "NEVO Dedevure"},
      {"", ""},
      {std::string(24, ' ') + "| Ripristino ARM", std::string(24, ' ') + "| Ripristino ARM"},
      {std::string(300, ' ') + "deep", std::string(300, ' ') + "deep"},
      {"   ", "   "},
      {"caffè 5 € — ok", "caffè 5 € — ok"},
      {"a\r\nb", "a  b"},
      {"x\xE2\x80\xA8y\xE2\x80\xA9z", "x y z"},
      {"no\xC2\xA0" "break", "no break"},
      {"frame\xEF\xB7\x90" "end", "frame end"},
      {huge, huge},
  };
  TTextLines lines;
  std::vector<std::string> expected;
  // Enough short lines around the cases that they fall in several pieces.
  for (int round = 0; round < 3; ++round)
    for (const auto& c : cases) {
      for (int i = 0; i < 20000; ++i) {
        const std::string line = std::string(static_cast<std::size_t>(i % 30), ' ') + "riga " + std::to_string(i);
        lines.Append(line);
        expected.push_back(line);
      }
      lines.Append(c.In);
      expected.push_back(c.Out);
    }
  ASSERT_EQ(lines.Count(), expected.size());
  std::string plain;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(lines.Line(i), expected[i]) << "line " << i;
    plain += expected[i] + '\n';
  }
  EXPECT_EQ(lines.PlainText(), plain);
  EXPECT_EQ(lines.MaxChars(), huge.size());
  EXPECT_EQ(lines.Line(expected.size()), "") << "past the end";
}

}  // namespace
