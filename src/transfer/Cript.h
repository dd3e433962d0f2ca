#pragma once
// Keeps short texts unreadable where they are stored outside the program: a
// fixed byte substitution and an XOR. Not encryption: it has no key.

#include <cstddef>
#include <cstdint>

inline constexpr std::uint8_t ScrambleXor = 0x72;

std::uint8_t ScrambleByte(std::uint8_t b);
std::uint8_t UnscrambleByte(std::uint8_t b);
bool ScrambleBuffer(std::uint8_t* buffer, std::size_t length);
bool UnscrambleBuffer(std::uint8_t* buffer, std::size_t length);
void SeedRandom(unsigned seed);  // the C library's generator
void RandomFill(std::uint8_t* buffer, std::size_t length);
unsigned RandomBelow(unsigned n);  // 0 when n is 0
