/*
 * Checks TQr5Msg, a fixed 242-byte record, and the device-clock helpers. The record has the
 * command at byte 0, the payload from byte 1 up to the flags at 232, the status at 236 and the
 * length at 237. Request builders are checked against a table of expected command, payload and
 * flags. Response readers are checked against a table of messages each reader must accept or
 * refuse, and a refusal must leave the output untouched. Further tests cover the copy rule
 * (header, tail and only Length payload bytes), event-record stepping and the conversion between
 * TDateTime and device seconds counted from 1990-01-01.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <vector>

#include "common/Ut.h"
#include "link/DeviceData.h"
#include "link/Qr5Msg.h"

namespace {

using TBytes = std::vector<std::uint8_t>;

// Builds a TDateTime from calendar parts; a failed encode fails the calling test and returns 0.
TDateTime At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0) {
  TDateTime t = 0;
  EXPECT_TRUE(EncodeDateTime({year, month, day, hour, minute, second, ms}, t));
  return t;
}

// Takes only the first Length bytes, so bytes past the length never affect a comparison.
TBytes PayloadOf(const TQr5Msg& m) { return TBytes(m.Payload(), m.Payload() + m.Length()); }

// One builder row: the call to make, and the command, payload bytes and flags byte it must leave
// behind.
struct TBuilderCase {
  const char* Name;
  std::function<void(TQr5Msg&)> Build;
  char Command;
  TBytes Payload;
  std::uint8_t Flags;
};

const std::uint8_t ScopeSettings[7] = {1, 2, 3, 4, 5, 6, 7};
const std::uint8_t BlockData[4] = {0xDE, 0xAD, 0xBE, 0xEF};

// Config holds 1..70 so that a shifted byte shows. The login row masks each character with 0xD3
// and adds a masked zero terminator. The set-clock row gives 86401 s as four bytes, low byte
// first, with the 500 ms dropped. Rows with flags 0x80 are the ones expected to set the transfer
// mark.
std::vector<TBuilderCase> BuilderCases() {
  std::vector<std::uint8_t> config(70);
  for (std::size_t i = 0; i < config.size(); ++i) config[i] = static_cast<std::uint8_t>(i + 1);
  return {
      {"firmware", [](TQr5Msg& m) { m.MakeFirmwareVersionRequest(); }, '"', {}, 0},
      {"login", [](TQr5Msg& m) { m.MakeLoginRequest("ab"); }, '#', {'a' ^ 0xD3, 'b' ^ 0xD3, 0xD3}, 0},
      {"dump", [](TQr5Msg& m) { m.MakeDumpRequest(0x12345678, 0x40); }, '%',
       {1, 0, 0x78, 0x56, 0x34, 0x12, 0x40, 0}, 0x80},
      {"ram test", [](TQr5Msg& m) { m.MakeRamTestRequest(-2, 0x00ABCDEF); }, '%',
       {1, 2, 0xFE, 0xFF, 0xFF, 0xFF, 0xAB, 0xCD}, 0x80},
      {"terminal", [](TQr5Msg& m) { m.MakeTerminalRequest("hi"); }, '%', {5, 2, 'h', 'i', 0}, 0x80},
      {"status", [](TQr5Msg& m) { m.MakeStatusRequest(); }, '@', {}, 0},
      {"block", [](TQr5Msg& m) { m.MakeBlockRequest(0x0102, 4, BlockData); }, 'A',
       {0x02, 0x01, 0xDE, 0xAD, 0xBE, 0xEF}, 0x80},
      {"end application", [](TQr5Msg& m) { m.MakeEndApplicationRequest(); }, 'B', {}, 0x80},
      {"begin transfer", [](TQr5Msg& m) { m.MakeBeginTransferRequest(0x0304, 128); }, 'C', {0x04, 0x03, 128}, 0x80},
      {"set clock", [](TQr5Msg& m) { m.MakeSetClockRequest(At(1990, 1, 2, 0, 0, 1, 500)); }, 'D',
       {0x81, 0x51, 0x01, 0x00}, 0},  // 86401 seconds
      {"read events", [](TQr5Msg& m) { m.MakeReadEventsRequest(0x0506, 15); }, 'E', {0x06, 0x05, 15}, 0},
      {"clear events", [](TQr5Msg& m) { m.MakeClearEventsRequest(); }, 'G', {}, 0},
      {"read clock", [](TQr5Msg& m) { m.MakeReadClockRequest(); }, 'J', {}, 0},
      {"scope start", [](TQr5Msg& m) { m.MakeScopeStartRequest(ScopeSettings); }, 'P', {1, 2, 3, 4, 5, 6, 7}, 0x80},
      {"scope read", [](TQr5Msg& m) { m.MakeScopeReadRequest(0x0708, 3); }, 'Q', {0x08, 0x07, 3}, 0},
      {"write config", [config](TQr5Msg& m) { m.MakeWriteConfigRequest(config.data()); }, 'R', config, 0},
      {"read config", [](TQr5Msg& m) { m.MakeReadConfigRequest(); }, 'S', {}, 0},
      {"io", [](TQr5Msg& m) { m.MakeIoRequest(); }, 'T', {}, 0},
      {"store config", [](TQr5Msg& m) { m.MakeStoreConfigRequest(); }, 'U', {}, 0},
      {"versions", [](TQr5Msg& m) { m.MakeVersionsRequest(); }, 'V', {}, 0},
      {"end firmware", [](TQr5Msg& m) { m.MakeEndFirmwareRequest(); }, 'X', {}, 0x80},
  };
}

// A response with the given command and length whose payload holds 1, 2, 3...
TQr5Msg Response(char command, std::uint8_t length) {
  TQr5Msg m;
  m.SetCommand(command);
  m.SetLength(length);
  // Fills the whole payload area, not only Length bytes, so a reader that looks past the length
  // sees nonzero data.
  for (std::size_t i = 0; i < TQr5Msg::MaxPayload; ++i) m.Payload()[i] = static_cast<std::uint8_t>(i + 1);
  return m;
}

// Sets payload byte 0, which the status, login and terminal readers check.
TQr5Msg WithFirstByte(TQr5Msg m, std::uint8_t first) {
  m.Payload()[0] = first;
  return m;
}

// One reader row: the response, whether the reader must accept it, and the reader wrapped by
// Reader.
struct TReaderCase {
  const char* Name;
  TQr5Msg Message;
  bool Accepted;
  // Runs the reader on an output preset to a marker: {result, output changed}.
  std::function<std::pair<bool, bool>(const TQr5Msg&)> Read;
};

template <typename TOutput, typename TReader>
std::function<std::pair<bool, bool>(const TQr5Msg&)> Reader(TOutput marker, TReader read) {
  // Presets the output to a marker and reports whether it differs afterwards, so a rejection that
  // still wrote something shows up as changed. TOutput must support ==.
  return [marker, read](const TQr5Msg& m) {
    TOutput output = marker;
    bool ok = read(m, output);
    return std::make_pair(ok, !(output == marker));
  };
}

// Each row sits at the boundary of one reader's rule. Scope records are 16 bytes, so 3 records
// need exactly 48, and 15 records (240) exceed the payload and are refused. A dump of 10 needs 18:
// eight leading bytes plus the data.
std::vector<TReaderCase> ReaderCases() {
  auto firmware = Reader(std::uint32_t{0xCAFE}, [](const TQr5Msg& m, std::uint32_t& v) { return m.ReadFirmwareVersion(v); });
  // Login has no output, so the changed flag is always false.
  auto login = [](const TQr5Msg& m) { return std::make_pair(m.IsLoginAccepted(), false); };
  // ReadStatus takes the expected device number, 20 here, which payload byte 0 must match.
  auto status = Reader(std::array<std::uint8_t, 74>{}, [](const TQr5Msg& m, std::array<std::uint8_t, 74>& a) {
    TDeviceStatus s;
    bool ok = m.ReadStatus(s, 20);
    if (ok) a = s.Bytes;
    return ok;
  });
  auto io = Reader(std::uint64_t{7}, [](const TQr5Msg& m, std::uint64_t& v) {
    TIoWords w;
    bool ok = m.ReadIoWords(w);
    // Packs both words into one value so that a partial write shows as a change.
    if (ok) v = w.W0 | std::uint64_t{w.W1} << 32;
    return ok;
  });
  auto config = Reader(std::array<std::uint8_t, 71>{}, [](const TQr5Msg& m, std::array<std::uint8_t, 71>& a) {
    TDeviceConfig c;
    bool ok = m.ReadConfig(c);
    if (ok) a = c.Bytes;
    return ok;
  });
  auto clock = Reader(TDateTime{-5}, [](const TQr5Msg& m, TDateTime& t) { return m.ReadClock(t); });
  auto versions = Reader(std::array<std::uint8_t, 36>{}, [](const TQr5Msg& m, std::array<std::uint8_t, 36>& a) {
    std::uint8_t block[36] = {};
    bool ok = m.ReadVersions(block);
    if (ok) std::copy(block, block + 36, a.begin());
    return ok;
  });
  auto scope3 = Reader(std::array<std::uint8_t, 48>{}, [](const TQr5Msg& m, std::array<std::uint8_t, 48>& a) {
    return m.ReadScopeRecords(3, a.data());
  });
  auto scope15 = Reader(std::array<std::uint8_t, 240>{}, [](const TQr5Msg& m, std::array<std::uint8_t, 240>& a) {
    return m.ReadScopeRecords(15, a.data());
  });
  auto dump10 = Reader(std::array<std::uint8_t, 10>{}, [](const TQr5Msg& m, std::array<std::uint8_t, 10>& a) {
    return m.ReadDump(10, a.data());
  });
  auto ramTest = Reader(std::int32_t{12345}, [](const TQr5Msg& m, std::int32_t& r) { return m.ReadRamTestResult(r); });
  auto terminal = Reader(std::string("unchanged"), [](const TQr5Msg& m, std::string& text) {
    // The reply buffer starts as the marker text, so the text differs only if the reader wrote
    // into it.
    char reply[201] = "unchanged";
    bool ok = m.ReadTerminalReply(reply);
    text = reply;
    return ok;
  });

  // Rows marked "any command" cover readers that ignore the command byte. Login also needs a
  // length of exactly 1 and a nonzero first byte.
  return {
      {"firmware", Response('"', 4), true, firmware},
      {"firmware short", Response('"', 3), false, firmware},
      {"firmware wrong command", Response('#', 4), false, firmware},
      {"login", Response('#', 1), true, login},
      {"login any command", Response('x', 1), true, login},
      {"login refused", WithFirstByte(Response('#', 1), 0), false, login},
      {"login long", Response('#', 2), false, login},
      {"status", WithFirstByte(Response('@', 74), 20), true, status},
      {"status other device", WithFirstByte(Response('@', 74), 21), false, status},
      {"status short", WithFirstByte(Response('@', 73), 20), false, status},
      {"status wrong command", WithFirstByte(Response('A', 74), 20), false, status},
      {"io", Response('T', 8), true, io},
      {"io long", Response('T', 9), false, io},
      {"io wrong command", Response('S', 8), false, io},
      {"config", Response('S', 70), true, config},
      {"config long", Response('S', 71), false, config},
      {"config wrong command", Response('R', 70), false, config},
      {"clock", Response('J', 4), true, clock},
      {"clock short", Response('J', 3), false, clock},
      {"clock wrong command", Response('K', 4), false, clock},
      {"versions any command", Response('?', 36), true, versions},
      {"versions short", Response('V', 35), false, versions},
      {"scope 3 records", Response('Q', 48), true, scope3},
      {"scope 3 records short", Response('Q', 47), false, scope3},
      {"scope 3 records long", Response('Q', 49), false, scope3},
      {"scope length beyond the record", Response('Q', 240), false, scope15},
      {"dump", Response('%', 18), true, dump10},
      {"dump short", Response('%', 17), false, dump10},
      {"ram test", Response('%', 8), true, ramTest},
      {"ram test long", Response('%', 9), false, ramTest},
      {"terminal", WithFirstByte(Response('%', 10), 5), true, terminal},
      {"terminal other sub-request", WithFirstByte(Response('%', 10), 4), false, terminal},
  };
}

}  // namespace

// Writes through the setters and checks the raw offsets, so moving a field in the layout fails
// here.
TEST(Qr5Msg, RecordLayoutIs242Bytes) {
  TQr5Msg m;
  m.SetCommand('@');
  m.SetLength(74);
  m.SetFlags(0x80);
  m.SetStatus(3);
  m.Payload()[0] = 20;
  const std::uint8_t* d = m.Data();
  EXPECT_EQ(d[0], '@');
  EXPECT_EQ(d[1], 20);
  EXPECT_EQ(d[232], 0x80);
  EXPECT_EQ(d[236], 3);
  EXPECT_EQ(d[237], 74);
  EXPECT_EQ(TQr5Msg::Size, 242u);
}

// Beyond the table values, status must stay 0. Every byte from the end of the built payload up to
// the flags byte must be zero, as must the unused bytes 233–235 and 238–241.
TEST(Qr5Msg, BuildersWriteCommandPayloadLengthAndMarkOnly) {
  for (const auto& c : BuilderCases()) {
    TQr5Msg m;
    c.Build(m);
    EXPECT_EQ(m.Command(), c.Command) << c.Name;
    EXPECT_EQ(PayloadOf(m), c.Payload) << c.Name;
    EXPECT_EQ(m.Flags(), c.Flags) << c.Name;
    EXPECT_EQ(m.Status(), 0) << c.Name;
    for (std::size_t i = 1 + c.Payload.size(); i < TQr5Msg::FlagsOffset; ++i) {
      ASSERT_EQ(m.Data()[i], 0) << c.Name << " byte " << i;
    }
    for (std::size_t i : {233u, 234u, 235u, 238u, 239u, 240u, 241u}) EXPECT_EQ(m.Data()[i], 0) << c.Name;
  }
}

TEST(Qr5Msg, LoginPasswordIsCutAtTwentyCharactersAndMasked) {
  // Pairs of password length and expected payload length. Up to 20 characters get a masked zero
  // terminator; longer passwords are cut to 20 with no terminator, so 21 characters give 20 bytes.
  const std::pair<std::size_t, std::size_t> cases[] = {{0, 1}, {1, 2}, {19, 20}, {20, 21}, {21, 20}, {40, 20}};
  for (const auto& [chars, length] : cases) {
    std::string password;
    // Letters cycle through A..Z so that the expected byte differs from one position to the next.
    for (std::size_t i = 0; i < chars; ++i) password += static_cast<char>('A' + i % 26);
    TQr5Msg m;
    m.MakeLoginRequest(password);
    ASSERT_EQ(m.Length(), length) << chars;
    for (std::size_t i = 0; i < length; ++i) {
      std::uint8_t plain = i < chars ? static_cast<std::uint8_t>(password[i]) : 0;
      EXPECT_EQ(m.Payload()[i], plain ^ TQr5Msg::LoginMask) << chars << " at " << i;
    }
  }
}

// The payload is sub-request, count, text, terminator. 250 characters are cut to 200, so the
// length is 1 + 1 + 200 + 1 = 203 and byte 202 is the terminator.
TEST(Qr5Msg, TerminalTextIsCappedAt200Characters) {
  TQr5Msg m;
  m.MakeTerminalRequest(std::string(250, 'x'));
  EXPECT_EQ(m.Length(), 203);
  EXPECT_EQ(m.Payload()[1], 200);
  EXPECT_EQ(m.Payload()[201], 'x');
  EXPECT_EQ(m.Payload()[202], 0);
}

// 300 data bytes do not fit, so the payload is filled up to MaxPayload with the two address bytes
// followed by data, and the last byte is still data.
TEST(Qr5Msg, BlockDataIsLimitedToWhatTheRecordCarries) {
  std::vector<std::uint8_t> data(300, 0x5A);
  TQr5Msg m;
  m.MakeBlockRequest(9, data.size(), data.data());
  EXPECT_EQ(m.Length(), TQr5Msg::MaxPayload);
  EXPECT_EQ(m.Payload()[TQr5Msg::MaxPayload - 1], 0x5A);
  EXPECT_EQ(m.Flags(), TQr5Msg::TransferMark);
}

// The untouched-output check applies only to refusals; accepted rows are free to write.
TEST(Qr5Msg, ReadersAcceptOnlyWhatTheirRuleAllows) {
  for (const auto& c : ReaderCases()) {
    auto [ok, changed] = c.Read(c.Message);
    EXPECT_EQ(ok, c.Accepted) << c.Name;
    if (!c.Accepted) {
      EXPECT_FALSE(changed) << c.Name << ": output written on rejection";
    }
  }
}

// Response fills the payload with 1, 2, 3..., so a little-endian read of the first four bytes
// gives 0x04030201.
TEST(Qr5Msg, ReadersDecodeLittleEndianFields) {
  TQr5Msg m = Response('"', 4);
  std::uint32_t version = 0;
  ASSERT_TRUE(m.ReadFirmwareVersion(version));
  EXPECT_EQ(version, 0x04030201u);

  TQr5Msg io = Response('T', 8);
  TIoWords words;
  ASSERT_TRUE(io.ReadIoWords(words));
  EXPECT_EQ(words.W0, 0x04030201u);
  EXPECT_EQ(words.W1, 0x08070605u);

  TQr5Msg ram = Response('%', 8);
  // Bytes 2–5 hold the result; all 0xFF reads as -1 as a signed 32-bit value.
  for (int i = 2; i < 6; ++i) ram.Payload()[i] = 0xFF;
  std::int32_t result = 0;
  ASSERT_TRUE(ram.ReadRamTestResult(result));
  EXPECT_EQ(result, -1);

  // Dump data starts after eight leading bytes. With length 11, three bytes are available: payload
  // bytes 8..10, holding 9..11.
  TQr5Msg dump = Response('%', 11);
  std::uint8_t memory[3] = {};
  ASSERT_TRUE(dump.ReadDump(3, memory));
  EXPECT_EQ(memory[0], 9);  // payload byte 8
  EXPECT_EQ(memory[2], 11);

  TQr5Msg clock = Response('J', 4);
  // Two days and one hour after the 1990-01-01 epoch.
  devbytes::PutU32(clock.Payload(), 86400 * 2 + 3600);
  TDateTime t = 0;
  ASSERT_TRUE(clock.ReadClock(t));
  EXPECT_EQ(DateTimeToText(t), "03-01-1990 01.00");
}

// A null destination checks only the length: 48 fits three 16-byte records, and 32 does not.
TEST(Qr5Msg, ScopeRecordsMayBeCheckedWithoutADestination) {
  EXPECT_TRUE(Response('Q', 48).ReadScopeRecords(3, nullptr));
  EXPECT_FALSE(Response('Q', 32).ReadScopeRecords(3, nullptr));
}

// Covers an empty reply, a terminated two-character reply, and a reply running to the end of a
// full-length payload, which is cut to 200 characters.
TEST(Qr5Msg, TerminalReplyTextRules) {
  char reply[201];
  TQr5Msg none = WithFirstByte(Response('%', 3), 5);
  none.Payload()[1] = 0;
  ASSERT_TRUE(none.ReadTerminalReply(reply));
  EXPECT_STREQ(reply, "");

  TQr5Msg ok = WithFirstByte(Response('%', 5), 5);
  ok.Payload()[1] = 2;
  ok.Payload()[2] = 'O';
  ok.Payload()[3] = 'K';
  ok.Payload()[4] = 0;
  ASSERT_TRUE(ok.ReadTerminalReply(reply));
  EXPECT_STREQ(reply, "OK");

  TQr5Msg longReply = WithFirstByte(Response('%', 231), 5);
  for (std::size_t i = 2; i < TQr5Msg::MaxPayload; ++i) longReply.Payload()[i] = 'z';
  ASSERT_TRUE(longReply.ReadTerminalReply(reply));
  EXPECT_EQ(std::string(reply), std::string(200, 'z'));
}

TEST(Qr5Msg, TerminalReplyIsReadOnlyWithinItsLength) {
  // The response lands on its request: only `length` bytes are the reply's own.
  TQr5Msg exchanged;
  // The request leaves its text in the payload, and CopyFrom overwrites only the response's Length
  // bytes. Request text therefore follows the reply, and a reader that looked past the length
  // would pick it up.
  exchanged.MakeTerminalRequest("in 5 and more text");
  TQr5Msg response;
  response.SetCommand('%');
  response.SetLength(4);
  const std::uint8_t unterminated[] = {5, 2, 'O', 'K'};
  std::copy(std::begin(unterminated), std::end(unterminated), response.Payload());
  exchanged.CopyFrom(response);
  char reply[201];
  ASSERT_TRUE(exchanged.ReadTerminalReply(reply));
  EXPECT_STREQ(reply, "OK");

  exchanged.MakeTerminalRequest("in 5");
  // Length 2 covers only the sub-request and count bytes, so no text is available and the reply is
  // empty.
  response.SetLength(2);
  exchanged.CopyFrom(response);
  ASSERT_TRUE(exchanged.ReadTerminalReply(reply));
  EXPECT_STREQ(reply, "");

  exchanged.MakeTerminalRequest("in 5");
  // Length 0 holds not even the sub-request byte, so the reply is refused.
  response.SetLength(0);
  exchanged.CopyFrom(response);
  EXPECT_FALSE(exchanged.ReadTerminalReply(reply));
}

// The response carries 70 bytes while TDeviceConfig holds 71. The reader sets the last byte to 0
// instead of leaving the preset 0x55.
TEST(Qr5Msg, ConfigResponseKeepsByte70AtItsDefault) {
  TQr5Msg m = Response('S', 70);
  TDeviceConfig config;
  config.Bytes.fill(0x55);
  ASSERT_TRUE(m.ReadConfig(config));
  for (std::size_t i = 0; i < 70; ++i) ASSERT_EQ(config.Bytes[i], i + 1) << i;
  EXPECT_EQ(config.Bytes[70], 0);
}

TEST(Qr5Msg, CopyTakesHeaderTailAndOnlyLengthPayloadBytes) {
  // Lengths 0, 5, 231 and 255 cover an empty, partial and full payload, plus a length byte beyond
  // MaxPayload that is clamped when copying.
  for (std::uint8_t length : {std::uint8_t{0}, std::uint8_t{5}, std::uint8_t{231}, std::uint8_t{255}}) {
    TQr5Msg source = Response('E', length);
    source.SetFlags(0x80);
    source.SetStatus(7);
    // Bytes 233–235 are set in the source to show that they are not carried over.
    for (std::size_t i = 233; i < 236; ++i) source.Data()[i] = 0x99;
    for (std::size_t i = 238; i < 242; ++i) source.Data()[i] = static_cast<std::uint8_t>(i);

    TQr5Msg destination;
    // The preset destination payload shows which bytes the copy wrote.
    for (std::size_t i = 0; i < TQr5Msg::MaxPayload; ++i) destination.Payload()[i] = 0x11;
    destination.CopyFrom(source);

    EXPECT_EQ(destination.Command(), 'E');
    EXPECT_EQ(destination.Length(), length);
    EXPECT_EQ(destination.Flags(), 0x80);
    EXPECT_EQ(destination.Status(), 7);
    for (std::size_t i = 238; i < 242; ++i) EXPECT_EQ(destination.Data()[i], i);
    for (std::size_t i = 233; i < 236; ++i) EXPECT_EQ(destination.Data()[i], 0) << "unused bytes are not copied";
    std::size_t copied = std::min<std::size_t>(length, TQr5Msg::MaxPayload);
    for (std::size_t i = 0; i < TQr5Msg::MaxPayload; ++i) {
      ASSERT_EQ(destination.Payload()[i], i < copied ? i + 1 : 0x11) << int(length) << " at " << i;
    }
  }
}

TEST(Qr5Msg, CopyConstructionAndAssignmentFollowTheCopyRule) {
  // Copy construction starts from a zeroed record, so byte 2, past length 2, is 0. Assignment
  // keeps the target's old bytes past the length.
  TQr5Msg source = Response('T', 2);
  TQr5Msg copy(source);
  EXPECT_EQ(copy.Payload()[1], 2);
  EXPECT_EQ(copy.Payload()[2], 0);
  TQr5Msg assigned = Response('S', 70);
  assigned = source;
  EXPECT_EQ(assigned.Command(), 'T');
  EXPECT_EQ(assigned.Payload()[2], 3);  // beyond the length: as it was
}

// Length 210 would be 15 records, yet 16 are taken, because the limit is the 231-byte payload: 16
// × 14 = 224, and a 17th would end at 238. A refused take leaves the offset and the record as they
// were.
TEST(Qr5Msg, EventRecordsAreTakenFourteenBytesAtATime) {
  TQr5Msg m = Response('E', 210);
  std::size_t offset = 0;
  for (int record = 0; record < 16; ++record) {
    TEventRecord event;
    ASSERT_TRUE(m.TakeEventRecord(event, offset)) << record;
    EXPECT_EQ(event.Bytes[0], record * 14 + 1);
    EXPECT_EQ(offset, static_cast<std::size_t>(record + 1) * 14);
  }
  TEventRecord beyond;
  beyond.Bytes.fill(0xEE);
  EXPECT_FALSE(m.TakeEventRecord(beyond, offset));
  EXPECT_EQ(offset, 224u);
  EXPECT_EQ(beyond.Bytes[0], 0xEE);
}

TEST(Qr5Msg, DeviceClockConversionsUseTheBoardConstants) {
  EXPECT_EQ(DateTimeToDeviceSeconds(At(1990, 1, 1)), 0u);
  EXPECT_EQ(DateTimeToDeviceSeconds(At(1989, 12, 31, 23, 59, 59)), 0u);  // no time before the epoch
  // Days since 1990-01-01 to 2014-03-05: 8829.
  EXPECT_EQ(DateTimeToDeviceSeconds(At(2014, 3, 5, 9, 7, 59, 500)), 8829u * 86400 + 9 * 3600 + 7 * 60 + 59);
  // 0xFFFFFFFF seconds is 49710 days plus 23295 s, which is this date and time once the half
  // second is dropped. Anything later clamps to that value.
  EXPECT_EQ(DateTimeToDeviceSeconds(At(2126, 2, 7, 6, 28, 15, 500)), 0xFFFFFFFFu);
  EXPECT_EQ(DateTimeToDeviceSeconds(At(2200, 1, 1)), 0xFFFFFFFFu);
  // DeviceSecondsToClock returns a TDateTime counted in days, so 86400 seconds is 1.0 past
  // DeviceEpoch.
  EXPECT_NEAR(DeviceSecondsToClock(86400) - DeviceEpoch(), 1.0, 1e-12);
  // The text form is day-month-year and hours.minutes; seconds are not shown.
  EXPECT_EQ(DateTimeToText(DeviceSecondsToClock(8829u * 86400 + 9 * 3600 + 7 * 60 + 59)), "05-03-2014 09.07");
}
