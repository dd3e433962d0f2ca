#pragma once
// Framing of request and response messages on every transport:
//   A5 5A | seq | n | body (command + payload, n bytes) | CRC-16 little-endian
// The CRC (CCITT-FALSE) covers seq, n and the body.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace linkframe {

inline constexpr std::uint8_t Sof1 = 0xA5, Sof2 = 0x5A;
inline constexpr std::size_t MessageSize = 242, MaxPayload = 231, MaxBody = 232;
inline constexpr std::size_t CommandOffset = 0, PayloadOffset = 1, FlagsOffset = 232, StatusOffset = 236,
                             LengthOffset = 237;
// Start of frame, seq, length, CRC.
inline constexpr std::size_t FrameOverhead = 6;
inline constexpr std::size_t MaxFrame = MaxBody + FrameOverhead;

struct Frame {
  std::uint8_t Seq = 0;
  std::vector<std::uint8_t> Body;
};

std::uint16_t Crc16(const std::uint8_t* data, std::size_t len);

// An empty or oversized body gives an empty result.
std::vector<std::uint8_t> Encode(std::uint8_t seq, const std::vector<std::uint8_t>& body);

// Reassembles frames from a byte stream that may be split anywhere and may
// carry noise between frames.
class Decoder {
public:
  void Feed(const std::uint8_t* data, std::size_t len);
  bool Next(Frame& out);          // true when a whole valid frame was taken out
  std::size_t Discarded() const;  // bytes thrown away while resynchronising
  void Reset();

private:
  void DropFront(std::size_t count);

  std::vector<std::uint8_t> Pending;
  std::size_t DiscardedBytes = 0;
};

// 242-byte record <-> body. MessageToBody returns false when length > 231.
bool MessageToBody(const std::uint8_t* message, std::vector<std::uint8_t>& body);
// Writes command, length and payload into a zeroed 242-byte record; false when the body is empty or too long.
bool BodyToMessage(const std::vector<std::uint8_t>& body, std::uint8_t* message);

}  // namespace linkframe
