/*
 * Tests the byte scrambling used for stored values. ScrambleByte and UnscrambleByte must be
 * inverse permutations of all 256 byte values. The buffer functions must apply them across the
 * whole buffer. StoredText builds a stored value the way the program does: the text, a terminator
 * and random filler, then scrambled. The random helpers must be reproducible from a seed. Values
 * stored by earlier versions must still decode to the same text.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>

#include "transfer/Cript.h"

namespace {

using TStored = std::array<std::uint8_t, 20>;

// The stored form of a short text: the text, a zero, random filler, all scrambled.
TStored StoredText(const char* text) {
  TStored value{};
  // The text must be shorter than the 20-byte array; at 19 characters the filler length below
  // becomes zero.
  std::size_t length = std::strlen(text);
  std::memcpy(value.data(), text, length);
  value[length] = 0;
  RandomFill(value.data() + length + 1, value.size() - length - 1);
  ScrambleBuffer(value.data(), value.size());
  return value;
}

}  // namespace

TEST(Cript, EveryByteValueSurvivesTheRoundTrip) {
  std::array<std::uint8_t, 256> all{};
  for (int b = 0; b < 256; ++b) all[b] = static_cast<std::uint8_t>(b);
  std::array<std::uint8_t, 256> buffer = all;
  EXPECT_TRUE(ScrambleBuffer(buffer.data(), buffer.size()));
  EXPECT_NE(buffer, all);
  // 256 distinct values in 256 bytes prove the scramble is a permutation and not a mere change.
  EXPECT_EQ(std::set<std::uint8_t>(buffer.begin(), buffer.end()).size(), 256u) << "not a permutation";
  EXPECT_TRUE(UnscrambleBuffer(buffer.data(), buffer.size()));
  EXPECT_EQ(buffer, all);
  for (int b = 0; b < 256; ++b) {
    auto byte = static_cast<std::uint8_t>(b);
    EXPECT_EQ(UnscrambleByte(ScrambleByte(byte)), byte);
    EXPECT_EQ(ScrambleByte(UnscrambleByte(byte)), byte);
  }
}

TEST(Cript, FreshFillerChangesTheStoredBytesNotTheText) {
  // A fixed seed keeps the run reproducible; the two calls still draw different filler because
  // each one consumes the generator further.
  SeedRandom(1);
  TStored first = StoredText("tecnico");
  TStored second = StoredText("tecnico");
  EXPECT_NE(first, second);
  // The loop variable is a copy, so unscrambling it leaves first and second as they were.
  for (TStored value : {first, second}) {
    UnscrambleBuffer(value.data(), value.size());
    EXPECT_STREQ(reinterpret_cast<const char*>(value.data()), "tecnico");
  }
}

TEST(Cript, RandomSourceIsTheSeededCLibraryGenerator) {
  std::array<std::uint8_t, 32> a{}, b{};
  SeedRandom(42);
  RandomFill(a.data(), a.size());
  SeedRandom(42);
  RandomFill(b.data(), b.size());
  EXPECT_EQ(a, b);
  // A bound of 0 gives 0; the loop checks that results for bound 7 never reach 7.
  EXPECT_EQ(RandomBelow(0), 0u);
  for (int i = 0; i < 1000; ++i) EXPECT_LT(RandomBelow(7), 7u);
}

// Values as settings files of earlier versions hold them: "tecnico" and
// "Città" (Windows-1252), each with its terminator and filler 0x11, 0x12, ….
// A changed table would make every stored account unreadable.
TEST(Cript, StoredValuesOfEarlierVersionsStillRead) {
  struct TStoredCase {
    TStored Stored;
    const char* Text;
  };
  const TStoredCase cases[] = {
      {{0x39, 0x8F, 0xE3, 0xCA, 0x7D, 0xE3, 0x0A, 0xBF, 0xC3, 0xF9, 0x99, 0x52, 0x2A, 0xC8, 0x9B, 0xDC, 0x59, 0xFE,
        0x21, 0xDE},
       "tecnico"},
      {{0xA0, 0x7D, 0x39, 0x39, 0x5A, 0xBF, 0xC3, 0xF9, 0x99, 0x52, 0x2A, 0xC8, 0x9B, 0xDC, 0x59, 0xFE, 0x21, 0xDE,
        0xA1, 0xBD},
       "Citt\xE0"},
  };
  for (const TStoredCase& stored : cases) {
    TStored value = stored.Stored;
    UnscrambleBuffer(value.data(), value.size());
    EXPECT_STREQ(reinterpret_cast<const char*>(value.data()), stored.Text);
    // The byte just after the terminator is the first filler byte; here it must be 0x11.
    EXPECT_EQ(value[std::strlen(stored.Text) + 1], 0x11) << "filler";
  }
  // Two table entries are pinned directly, so a changed table fails here even if it is still its
  // own inverse.
  EXPECT_EQ(ScrambleByte('t'), 0x39);
  EXPECT_EQ(ScrambleByte(0x00), 0xBF);
}
