// Board logic driven directly, with a hand-moved clock.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "Board.h"
#include "BoardSession.h"
#include "Bytes.h"
#include "ConfigStore.h"
#include "Steering.h"
#include "TransferStore.h"
#include "support/ScratchDir.h"

using namespace qr5sim;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The PC's login payload: up to 20 characters, a zero byte when it fits, masked.
Bytes LoginBody(const std::string& password) {
  // '#' then each character XOR LoginMask, at most 20; the masked zero terminator follows only
  // when the password fits, so 6 characters give 8 bytes and 21 give 21 bytes with no terminator.
  Bytes body{'#'};
  const std::size_t n = std::min<std::size_t>(password.size(), 20);
  for (std::size_t i = 0; i < n; ++i) body.push_back(static_cast<std::uint8_t>(password[i]) ^ LoginMask);
  if (password.size() <= 20) body.push_back(0 ^ LoginMask);
  return body;
}

// Command byte, a 16-bit first index written by AppendU16 lowest byte first, then a count.
Bytes U16Payload(char command, std::uint16_t first, std::uint8_t count) {
  Bytes body{static_cast<std::uint8_t>(command)};
  AppendU16(body, first);
  body.push_back(count);
  return body;
}

// The board reads time only through the lambda, which returns now, so tests move time by adding to
// it; now is declared before board and is thus set first.
class BoardTest : public ::testing::Test {
protected:
  BoardTest() : board(Settings(), [this] { return now; }) {}

  // Random intrusions off, device clock starting at 1000000 s.
  static BoardSettings Settings() {
    BoardSettings settings;
    settings.IntrusionEverySeconds = 0;
    settings.DeviceTimeAtStart = 1000000;
    return settings;
  }
  void LogIn() { ASSERT_EQ(board.Handle(LoginBody("480917")), (Bytes{'#', 1})); }
  Bytes Ask(char command) { return board.Handle(Bytes{static_cast<std::uint8_t>(command)}); }
  // Drops the echoed command byte; a reply of the wrong size fails the check and leaves all zeros.
  std::array<std::uint8_t, StatusSize> StatusReply() {
    const Bytes reply = Ask('@');
    std::array<std::uint8_t, StatusSize> status{};
    EXPECT_EQ(reply.size(), StatusSize + 1);
    if (reply.size() == StatusSize + 1) std::copy(reply.begin() + 1, reply.end(), status.begin());
    return status;
  }

  Board::Milliseconds now = 0;
  Board board;
};

}  // namespace

// The comparison is exact: one digit off, one short or one extra are refused, empty matches empty,
// and 21 characters send 20 with no terminator.
TEST_F(BoardTest, LoginComparesTheUnmaskedPasswordWithTheConfiguredOne) {
  struct Case {
    std::string boardPassword, typed;
    std::uint8_t expected;
  };
  const Case cases[] = {
      {"480917", "480917", 1},         {"480917", "480918", 0},      {"480917", "48091", 0},
      {"480917", "4809170", 0},        {"", "", 1},                  {"abcdefghij", "abcdefghij", 1},
      {"abc", std::string(21, 'a'), 0},  // 20 characters, no terminator
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(board.SetPassword(c.boardPassword));
    EXPECT_EQ(board.Handle(LoginBody(c.typed)), (Bytes{'#', c.expected})) << c.boardPassword << " / " << c.typed;
    EXPECT_EQ(board.LoggedIn(), c.expected == 1);
  }
  // The bytes unmasked are not the password.
  Bytes plain{'#', '4', '8', '0', '9', '1', '7', 0};
  // The password sent unmasked must fail, so the board unmasks before comparing.
  ASSERT_TRUE(board.SetPassword("480917"));
  EXPECT_EQ(board.Handle(plain), (Bytes{'#', 0}));
}

TEST_F(BoardTest, BeforeLoginOnlyTheFirmwareVersionIsAnsweredAndRefusalsFailAtThePc) {
  // Before login the firmware version still comes back, bytes 04 03 02 01, read as 0x01020304.
  EXPECT_EQ(Ask('"'), (Bytes{'"', 0x04, 0x03, 0x02, 0x01}));
  // Checked replies come back as an empty echo, which the PC rejects.
  for (char command : {'@', 'T', 'S', 'J', 'V', '%'}) EXPECT_EQ(Ask(command), (Bytes{static_cast<std::uint8_t>(command)}));
  EXPECT_EQ(board.Handle(U16Payload('Q', 0, 1)), (Bytes{'Q'}));
  // Any reply would read as done for these, so the board says nothing.
  Bytes config{'R'};
  config.insert(config.end(), board.WorkingConfig().begin(), board.WorkingConfig().end());
  // For these the echo alone is the whole reply, so a refused one gets nothing at all.
  for (const Bytes& body : {Bytes{'G'}, Bytes{'U'}, Bytes{'B'}, Bytes{'X'}, Bytes{'D', 1, 2, 3, 4}, config,
                            U16Payload('E', 0, 15), U16Payload('C', 1, 10)})
    EXPECT_TRUE(board.Handle(body).empty()) << body[0];
  EXPECT_EQ(board.LastNote(), "not logged in");

  LogIn();
  EXPECT_EQ(Ask('@').size(), StatusSize + 1);
  // A new connection drops the login, so status is refused again.
  board.OnNewConnection();
  EXPECT_EQ(Ask('@'), (Bytes{'@'}));
}

// Status fields against the state set: device code 20 at 0, event count at 1, inputs at 3, battery
// bit at 5, the two levels at 13 and 15 scaled by 4 and 8, identity at 50..56.
TEST_F(BoardTest, StatusAndIoWordsCarryTheSameState) {
  LogIn();
  board.SetInputs(iobit::Arm | iobit::Atm);
  board.SetCableTamper(true);
  board.ForceLevels(20, 44);  // below the default thresholds (37)
  board.AddEvents(3);
  auto status = StatusReply();
  EXPECT_EQ(status[0], 20);
  EXPECT_EQ(GetU16(&status[1]), board.EventLog().size());
  EXPECT_EQ(status[3], iobit::Arm | iobit::Atm);
  EXPECT_TRUE(status[5] & iobit::BatteryOk);
  EXPECT_EQ(GetU32(&status[7]), (2u << 4) | (5u << 8));
  EXPECT_EQ(GetI16(&status[13]) / 4, 20);  // the PC's level rules give back the levels
  EXPECT_EQ(GetI16(&status[15]) / 8, 44);
  EXPECT_EQ(status[35], 0x08);
  EXPECT_EQ(std::vector<std::uint8_t>(status.begin() + 50, status.begin() + 57),
            std::vector<std::uint8_t>(board.DeviceIdentity().begin(), board.DeviceIdentity().end()));

  const Bytes io = Ask('T');
  ASSERT_EQ(io.size(), 9u);
  EXPECT_EQ(GetU32(&io[1]), GetU32(&status[7]));
  // The 'T' reply repeats status bytes 7..10 and then 3..6.
  EXPECT_EQ(Bytes(io.begin() + 5, io.end()), Bytes(status.begin() + 3, status.begin() + 7));

  board.SetDeviceCode(21);
  EXPECT_EQ(StatusReply()[0], 21);
}

TEST_F(BoardTest, LevelAboveTheSensitivitySetsAlarmAndMemoryAndLogsEvents) {
  LogIn();
  board.ForceLevels(10, 10);
  const std::size_t before = board.EventLog().size();
  // Going from 10 to 100 crosses the default sensitivity, setting alarm and memory and adding
  // events.
  board.ForceLevels(100, 10);
  EXPECT_EQ(board.Outputs() & (iobit::Alarm | iobit::Memory), iobit::Alarm | iobit::Memory);
  EXPECT_GT(board.EventLog().size(), before);
  const EventRecord& record = board.EventLog().back();
  // The newest record has bit 0 of byte 9 set, and its first two bytes are milliseconds below
  // 1000.
  EXPECT_EQ(record[9] & 0x01, 0x01);
  EXPECT_LT(GetU16(&record[0]), 1000);

  board.ForceLevels(10, 10);
  // After the hold only the alarm drops; memory stays until the reset input.
  now += 3000;  // the alarm output holds 2 s after the line calms down
  board.Advance();
  EXPECT_EQ(board.Outputs() & iobit::Alarm, 0);
  EXPECT_EQ(board.Outputs() & iobit::Memory, iobit::Memory);
  board.SetInputs(iobit::Reset);
  EXPECT_EQ(board.Outputs() & iobit::Memory, 0);

  // A raised sensitivity moves the threshold: 100 no longer alarms at 255.
  ConfigBytes config = board.WorkingConfig();
  // 255 raises the threshold, so 100 no longer alarms.
  config[configfield::LevelLf] = 255;
  Bytes write{'R'};
  write.insert(write.end(), config.begin(), config.end());
  ASSERT_EQ(board.Handle(write), (Bytes{'R'}));
  board.ForceLevels(100, 10);
  EXPECT_EQ(board.Outputs() & iobit::Alarm, 0);
}

TEST_F(BoardTest, RandomIntrusionsComeWithTheSeedAndRaiseTheAlarm) {
  BoardSettings settings = Settings();
  settings.IntrusionEverySeconds = 10;
  settings.Seed = 7;
  // Two boards with the same seed must give the same trace of 1201 samples, one every 100 ms over
  // 120 s, with the low-frequency level never above 127.
  auto run = [&] {
    Board::Milliseconds t = 0;
    Board noisy(settings, [&t] { return t; });
    std::vector<int> trace;
    bool alarmed = false;
    for (; t <= 120000; t += 100) {
      noisy.Advance();
      trace.push_back(noisy.LevelLf() * 1000 + noisy.LevelHf());
      alarmed = alarmed || (noisy.Outputs() & iobit::Alarm);
      EXPECT_LE(noisy.LevelLf(), 127);
    }
    EXPECT_TRUE(alarmed);
    EXPECT_FALSE(noisy.EventLog().empty());
    return trace;
  };
  EXPECT_EQ(run(), run());
}

TEST_F(BoardTest, ConfigurationWriteReadStoreAndItsRefusals) {
  LogIn();
  // The factory record read with 'S'; 659 and 859 at 39 and 41 equal the thresholds for 44 kOhm
  // checked below.
  const Bytes factory = Ask('S');
  ASSERT_EQ(factory.size(), ConfigSize + 1);
  EXPECT_EQ(factory[1], 75);
  EXPECT_EQ(factory[1 + 31], 2);
  EXPECT_EQ(factory[1 + 32], 0x42);
  EXPECT_EQ(GetI16(&factory[1 + 39]), 659);
  EXPECT_EQ(GetI16(&factory[1 + 41]), 859);
  EXPECT_EQ(ConfigPassword(board.WorkingConfig()), "480917");

  std::vector<ConfigBytes> persisted;
  bool flashWorks = true;
  // The persister stands for the board's flash and fails on demand with an error text.
  board.SetConfigPersister([&](const ConfigBytes& config, std::string& error) {
    if (!flashWorks) {
      error = "disk full";
      return false;
    }
    persisted.push_back(config);
    return true;
  });

  ConfigBytes edited = board.WorkingConfig();
  edited[configfield::LevelHf] = 99;
  SetConfigPassword(edited, "1234");
  Bytes write{'R'};
  write.insert(write.end(), edited.begin(), edited.end());
  // 'R' changes only the working record: reading it back gives the same bytes under 'S', while the
  // stored one is untouched.
  EXPECT_EQ(board.Handle(write), (Bytes{'R'}));
  Bytes expectedRead = write;
  expectedRead[0] = 'S';
  EXPECT_EQ(Ask('S'), expectedRead);
  EXPECT_NE(board.StoredConfig(), edited);
  // A login checks the stored password, not the one only written.
  board.OnNewConnection();
  EXPECT_EQ(board.Handle(LoginBody("1234")), (Bytes{'#', 0}));
  LogIn();

  flashWorks = false;
  // A failed store gets no reply and leaves the stored record; the persister kept nothing.
  EXPECT_TRUE(Ask('U').empty());  // a failed store must not read as done
  EXPECT_NE(board.StoredConfig(), edited);
  flashWorks = true;
  EXPECT_EQ(Ask('U'), (Bytes{'U'}));
  ASSERT_EQ(persisted.size(), 1u);
  EXPECT_EQ(persisted[0], edited);
  EXPECT_EQ(board.StoredConfig(), edited);

  // Refusals leave the working record as it was.
  Bytes shortWrite(write.begin(), write.end() - 1);
  // One byte short, and a record whose bytes 43..53 hold no zero: both refused without reply and
  // without change.
  Bytes unterminated = write;
  std::fill(unterminated.begin() + 1 + 43, unterminated.begin() + 1 + 54, 'x');
  for (const Bytes& bad : {shortWrite, unterminated}) {
    EXPECT_TRUE(board.Handle(bad).empty());
    EXPECT_EQ(board.WorkingConfig(), edited);
  }
  // The new password is the one the next login needs.
  board.OnNewConnection();
  // After the store the new password is the one that logs in.
  EXPECT_EQ(board.Handle(LoginBody("480917")), (Bytes{'#', 0}));
  EXPECT_EQ(board.Handle(LoginBody("1234")), (Bytes{'#', 1}));
}

TEST(BoardConfigTest, TerminationThresholdsMatchThePcArithmetic) {
  const struct {
    int kiloOhm;
    std::int16_t min, max;
  } cases[] = {{33, 798, 1012}, {44, 659, 859}, {50, 602, 793}, {68, 478, 645}};
  for (const auto& c : cases) {
    const TerminationThresholds t = ThresholdsForTermination(c.kiloOhm);
    EXPECT_EQ(t.Min, c.min) << c.kiloOhm;
    EXPECT_EQ(t.Max, c.max) << c.kiloOhm;
  }
}

TEST(ConfigStoreTest, SavesAtomicallyAndRefusesForeignFiles) {
  const testsupport::TScratchDir scratch("qr5sim-config");
  const std::filesystem::path dir = scratch.Path();
  const std::string path = (dir / "board.cfg").string();
  std::string error;

  // A missing file loads as Found false, not as an error.
  auto missing = LoadConfigFile(path, error);
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->Found);

  ConfigBytes config = FactoryConfig();
  config[0] = 12;
  ASSERT_TRUE(SaveConfigFile(path, config, error)) << error;
  auto loaded = LoadConfigFile(path, error);
  ASSERT_TRUE(loaded && loaded->Found);
  EXPECT_EQ(loaded->Config, config);
  // The save goes through a .tmp file that must be gone afterwards.
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

  // A 71-byte file is refused and the error names the 70 bytes expected.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(71, 'x');
  EXPECT_FALSE(LoadConfigFile(path, error));
  EXPECT_NE(error.find("70 bytes"), std::string::npos);

  // Saving into a directory that does not exist fails.
  EXPECT_FALSE(SaveConfigFile((dir / "no-such-dir" / "board.cfg").string(), config, error));
}

TEST_F(BoardTest, ClockKeepsRunningFromTheValueSet) {
  LogIn();
  EXPECT_EQ(GetU32(&Ask('J')[1]), 1000000u);
  now += 1999;
  // 1999 ms add one whole second; the rest is not rounded up.
  EXPECT_EQ(GetU32(&Ask('J')[1]), 1000001u);
  // Sets the clock to 10000, the bytes 10 27 00 00 lowest first.
  EXPECT_EQ(board.Handle(Bytes{'D', 0x10, 0x27, 0, 0}), (Bytes{'D'}));  // 10000
  EXPECT_EQ(GetU32(&Ask('J')[1]), 10000u);
  now += 2500;
  // 2500 ms after the set give two whole seconds more.
  EXPECT_EQ(GetU32(&Ask('J')[1]), 10002u);
  // A 'D' one byte short is refused and the clock is left as it was.
  EXPECT_TRUE(board.Handle(Bytes{'D', 1, 2, 3}).empty());
  EXPECT_EQ(GetU32(&Ask('J')[1]), 10002u);
}

TEST_F(BoardTest, EventReadsReturnWhatExistsAndClearEmptiesTheLog) {
  LogIn();
  board.AddEvents(20);
  board.AddEvents(5);
  ASSERT_EQ(board.EventLog().size(), 25u);
  std::uint64_t previous = 0;
  for (const EventRecord& r : board.EventLog()) {
    // Record time in milliseconds: seconds from bytes 2..5 times 1000 plus milliseconds from 0..1;
    // records must not go backwards or past the start time.
    const std::uint64_t t = static_cast<std::uint64_t>(GetU32(&r[2])) * 1000 + GetU16(&r[0]);
    EXPECT_LT(GetU16(&r[0]), 1000);
    EXPECT_GE(t, previous);
    EXPECT_LE(t, 1000000ull * 1000);
    previous = t;
  }
  const struct {
    std::uint16_t first;
    std::uint8_t count;
    std::size_t records;
  } cases[] = {{0, 15, 15}, {15, 15, 10}, {24, 1, 1}, {25, 15, 0}, {60000, 3, 0}, {0, 200, 16}};
  // Reads give what exists from first: 15 asked from 15 of 25 gives 10, from 25 or 60000 none, and
  // 200 asked from 0 gives 16, so one read is capped at 16 records of 14 bytes.
  for (const auto& c : cases) {
    const Bytes reply = board.Handle(U16Payload('E', c.first, c.count));
    ASSERT_EQ(reply.size(), 1 + c.records * EventSize) << c.first << "+" << int(c.count);
    for (std::size_t i = 0; i < c.records; ++i)
      EXPECT_TRUE(std::equal(reply.begin() + 1 + 14 * i, reply.begin() + 15 + 14 * i,
                             board.EventLog()[c.first + i].begin()));
  }
  // A read missing its count byte is refused; 'G' clears the log, so the status count drops to 0.
  EXPECT_TRUE(board.Handle(Bytes{'E', 0, 0}).empty());
  EXPECT_EQ(Ask('G'), (Bytes{'G'}));
  EXPECT_EQ(GetU16(&StatusReply()[1]), 0);
}

TEST_F(BoardTest, AcquisitionStartsAtOnceCompletesAfterItsTimeAndThenReads) {
  LogIn();
  // 937 samples (A9 03), no trigger (FF), mark at 500 (F4 01).
  const Bytes start{'P', 0xA9, 0x03, 0xFF, 0x00, 0x00, 0xF4, 0x01};  // 937 samples, no trigger, M = 500
  // Bits 6 and 7 of status byte 35: 0x40 while running, 0xC0 once complete.
  EXPECT_EQ(StatusReply()[35] & 0xC0, 0);
  // A sample read before any acquisition is refused with the bare echo.
  EXPECT_EQ(board.Handle(U16Payload('Q', 0, 8)), (Bytes{'Q'}));
  ASSERT_EQ(board.Handle(start), (Bytes{'P'}));
  EXPECT_EQ(StatusReply()[35] & 0xC0, 0x40);
  EXPECT_EQ(board.Handle(U16Payload('Q', 0, 8)), (Bytes{'Q'}));  // not complete yet
  // One sample takes 8 ms, so 937 samples complete at 7496 ms and not one millisecond before.
  now += 937 * 8 - 1;
  EXPECT_EQ(StatusReply()[35] & 0xC0, 0x40);
  now += 1;
  EXPECT_EQ(StatusReply()[35] & 0xC0, 0xC0);

  // Each sample is 16 bytes and starts with its own index, so 928..935 come back in order.
  const Bytes block = board.Handle(U16Payload('Q', 928, 8));
  ASSERT_EQ(block.size(), 1 + 8 * SampleSize);
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(GetU16(&block[1 + 16 * i]), 928 + i);
  EXPECT_EQ(board.Handle(U16Payload('Q', 936, 1)).size(), 1 + SampleSize);
  // Asking past sample 936 is refused rather than cut short; so is a count of 15 where 8 is
  // served.
  EXPECT_EQ(board.Handle(U16Payload('Q', 936, 2)), (Bytes{'Q'}));
  EXPECT_EQ(board.Handle(U16Payload('Q', 0, 15)), (Bytes{'Q'}));

  // The disturbance sits on the mark.
  const Bytes atMark = board.Handle(U16Payload('Q', 500, 1));
  const Bytes far = board.Handle(U16Payload('Q', 100, 1));
  // The value at bytes 3..4 at the mark exceeds the one at sample 100 by more than 80.
  EXPECT_GT(GetI16(&atMark[3]), GetI16(&far[3]) + 4 * 20);

  // Any new start clears both bits, so that the last run's "complete" is never
  // taken for the new one's; a start the board takes sets bit 6 again.
  for (const Bytes& bad : {Bytes{'P', 0, 0, 0xFF, 0, 0, 0, 0}, Bytes{'P', 1, 0, 3, 0, 0, 0, 0},
                           Bytes{'P', 1, 0, 1, 16, 0, 0, 0}, Bytes{'P', 1, 0, 1}}) {
    // Each round first completes a good run, then a bad start must clear both bits and leave
    // nothing to read.
    now += 937 * 8;
    ASSERT_EQ(board.Handle(start), (Bytes{'P'}));
    now += 937 * 8;
    ASSERT_EQ(StatusReply()[35] & 0xC0, 0xC0);
    EXPECT_TRUE(board.Handle(bad).empty());
    EXPECT_EQ(StatusReply()[35] & 0xC0, 0);
    EXPECT_EQ(board.Handle(U16Payload('Q', 0, 1)), (Bytes{'Q'}));
  }
  ASSERT_EQ(board.Handle(start), (Bytes{'P'}));
  EXPECT_EQ(StatusReply()[35] & 0xC0, 0x40);
}

namespace {
Bytes ApplicationImage() {
  Bytes image(ApplicationImageSize);
  // Bytes 0..15 are the header: three words, then the sum of every byte, taken while the sum field
  // is still zero.
  for (std::size_t i = 16; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7);
  PutU32(&image[0], 777777);
  PutU32(&image[4], 0x03000102);
  PutU32(&image[8], 0x06000001);
  std::uint32_t sum = 0;
  for (std::uint8_t b : image) sum += b;
  PutU32(&image[12], sum);
  return image;
}

// Each block is 'A', its 16-bit index and size bytes, the last one padded with zeros.
std::vector<Bytes> Blocks(const Bytes& image, std::size_t size) {
  std::vector<Bytes> blocks;
  for (std::size_t at = 0; at < image.size(); at += size) {
    Bytes block{'A'};
    AppendU16(block, static_cast<std::uint16_t>(blocks.size()));
    for (std::size_t i = 0; i < size; ++i) block.push_back(at + i < image.size() ? image[at + i] : 0);
    blocks.push_back(block);
  }
  return blocks;
}
}  // namespace

TEST_F(BoardTest, ApplicationTransferKeepsTheImageAndReportsItsVersionBlock) {
  LogIn();
  board.AddEvents(4);
  const Bytes image = ApplicationImage();
  const auto blocks = Blocks(image, 190);
  // ApplicationImageSize split into 190-byte blocks gives 285.
  ASSERT_EQ(blocks.size(), 285u);
  ASSERT_EQ(board.Handle(U16Payload('C', 285, 190)), (Bytes{'C'}));
  for (const Bytes& block : blocks) ASSERT_EQ(board.Handle(block), (Bytes{'A'}));
  // 'B' ends an application transfer and is answered only when all blocks are in and the sum
  // matches.
  ASSERT_EQ(Ask('B'), (Bytes{'B'}));

  const FinishedTransfer& done = board.LastFinishedTransfer();
  EXPECT_EQ(done.Kind, TransferKind::Application);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), done.Blocks.Data.begin()));
  const Bytes versions = Ask('V');
  // 'V' then returns the leading bytes of the image.
  EXPECT_TRUE(std::equal(versions.begin() + 1, versions.end(), image.begin()));
  // A finished application transfer also empties the event log and closes the transfer.
  EXPECT_TRUE(board.EventLog().empty());
  EXPECT_FALSE(board.OpenTransfer());
}

TEST_F(BoardTest, BadBlocksAndIncompleteTransfersGetNoReply) {
  LogIn();
  Bytes image = ApplicationImage();
  image[100] ^= 1;  // checksum no longer matches
  const auto blocks = Blocks(image, 190);
  EXPECT_TRUE(board.Handle(blocks[0]).empty());  // no transfer begun
  // Begins with 0 blocks, or a block size of 0 or 230, are refused.
  for (const Bytes& bad : {U16Payload('C', 0, 190), U16Payload('C', 10, 0), U16Payload('C', 10, 230)})
    EXPECT_TRUE(board.Handle(bad).empty());
  ASSERT_EQ(board.Handle(U16Payload('C', 285, 190)), (Bytes{'C'}));
  // Index 285 is one past the last block.
  Bytes beyond = blocks[0];
  beyond[1] = 0x1D;  // index 285
  beyond[2] = 0x01;
  const Bytes shortBlock(blocks[1].begin(), blocks[1].end() - 1);
  EXPECT_TRUE(board.Handle(beyond).empty());
  EXPECT_TRUE(board.Handle(shortBlock).empty());
  for (std::size_t i = 0; i + 1 < blocks.size(); ++i) ASSERT_EQ(board.Handle(blocks[i]), (Bytes{'A'}));
  // With the last block missing the end is refused and the note counts it.
  EXPECT_TRUE(Ask('B').empty());
  EXPECT_NE(board.LastNote().find("missing blocks: 1"), std::string::npos);
  // Now complete, but the flipped byte breaks the sum.
  ASSERT_EQ(board.Handle(blocks.back()), (Bytes{'A'}));
  EXPECT_TRUE(Ask('B').empty());
  EXPECT_EQ(board.LastNote(), "image checksum mismatch");
  EXPECT_EQ(board.LastFinishedTransfer().Kind, TransferKind::None);

  // A firmware image has no checksum the board can see: complete is enough.
  // A new begin drops what was received before.
  ASSERT_EQ(board.Handle(U16Payload('C', 2, 128)), (Bytes{'C'}));
  // This new begin replaces the open transfer, which starts again from zero received blocks.
  ASSERT_TRUE(board.OpenTransfer());
  EXPECT_EQ(board.OpenTransfer()->ReceivedCount(), 0u);
  // 200 bytes in 128-byte blocks give two, the second padded, 256 bytes kept.
  const auto firmware = Blocks(Bytes(200, 0x5A), 128);
  ASSERT_EQ(board.Handle(firmware[1]), (Bytes{'A'}));
  // Blocks may arrive in any order; 'X' is answered only once both are in.
  EXPECT_TRUE(Ask('X').empty());
  ASSERT_EQ(board.Handle(firmware[0]), (Bytes{'A'}));
  EXPECT_EQ(Ask('X'), (Bytes{'X'}));
  EXPECT_EQ(board.LastFinishedTransfer().Kind, TransferKind::Firmware);
  EXPECT_EQ(board.LastFinishedTransfer().Blocks.Data.size(), 256u);
}

TEST_F(BoardTest, DebugDumpRamTestAndTerminal) {
  LogIn();
  // Group 1 with 0 after it dumps memory: address 0x1000 and length 10, both lowest byte first.
  Bytes dump{'%', 1, 0, 0x00, 0x10, 0, 0, 10, 0};  // 10 bytes at 0x1000: the status record
  const Bytes reply = board.Handle(dump);
  // The reply repeats the eight parameter bytes, then the ten data bytes, so data starts at index
  // 9.
  ASSERT_EQ(reply.size(), 1 + 8 + 10u);
  EXPECT_TRUE(std::equal(dump.begin() + 1, dump.end(), reply.begin() + 1));
  EXPECT_EQ(reply[9], 20);  // device code
  EXPECT_EQ(board.Handle(dump), reply);
  // A length of 224 is refused with the bare echo.
  dump[7] = 224;
  EXPECT_EQ(board.Handle(dump), (Bytes{'%'}));

  const struct {
    RamFault fault;
    std::int32_t result;
  } cases[] = {{std::nullopt, 0}, {-1, -1}, {0x20100, 0x20100}, {0x90000, 0}};
  // The RAM test reports the fault address when it lies inside the range tested, 0 with no fault
  // or one outside such as 0x90000, and -1 comes back as -1.
  for (const auto& c : cases) {
    board.SetRamFault(c.fault);
    const Bytes test = board.Handle(Bytes{'%', 1, 2, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00});  // 64 KiB at 0x20000
    ASSERT_EQ(test.size(), 9u);
    EXPECT_EQ(GetI32(&test[3]), c.result);
  }

  Steering steering(board, nullptr);
  board.SetTerminalInterpreter([&](const std::string& line) { return Steering::ForTerminal(steering.Execute(line)); });
  auto terminal = [&](const std::string& text) {
    // The terminal frame is group 5, a length, the text and a zero; the answer has the same shape,
    // so its size is the length plus 4.
    Bytes body{'%', 5, static_cast<std::uint8_t>(text.size())};
    body.insert(body.end(), text.begin(), text.end());
    body.push_back(0);
    const Bytes answer = board.Handle(body);
    EXPECT_GE(answer.size(), 4u);
    EXPECT_EQ(answer[1], 5);
    EXPECT_EQ(answer.size(), answer[2] + 4u);
    EXPECT_EQ(answer.back(), 0);
    return std::string(answer.begin() + 3, answer.end() - 1);
  };
  EXPECT_EQ(terminal("set in 0x05"), "OK");
  EXPECT_EQ(board.Inputs(), 0x05);
  EXPECT_EQ(terminal("status").rfind("login=yes in=0x05 ", 0), 0u);
  EXPECT_NE(terminal("help").find("addevents"), std::string::npos);
  EXPECT_EQ(terminal("bogus").rfind("ERROR: ", 0), 0u);
  // A command that ends the steering is refused over the terminal.
  EXPECT_EQ(terminal("quit"), "ERROR: quit is not available here");
  // An unknown group gets the bare echo.
  EXPECT_EQ(board.Handle(Bytes{'%', 9}), (Bytes{'%'}));
}

TEST_F(BoardTest, SessionAnswersRetriesFromItsCacheWithoutExecutingAgain) {
  BoardSession session(board);
  ASSERT_EQ(session.Answer(1, LoginBody("480917")).Reply, (Bytes{'#', 1}));
  const Bytes setClock{'D', 0x10, 0x27, 0, 0};
  // The cache is keyed on sequence number and body together; the first sighting executes.
  EXPECT_FALSE(session.Answer(2, setClock).FromCache);
  now += 5000;
  const SessionAnswer retry = session.Answer(2, setClock);
  EXPECT_TRUE(retry.FromCache);
  EXPECT_EQ(retry.Reply, (Bytes{'D'}));
  EXPECT_EQ(board.ExecutedCount('D'), 1u);
  // The clock was set at now 0 and 5 s have passed, so it was set only once.
  EXPECT_EQ(board.DeviceSeconds(), 10005u);  // not set a second time

  // Across a new connection too; but any other sequence or body is executed.
  board.OnNewConnection();
  // The cache survives a new connection; a new sequence number or a different body executes.
  EXPECT_TRUE(session.Answer(2, setClock).FromCache);
  EXPECT_FALSE(session.Answer(3, setClock).FromCache);
  EXPECT_FALSE(session.Answer(3, Bytes{'D', 0x11, 0x27, 0, 0}).FromCache);
  EXPECT_EQ(board.ExecutedCount('D'), 3u);

  // A repeated login is always executed, so it restores the login a new connection dropped.
  board.OnNewConnection();
  // A login with a repeated sequence number is executed anyway, so the board is logged in again
  // after each new connection.
  EXPECT_EQ(session.Answer(4, LoginBody("480917")).Reply, (Bytes{'#', 1}));
  board.OnNewConnection();
  EXPECT_EQ(session.Answer(4, LoginBody("480917")).Reply, (Bytes{'#', 1}));
  EXPECT_TRUE(board.LoggedIn());
  // Silence is remembered as well.
  const SessionAnswer silent = session.Answer(5, Bytes{'E', 0});
  // A short read gets no reply, and that empty reply is cached too.
  EXPECT_TRUE(silent.Reply.empty());
  EXPECT_TRUE(session.Answer(5, Bytes{'E', 0}).FromCache);
  EXPECT_EQ(board.ExecutedCount('E'), 1u);
}

TEST(BoardEventsTest, UnorderedLogIsShuffledWithSharedSecondsAndHolds65535Records) {
  Board::Milliseconds now = 0;
  BoardSettings settings;
  settings.IntrusionEverySeconds = 0;
  settings.DeviceTimeAtStart = 500000000;
  settings.EventsUnordered = true;
  Board board(settings, [&now] { return now; });
  // 65535 records, the most the 16-bit count in the status holds.
  board.AddEvents(65535);
  ASSERT_EQ(board.EventLog().size(), 65535u);

  std::vector<std::uint64_t> times;
  for (const EventRecord& r : board.EventLog()) {
    ASSERT_LT(GetU16(&r[0]), 1000);
    times.push_back(static_cast<std::uint64_t>(GetU32(&r[2])) * 1000 + GetU16(&r[0]));
  }
  // Sorted, more than 1000 neighbours share a second, and none lies after the start time.
  EXPECT_FALSE(std::is_sorted(times.begin(), times.end()));
  std::sort(times.begin(), times.end());
  std::size_t sharedSeconds = 0;
  for (std::size_t i = 1; i < times.size(); ++i) sharedSeconds += times[i] / 1000 == times[i - 1] / 1000;
  EXPECT_GT(sharedSeconds, 1000u);
  EXPECT_LE(times.back(), 500000000ull * 1000);

  // Full: a new event pushes out the oldest record.
  const EventRecord oldest = board.EventLog().front();
  const EventRecord second = board.EventLog()[1];
  // Tamper adds an event to the full log: the oldest is dropped and the new last one has the
  // tamper bit in byte 8.
  board.SetInputs(iobit::Tamper);
  ASSERT_EQ(board.EventLog().size(), 65535u);
  EXPECT_EQ(board.EventLog().front(), second);
  EXPECT_EQ(board.EventLog().back()[8] & iobit::Tamper, iobit::Tamper);
  EXPECT_NE(board.EventLog().front(), oldest);
  EXPECT_EQ(GetU16(&board.Status()[1]), 65535);
}

TEST_F(BoardTest, FirmwareUpdateRestartsWithTheNewVersionLoggedOutAndTheStoredConfiguration) {
  const struct {
    std::optional<std::uint32_t> option;
    std::uint32_t expected;
  } cases[] = {{std::nullopt, 0x05060708}, {0x09000001, 0x09000001}};
  for (const auto& c : cases) {
    BoardSettings settings = Settings();
    settings.NextFirmwareVersion = c.option;
    Board updated(settings, [this] { return now; });
    ASSERT_EQ(updated.Handle(LoginBody("480917")), (Bytes{'#', 1}));
    Bytes write{'R'};
    ConfigBytes config = updated.WorkingConfig();
    config[configfield::LevelLf] = 9;
    write.insert(write.end(), config.begin(), config.end());
    // The working record is changed but never stored with 'U'.
    ASSERT_EQ(updated.Handle(write), (Bytes{'R'}));  // written, never stored

    // 300 bytes in three 128-byte blocks; the first word names the new version.
    Bytes image(300, 0x11);
    PutU32(&image[0], 0x05060708);
    ASSERT_EQ(updated.Handle(U16Payload('C', 3, 128)), (Bytes{'C'}));
    for (const Bytes& block : Blocks(image, 128)) ASSERT_EQ(updated.Handle(block), (Bytes{'A'}));
    EXPECT_FALSE(updated.RestartRequested());
    ASSERT_EQ(updated.Handle(Bytes{'X'}), (Bytes{'X'}));
    EXPECT_TRUE(updated.RestartRequested());
    // 'X' only requests a restart; until then the old version is reported.
    EXPECT_EQ(updated.FirmwareVersion(), 0x01020304u);  // until the restart

    updated.Restart();
    EXPECT_FALSE(updated.RestartRequested());
    EXPECT_FALSE(updated.LoggedIn());
    // Restart clears the request and the login, takes the version from the setting or, when unset,
    // from the image's first word, and brings back the stored record with its factory 75.
    EXPECT_EQ(updated.FirmwareVersion(), c.expected);
    const Bytes version = updated.Handle(Bytes{'"'});
    ASSERT_EQ(version.size(), 5u);
    EXPECT_EQ(GetU32(&version[1]), c.expected);
    EXPECT_EQ(updated.WorkingConfig(), updated.StoredConfig());
    EXPECT_EQ(updated.WorkingConfig()[configfield::LevelLf], 75);
  }
}

TEST_F(BoardTest, FinishedTransferRetriedAfterReconnectAndLoginIsAnsweredFromTheCache) {
  const Bytes application = ApplicationImage();
  const Bytes firmware(256, 0x42);
  const struct {
    char end;
    const Bytes& image;
    std::size_t blockSize;
  } cases[] = {{'B', application, 190}, {'X', firmware, 128}};
  for (const auto& c : cases) {
    BoardSession session(board);
    std::uint8_t seq = 10;
    ASSERT_EQ(session.Answer(seq++, LoginBody("480917")).Reply, (Bytes{'#', 1}));
    const auto blocks = Blocks(c.image, c.blockSize);
    ASSERT_EQ(session.Answer(seq++, U16Payload('C', static_cast<std::uint16_t>(blocks.size()),
                                               static_cast<std::uint8_t>(c.blockSize))).Reply,
              (Bytes{'C'}));
    for (const Bytes& block : blocks) ASSERT_EQ(session.Answer(seq++, block).Reply, (Bytes{'A'}));
    const std::uint8_t endSeq = seq++;
    const Bytes end{static_cast<std::uint8_t>(c.end)};
    // The end reply is taken as lost.
    ASSERT_EQ(session.Answer(endSeq, end).Reply, end);  // this reply is lost on the way
    const std::uint32_t executed = board.ExecutedCount(end[0]);

    // A firmware end requests a restart, done before the reconnect.
    if (board.RestartRequested()) board.Restart();
    board.OnNewConnection();
    // After the reconnect status is refused until the login comes again.
    EXPECT_EQ(session.Answer(seq++, Bytes{'@'}).Reply, (Bytes{'@'}));  // refused: not logged in
    ASSERT_EQ(session.Answer(seq++, LoginBody("480917")).Reply, (Bytes{'#', 1}));  // the library's replay
    // Retrying the end with its old sequence number is answered from the cache: not run again and
    // no second restart request.
    const SessionAnswer retry = session.Answer(endSeq, end);
    EXPECT_TRUE(retry.FromCache) << c.end;
    EXPECT_EQ(retry.Reply, end) << c.end;
    EXPECT_EQ(board.ExecutedCount(end[0]), executed) << c.end;
    EXPECT_FALSE(board.RestartRequested());
  }
}

TEST(TransferStoreTest, KeepsEachTransferUnderTheNextFreeNumber) {
  const testsupport::TScratchDir scratch("qr5sim-transfers");
  const std::filesystem::path dir = scratch / "transfers";
  std::string error;
  ASSERT_TRUE(PrepareTransferDir(dir.string(), error)) << error;
  std::ofstream(dir / "application-7.bin") << "old";
  std::ofstream(dir / "application-x.bin") << "other";

  FinishedTransfer finished;
  finished.Kind = TransferKind::Application;
  finished.Blocks.Data = Bytes{1, 2, 3, 0, 0};
  // The next number follows the highest one found, 7; the name without a number is ignored.
  EXPECT_EQ(SaveFinishedTransfer(dir.string(), finished, error), (dir / "application-8.bin").string()) << error;
  finished.Kind = TransferKind::Firmware;
  // Numbers are counted per kind, so the first firmware file is 1.
  EXPECT_EQ(SaveFinishedTransfer(dir.string(), finished, error), (dir / "firmware-1.bin").string()) << error;
  std::ifstream in(dir / "firmware-1.bin", std::ios::binary);
  EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), finished.Blocks.Data);
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) files += entry.is_regular_file();
  // Two old files and two saved ones, with no temporary file left.
  EXPECT_EQ(files, 4u);  // no temporary file left

  std::ofstream(dir / "plain") << "x";
  // A path that is a plain file cannot be the directory, and the error names it.
  EXPECT_FALSE(PrepareTransferDir((dir / "plain").string(), error));
  EXPECT_NE(error.find("plain"), std::string::npos);
}
