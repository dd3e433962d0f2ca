#pragma once
// Framing of request and response messages on every transport:
//   A5 5A (request) or A5 C3 (reply) | seq | n | body (command + payload, n bytes) | CRC-16 little-endian
// The CRC (CCITT-FALSE) covers seq, n and the body. The second start byte
// says which way the frame travels, so an echo of a request (a modem in
// command mode, a socket connected to itself) is never taken for a reply.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "nci/NciRecords.h"

namespace linkframe {

enum class Direction { Request, Reply };

inline constexpr std::uint8_t Sof1 = 0xA5, Sof2Request = 0x5A, Sof2Reply = 0xC3;
inline constexpr std::uint8_t Sof2(Direction way) { return way == Direction::Request ? Sof2Request : Sof2Reply; }
inline constexpr std::size_t MessageSize = ncirecord::message::Size, MaxPayload = ncirecord::message::MaxPayload,
                             MaxBody = MaxPayload + 1;
inline constexpr std::size_t CommandOffset = ncirecord::message::CommandOffset,
                             PayloadOffset = ncirecord::message::PayloadOffset,
                             FlagsOffset = ncirecord::message::FlagsOffset,
                             StatusOffset = ncirecord::message::StatusOffset,
                             LengthOffset = ncirecord::message::LengthOffset;
// Start of frame, seq, length, CRC.
inline constexpr std::size_t FrameOverhead = 6;
inline constexpr std::size_t MaxFrame = MaxBody + FrameOverhead;

struct Frame {
  std::uint8_t Seq = 0;
  std::vector<std::uint8_t> Body;
};

std::uint16_t Crc16(const std::uint8_t* data, std::size_t len);

// An empty or oversized body gives an empty result. Boards (the simulator,
// test boards) encode replies, hence the default.
std::vector<std::uint8_t> Encode(std::uint8_t seq, const std::vector<std::uint8_t>& body,
                                 Direction way = Direction::Reply);

// Reassembles frames from a byte stream that may be split anywhere and may
// carry noise between frames. Only frames travelling the accepted way are
// taken; a board accepts requests, the program's side replies.
class Decoder {
public:
  explicit Decoder(Direction accepted = Direction::Request) : Accepted(accepted) {}
  void Feed(const std::uint8_t* data, std::size_t len);
  bool Next(Frame& out);          // true when a whole valid frame was taken out
  std::size_t Discarded() const;  // bytes thrown away while resynchronising
  void Reset();
  // Keeps the thrown-away bytes for TakeDiscardedBytes (a modem looks there
  // for its result codes).
  void KeepDiscardedBytes(bool keep) { KeepDiscarded = keep; }
  std::vector<std::uint8_t> TakeDiscardedBytes();

private:
  bool IsStart(std::size_t at) const;
  // Whether a whole frame with a good CRC lies at `at`.
  bool ValidFrameAt(std::size_t at) const;
  void DropFront(std::size_t count);

  Direction Accepted;
  bool KeepDiscarded = false;
  std::vector<std::uint8_t> Pending;
  std::vector<std::uint8_t> DiscardedKept;
  std::size_t DiscardedBytes = 0;
};

// 242-byte record <-> body. MessageToBody returns false when length > 231.
bool MessageToBody(const std::uint8_t* message, std::vector<std::uint8_t>& body);
// Writes command, length and payload into a zeroed 242-byte record; false when the body is empty or too long.
bool BodyToMessage(const std::vector<std::uint8_t>& body, std::uint8_t* message);

}  // namespace linkframe
