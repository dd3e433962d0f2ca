#include <gtest/gtest.h>

#include "common/Ansi.h"

TEST(Ansi, ConvertsWindows1252BothWays) {
  const std::pair<const char*, const char*> cases[] = {
      {"\u00E8", "\xE8"},          // è
      {"\u20AC", "\x80"},          // €
      {"\u2026", "\x85"},          // …
      {"Pu\u00F2 chiamare", "Pu\xF2 chiamare"},
      {"N\u00B0 Eventi", "N\xB0 Eventi"},
      {"plain text", "plain text"},
      {"", ""},
  };
  for (const auto& [utf8, ansi] : cases) {
    EXPECT_EQ(Utf8ToAnsi(utf8), ansi) << utf8;
    EXPECT_EQ(AnsiToUtf8(ansi), utf8) << utf8;
  }
}

TEST(Ansi, EveryDefinedByteSurvivesTheRoundTrip) {
  for (int b = 1; b < 256; ++b) {
    if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) continue;
    std::string ansi(1, static_cast<char>(b));
    EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(ansi)), ansi) << b;
  }
}

TEST(Ansi, CharactersOutsideTheCodePageBecomeQuestionMarks) {
  EXPECT_EQ(Utf8ToAnsi("a\u65E5\u672Cb"), "a??b");
  EXPECT_EQ(Utf8ToAnsi("\U0001F600!"), "?!");
  // Broken UTF-8 costs only its own bytes, never the good text after it.
  EXPECT_EQ(Utf8ToAnsi("\xFF" "b"), "?b");
  EXPECT_EQ(Utf8ToAnsi("\xE2" "Ab"), "?Ab");
  EXPECT_EQ(Utf8ToAnsi("a\xE2\x82"), "a??");
}

TEST(Ansi, UndefinedBytesBecomeReplacementCharacters) {
  EXPECT_EQ(AnsiToUtf8("a\x81\x8D\x8F\x90\x9D" "b"),
            "a\uFFFD\uFFFD\uFFFD\uFFFD\uFFFDb");
}
