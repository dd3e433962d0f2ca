/*
 * Checks the shared link framing. Encode wraps a sequence number and a body into a frame with
 * direction-specific start bytes and a CRC-16. A Decoder, after Feed with chunks of any size,
 * returns complete frames through Next. Most tests put noise, corrupt, truncated or
 * wrong-direction bytes ahead of a good frame, then check that only the good frame comes out and
 * that Discarded counts exactly the skipped bytes. The message-record conversions to and from a
 * body come last.
 */
#include "LinkFrame.h"

#include <gtest/gtest.h>

#include <array>
#include <numeric>

using namespace linkframe;

namespace {

// Calls Next until it reports false and collects each frame it fills in, so the result holds every
// complete frame the fed bytes contain at that moment.
std::vector<Frame> DecodeAll(Decoder& decoder) {
  std::vector<Frame> frames;
  Frame frame;
  while (decoder.Next(frame)) frames.push_back(frame);
  return frames;
}

// The board's decoder takes requests; most cases here feed it those.
std::vector<std::uint8_t> Request(std::uint8_t seq, const std::vector<std::uint8_t>& body) {
  return Encode(seq, body, Direction::Request);
}

// Fills the body with consecutive values from first, wrapping after 0xFF: Body(3) is 'T', 'U',
// 'V', and Body(3, 0xFE) is FE, FF, 00.
std::vector<std::uint8_t> Body(std::size_t size, std::uint8_t first = 'T') {
  std::vector<std::uint8_t> body(size);
  std::iota(body.begin(), body.end(), first);
  return body;
}

}  // namespace

TEST(LinkFrameTest, CrcMatchesCcittFalseCheckValue) {
  const std::uint8_t text[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  // The nine ASCII digits are the usual CRC check input and 0x29B1 is the CCITT-FALSE result, so
  // any change of polynomial, initial value or bit order fails here.
  EXPECT_EQ(Crc16(text, sizeof text), 0x29B1);
}

// The bytes below are written out by hand (CRC-16/CCITT-FALSE over seq, n and
// body, low byte first), so a changed constant in the shared framing code
// cannot pass both ends of the link unnoticed.
TEST(LinkFrameTest, EncodeGivesTheWireBytesWrittenOutByHand) {
  // Traced: A5 5A open a request, 0C is sequence 12, 01 the body length, 54 the body 'T', then the
  // CRC. The reply opens A5 C3 instead, so only the second start byte tells the directions apart.
  EXPECT_EQ(Request(12, {'T'}), (std::vector<std::uint8_t>{0xA5, 0x5A, 0x0C, 0x01, 0x54, 0xBD, 0x90}));
  EXPECT_EQ(Encode(12, {'T', 0x01, 0x80}, Direction::Reply),
            (std::vector<std::uint8_t>{0xA5, 0xC3, 0x0C, 0x03, 0x54, 0x01, 0x80, 0x4C, 0x21}));
}

TEST(LinkFrameTest, DecodersTakeTheHandWrittenFramesOfTheirDirection) {
  const std::vector<std::uint8_t> request = {0xA5, 0x5A, 0x0C, 0x01, 0x54, 0xBD, 0x90};
  const std::vector<std::uint8_t> reply = {0xA5, 0xC3, 0x0C, 0x03, 0x54, 0x01, 0x80, 0x4C, 0x21};
  Decoder board(Direction::Request);
  board.Feed(request.data(), request.size());
  auto frames = DecodeAll(board);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].Seq, 12);
  EXPECT_EQ(frames[0].Body, (std::vector<std::uint8_t>{'T'}));

  Decoder program(Direction::Reply);
  program.Feed(reply.data(), reply.size());
  frames = DecodeAll(program);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].Body, (std::vector<std::uint8_t>{'T', 0x01, 0x80}));

  // One wrong CRC bit and the frame is not taken.
  auto corrupted = reply;
  // The CRC goes low byte first, so the last byte is its high byte and only its lowest bit
  // changes.
  corrupted.back() ^= 0x01;
  Decoder strict(Direction::Reply);
  strict.Feed(corrupted.data(), corrupted.size());
  EXPECT_TRUE(DecodeAll(strict).empty());
}

TEST(LinkFrameTest, EncodeRefusesEmptyAndOversizedBodies) {
  // An empty body and one byte past MaxBody both give an empty vector; a full MaxBody body gives
  // exactly MaxFrame bytes, six more than the body.
  EXPECT_TRUE(Encode(1, {}).empty());
  EXPECT_TRUE(Encode(1, Body(MaxBody + 1)).empty());
  EXPECT_EQ(Encode(1, Body(MaxBody)).size(), MaxFrame);
}

TEST(LinkFrameTest, RoundTripOfEveryBodySizeAndByteValue) {
  // One decoder serves every size, so state left from one frame would spoil the next; Discarded
  // staying 0 shows no byte was skipped.
  Decoder decoder;
  for (std::size_t size : {std::size_t{1}, std::size_t{2}, std::size_t{15}, MaxBody}) {
    // Bytes that look like framing inside the body must not confuse the decoder.
    auto body = Body(size, 0xA5);
    const auto frame = Request(static_cast<std::uint8_t>(size), body);
    decoder.Feed(frame.data(), frame.size());
    const auto frames = DecodeAll(decoder);
    ASSERT_EQ(frames.size(), 1u) << size;
    EXPECT_EQ(frames[0].Seq, static_cast<std::uint8_t>(size));
    EXPECT_EQ(frames[0].Body, body);
  }
  EXPECT_EQ(decoder.Discarded(), 0u);
}

TEST(LinkFrameTest, ByteByByteFeedYieldsFrameOnlyWhenComplete) {
  const auto frame = Request(200, Body(40));
  Decoder decoder;
  Frame out;
  // Stops one byte short: Next must report nothing for every prefix, and only the final byte fed
  // below completes the frame.
  for (std::size_t i = 0; i + 1 < frame.size(); ++i) {
    decoder.Feed(&frame[i], 1);
    ASSERT_FALSE(decoder.Next(out)) << "frame reported after " << i + 1 << " bytes";
  }
  decoder.Feed(&frame.back(), 1);
  ASSERT_TRUE(decoder.Next(out));
  EXPECT_EQ(out.Body, Body(40));
}

TEST(LinkFrameTest, ResynchronisesAfterGarbageAndCountsIt) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> garbage;
  };
  // Zero and 0xFF lengths are refused as headers, the lone start byte meets the real frame's start
  // byte, and the truncated header claims three body bytes that reach into the real frame.
  const std::vector<Case> cases = {
      {"plain noise", {0x00, 0x11, 0xFF, 0x13}},
      {"false start with bad length", {Sof1, Sof2Request, 0x05, 0x00}},
      {"false start with oversized length", {Sof1, Sof2Request, 0x05, 0xFF, 0x01}},
      {"lone first start byte", {Sof1}},
      {"truncated frame", {Sof1, Sof2Request, 0x09, 0x03, 'T', 0x01}},
  };
  for (const auto& c : cases) {
    Decoder decoder;
    auto stream = c.garbage;
    const auto frame = Request(42, Body(8));
    stream.insert(stream.end(), frame.begin(), frame.end());
    decoder.Feed(stream.data(), stream.size());
    const auto frames = DecodeAll(decoder);
    ASSERT_EQ(frames.size(), 1u) << c.name;
    EXPECT_EQ(frames[0].Seq, 42) << c.name;
    EXPECT_EQ(frames[0].Body, Body(8)) << c.name;
    // Bytes of a failed candidate are counted, while real-frame bytes that a candidate had claimed
    // are neither counted nor lost.
    EXPECT_EQ(decoder.Discarded(), c.garbage.size()) << c.name;
  }
}

TEST(LinkFrameTest, CorruptedFrameIsDroppedAndFollowingFrameKept) {
  // The frame is 10 bytes (4 header, 4 body, 2 CRC), so the flips hit sequence, length, first body
  // byte and both CRC bytes, never the start bytes.
  for (std::size_t flip : {std::size_t{2}, std::size_t{3}, std::size_t{4}, std::size_t{8}, std::size_t{9}}) {
    auto bad = Request(5, Body(4));
    bad[flip] ^= 0x01;
    const auto good = Request(6, Body(4));
    Decoder decoder;
    decoder.Feed(bad.data(), bad.size());
    decoder.Feed(good.data(), good.size());
    const auto frames = DecodeAll(decoder);
    ASSERT_EQ(frames.size(), 1u) << "flipped byte " << flip;
    EXPECT_EQ(frames[0].Seq, 6);
  }
}

TEST(LinkFrameTest, FrameStartingInsideAFalseCandidateIsFound) {
  // A5 5A with a plausible length whose span swallows the real frame's start.
  std::vector<std::uint8_t> stream = {Sof1, Sof2Request, 0x01, 0x10};
  // The false header claims 16 body bytes, a 22-byte span covering the first 18 bytes of the real
  // frame; only the 4 false bytes may count as discarded.
  const auto frame = Request(9, Body(20));
  stream.insert(stream.end(), frame.begin(), frame.end());
  Decoder decoder;
  decoder.Feed(stream.data(), stream.size());
  const auto frames = DecodeAll(decoder);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].Seq, 9);
  EXPECT_EQ(decoder.Discarded(), 4u);
}

TEST(LinkFrameTest, ResetForgetsPartialFrameAndCounter) {
  const auto frame = Request(3, Body(5));
  Decoder decoder;
  const std::uint8_t noise = 0x33;
  decoder.Feed(&noise, 1);
  decoder.Feed(frame.data(), 4);
  // The noise byte is counted and 4 header bytes are buffered; Reset drops both, so the remaining
  // 7 bytes arrive headerless and all count as discarded.
  decoder.Reset();
  decoder.Feed(frame.data() + 4, frame.size() - 4);
  Frame out;
  EXPECT_FALSE(decoder.Next(out));
  EXPECT_EQ(decoder.Discarded(), frame.size() - 4);
}

TEST(LinkFrameTest, FramesTravellingTheOtherWayAreNotTaken) {
  // A request echoed back (a modem in command mode, a socket connected to
  // itself) must never pass for the reply with the same sequence number.
  const auto request = Encode(12, {'U', 1, 2}, Direction::Request);
  const auto reply = Encode(12, {'U', 1, 2}, Direction::Reply);
  Decoder replies(Direction::Reply);
  replies.Feed(request.data(), request.size());
  replies.Feed(reply.data(), reply.size());
  auto frames = DecodeAll(replies);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(replies.Discarded(), request.size());

  Decoder requests(Direction::Request);
  requests.Feed(reply.data(), reply.size());
  EXPECT_TRUE(DecodeAll(requests).empty());
  EXPECT_EQ(requests.Discarded(), reply.size());
}

TEST(LinkFrameTest, CorruptedLengthByteCostsOneFrameNotTheFollowingOnes) {
  // The length grows beyond what will ever come: the frames behind it must
  // come out as soon as they are complete, not once the bogus length is filled.
  for (std::uint8_t length : {std::uint8_t{0x30}, std::uint8_t{0xC8}, std::uint8_t{static_cast<std::uint8_t>(MaxBody)}}) {
    auto bad = Request(5, Body(4));
    // Byte 3 is the length, so the bad frame now claims 48, 200 or MaxBody body bytes, reaching
    // into the good frames fed after it.
    bad[3] = length;
    Decoder decoder;
    decoder.Feed(bad.data(), bad.size());
    Frame out;
    EXPECT_FALSE(decoder.Next(out));
    for (std::uint8_t seq = 6; seq <= 8; ++seq) {
      const auto good = Request(seq, Body(4));
      decoder.Feed(good.data(), good.size());
      ASSERT_TRUE(decoder.Next(out)) << "length " << int(length) << ", frame " << int(seq) << " held back";
      EXPECT_EQ(out.Seq, seq);
    }
    // Only the bad frame's 10 bytes count; the good frames inside its claimed span do not.
    EXPECT_EQ(decoder.Discarded(), bad.size());
  }
}

TEST(LinkFrameTest, DiscardedBytesAreKeptOnlyWhenAsked) {
  const std::vector<std::uint8_t> noise = {'3', '\r'};
  auto stream = noise;
  const auto frame = Request(4, Body(3));
  stream.insert(stream.end(), frame.begin(), frame.end());
  for (bool keep : {false, true}) {
    Decoder decoder;
    decoder.KeepDiscardedBytes(keep);
    decoder.Feed(stream.data(), stream.size());
    ASSERT_EQ(DecodeAll(decoder).size(), 1u);
    // With keeping off nothing is stored; with it on the two noise bytes come back in order, and
    // taking them empties the store, as the second call shows.
    EXPECT_EQ(decoder.TakeDiscardedBytes(), keep ? noise : std::vector<std::uint8_t>{});
    EXPECT_TRUE(decoder.TakeDiscardedBytes().empty());
  }
}

TEST(LinkFrameTest, MessageRecordRoundTrip) {
  std::array<std::uint8_t, MessageSize> message{};
  // 0xEE filler past the three payload bytes must not reach the body, so the length byte alone
  // bounds what is copied.
  message.fill(0xEE);
  message[CommandOffset] = 'E';
  message[LengthOffset] = 3;
  message[PayloadOffset] = 1;
  message[PayloadOffset + 1] = 2;
  message[PayloadOffset + 2] = 3;
  std::vector<std::uint8_t> body;
  ASSERT_TRUE(MessageToBody(message.data(), body));
  EXPECT_EQ(body, (std::vector<std::uint8_t>{'E', 1, 2, 3}));

  std::array<std::uint8_t, MessageSize> back{};
  back.fill(0x77);
  ASSERT_TRUE(BodyToMessage(body, back.data()));
  EXPECT_EQ(back[CommandOffset], 'E');
  EXPECT_EQ(back[LengthOffset], 3);
  EXPECT_EQ(back[PayloadOffset + 2], 3);
  EXPECT_EQ(back[PayloadOffset + 3], 0) << "record must be zeroed beyond the payload";
  EXPECT_EQ(back[FlagsOffset], 0);
  EXPECT_EQ(back[StatusOffset], 0);
}

TEST(LinkFrameTest, MessageConversionsRefuseBadInput) {
  std::array<std::uint8_t, MessageSize> message{};
  // One past MaxPayload is refused, as are a null record, an empty body, a body over MaxBody and a
  // null destination.
  message[LengthOffset] = MaxPayload + 1;
  std::vector<std::uint8_t> body;
  EXPECT_FALSE(MessageToBody(message.data(), body));
  EXPECT_FALSE(MessageToBody(nullptr, body));
  EXPECT_FALSE(BodyToMessage({}, message.data()));
  EXPECT_FALSE(BodyToMessage(Body(MaxBody + 1), message.data()));
  EXPECT_FALSE(BodyToMessage({'T'}, nullptr));

  message[LengthOffset] = 0;
  message[CommandOffset] = 'G';
  ASSERT_TRUE(MessageToBody(message.data(), body));
  EXPECT_EQ(body, std::vector<std::uint8_t>{'G'});
}
