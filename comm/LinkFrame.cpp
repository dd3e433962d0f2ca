/*
 * Encodes and decodes the link's frames: Encode lays out the start bytes, sequence, length, body
 * and CRC-16, and Decoder gathers received bytes in Pending and takes out whole frames with a good
 * CRC, skipping noise and false starts. Bytes skipped while resynchronising are counted and, when
 * KeepDiscarded is set, kept until TakeDiscardedBytes. MessageToBody and BodyToMessage convert
 * between the fixed-size message record and a body of command plus payload.
 */
#include "LinkFrame.h"

#include <algorithm>
#include <cstring>

namespace linkframe {

// Bitwise, most significant bit first: start value 0xFFFF, polynomial 0x1021, no final XOR.
std::uint16_t Crc16(const std::uint8_t* data, std::size_t len) {
  std::uint16_t crc = 0xFFFF;
  for (std::size_t i = 0; i < len; ++i) {
    crc ^= static_cast<std::uint16_t>(data[i] << 8);
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021) : static_cast<std::uint16_t>(crc << 1);
  }
  return crc;
}

std::vector<std::uint8_t> Encode(std::uint8_t seq, const std::vector<std::uint8_t>& body, Direction way) {
  // Decoder rejects a length byte of 0 or above MaxBody, so such bodies are refused here as well.
  if (body.empty() || body.size() > MaxBody) return {};
  std::vector<std::uint8_t> frame;
  frame.reserve(body.size() + FrameOverhead);
  frame.push_back(Sof1);
  frame.push_back(Sof2(way));
  frame.push_back(seq);
  frame.push_back(static_cast<std::uint8_t>(body.size()));
  frame.insert(frame.end(), body.begin(), body.end());
  // The CRC skips the two start bytes and covers seq, length and body; it is stored low byte
  // first, as ValidFrameAt reads it.
  const std::uint16_t crc = Crc16(frame.data() + 2, frame.size() - 2);
  frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  frame.push_back(static_cast<std::uint8_t>(crc >> 8));
  return frame;
}

void Decoder::Feed(const std::uint8_t* data, std::size_t len) {
  if (data == nullptr || len == 0) return;
  Pending.insert(Pending.end(), data, data + len);
}

// count must not exceed Pending.size(); the bytes are added to Discarded whether or not they are
// kept.
void Decoder::DropFront(std::size_t count) {
  if (KeepDiscarded) DiscardedKept.insert(DiscardedKept.end(), Pending.begin(), Pending.begin() + static_cast<std::ptrdiff_t>(count));
  Pending.erase(Pending.begin(), Pending.begin() + static_cast<std::ptrdiff_t>(count));
  DiscardedBytes += count;
}

// A lone trailing A5 may be the first half of a start still on its way.
bool Decoder::IsStart(std::size_t at) const {
  return Pending[at] == Sof1 && (at + 1 == Pending.size() || Pending[at + 1] == Sof2(Accepted));
}

bool Decoder::ValidFrameAt(std::size_t at) const {
  if (Pending.size() < at + 4 || Pending[at] != Sof1 || Pending[at + 1] != Sof2(Accepted)) return false;
  const std::size_t bodyLength = Pending[at + 3];
  if (bodyLength == 0 || bodyLength > MaxBody) return false;
  const std::size_t end = at + bodyLength + FrameOverhead;
  if (Pending.size() < end) return false;
  const std::uint16_t expected = Crc16(Pending.data() + at + 2, bodyLength + 2);
  return expected == static_cast<std::uint16_t>(Pending[end - 2] | (Pending[end - 1] << 8));
}

// Each pass drops bytes before the first possible start, then either returns a frame, returns
// false to wait for more bytes, or drops at least one byte and scans again, so the loop always
// shrinks Pending or returns.
bool Decoder::Next(Frame& out) {
  for (;;) {
    std::size_t start = 0;
    while (start < Pending.size() && !IsStart(start)) ++start;
    if (start > 0) DropFront(start);
    // Fewer than 4 bytes, such as a lone trailing A5, cannot yet show the length.
    if (Pending.size() < 4) return false;

    const std::size_t bodyLength = Pending[3];
    // A zero or oversized length shows this A5 was no start; only that byte goes, so a real start
    // right after it is still found.
    if (bodyLength == 0 || bodyLength > MaxBody) {
      DropFront(1);
      continue;
    }
    const std::size_t frameLength = bodyLength + FrameOverhead;
    if (Pending.size() < frameLength) {
      // A corrupted length byte may declare more than will ever come: a
      // whole valid frame further on proves this candidate false, so the
      // frames behind it are not held back until the length is filled.
      std::size_t later = 1;
      while (later < Pending.size() && !ValidFrameAt(later)) ++later;
      if (later == Pending.size()) return false;
      DropFront(later);
      continue;
    }
    // A bad CRC likewise drops a single byte rather than the declared frame, in case a real frame
    // begins inside it.
    if (!ValidFrameAt(0)) {
      DropFront(1);
      continue;
    }
    // Bytes of a good frame are erased without counting as discarded.
    out.Seq = Pending[2];
    out.Body.assign(Pending.begin() + 4, Pending.begin() + 4 + static_cast<std::ptrdiff_t>(bodyLength));
    Pending.erase(Pending.begin(), Pending.begin() + static_cast<std::ptrdiff_t>(frameLength));
    return true;
  }
}

std::vector<std::uint8_t> Decoder::TakeDiscardedBytes() {
  std::vector<std::uint8_t> taken;
  taken.swap(DiscardedKept);
  return taken;
}

std::size_t Decoder::Discarded() const { return DiscardedBytes; }

void Decoder::Reset() {
  Pending.clear();
  DiscardedKept.clear();
  DiscardedBytes = 0;
}

// Copies from the record's first byte up to the last payload byte the length field names; a length
// above MaxPayload is refused before anything is copied.
bool MessageToBody(const std::uint8_t* message, std::vector<std::uint8_t>& body) {
  if (message == nullptr) return false;
  const std::size_t length = message[LengthOffset];
  if (length > MaxPayload) return false;
  body.assign(message, message + PayloadOffset + length);
  return true;
}

bool BodyToMessage(const std::vector<std::uint8_t>& body, std::uint8_t* message) {
  if (message == nullptr || body.empty() || body.size() > MaxBody) return false;
  // Zeroing first leaves no old flags, status or payload in the record; the length field gets the
  // payload count, the body size minus the command byte.
  std::memset(message, 0, MessageSize);
  message[CommandOffset] = body[0];
  std::copy(body.begin() + 1, body.end(), message + PayloadOffset);
  message[LengthOffset] = static_cast<std::uint8_t>(body.size() - 1);
  return true;
}

}  // namespace linkframe
