/*
 * Checks the conversions between UTF-8 and the 8-bit Windows-1252 code page: fixed pairs both
 * ways, a round trip of every defined byte, question marks for characters the code page lacks and
 * for broken UTF-8, U+FFFD for the undefined bytes, and an exact mode that refuses rather than
 * substitutes.
 */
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
  // Each pair is checked in both directions, so a case passes only if the mapping is one-to-one
  // for that text; the empty string must map to empty.
  for (const auto& [utf8, ansi] : cases) {
    EXPECT_EQ(Utf8ToAnsi(utf8), ansi) << utf8;
    EXPECT_EQ(AnsiToUtf8(ansi), utf8) << utf8;
  }
}

TEST(Ansi, EveryDefinedByteSurvivesTheRoundTrip) {
  for (int b = 1; b < 256; ++b) {
    // These five bytes are skipped because, as the last test but one shows, AnsiToUtf8 turns them
    // into U+FFFD, which cannot come back as the same byte.
    if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) continue;
    std::string ansi(1, static_cast<char>(b));
    EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(ansi)), ansi) << b;
  }
}

TEST(Ansi, CharactersOutsideTheCodePageBecomeQuestionMarks) {
  EXPECT_EQ(Utf8ToAnsi("a\u65E5\u672Cb"), "a??b");
  // A whole valid character outside the code page, even a four-byte one, costs a single question
  // mark.
  EXPECT_EQ(Utf8ToAnsi("\U0001F600!"), "?!");
  // Broken UTF-8 costs only its own bytes, never the good text after it.
  EXPECT_EQ(Utf8ToAnsi("\xFF" "b"), "?b");
  // Only the lead byte is lost: "A" is no continuation byte, so decoding starts again on it.
  EXPECT_EQ(Utf8ToAnsi("\xE2" "Ab"), "?Ab");
  // A sequence cut off at the end gives one question mark per byte it held, two here.
  EXPECT_EQ(Utf8ToAnsi("a\xE2\x82"), "a??");
}

TEST(Ansi, UndefinedBytesBecomeReplacementCharacters) {
  EXPECT_EQ(AnsiToUtf8("a\x81\x8D\x8F\x90\x9D" "b"),
            "a\uFFFD\uFFFD\uFFFD\uFFFD\uFFFDb");
}

// Typed texts going into records: converted exactly, or refused naming the
// first character the code page lacks.
TEST(Ansi, ExactConversionRefusesNamingTheCharacter) {
  const struct {
    std::string utf8;
    bool ok;
    std::string result;  // the 8-bit text, or the refused character
  } cases[] = {
      {"north gate", true, "north gate"},
      {"Citt\u00E0 \u20AC5", true, "Citt\xE0 \x80" "5"},
      {"gate \u65E5\u672C", false, "\u65E5"},
      {"\U0001F600", false, "\U0001F600"},
      {"a\xFF" "b", false, "\xFF"},
  };
  for (const auto& c : cases) {
    // ansi starts as "unchanged" so a refused conversion can be shown to leave the output
    // untouched; refused is compared only when the call fails.
    std::string ansi = "unchanged", refused;
    EXPECT_EQ(Utf8ToAnsiExact(c.utf8, ansi, refused), c.ok) << c.utf8;
    EXPECT_EQ(c.ok ? ansi : refused, c.result) << c.utf8;
    if (!c.ok) {
      EXPECT_EQ(ansi, "unchanged") << c.utf8;
    }
  }
}
