/*
 * Pins the byte layouts of the device records: the little-endian devbytes helpers, the 71-byte
 * configuration with its factory defaults, text fields and option bits, the status record and how
 * I/O words and signals become line levels, and the version and event records. Tests fill records
 * with 0xAA or each byte's own index, so a field read or written at a wrong offset shows.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "link/DeviceData.h"

namespace {

TDeviceStatus StatusWithSignals(std::int16_t lf, std::int16_t hf) {
  TDeviceStatus status;
  devbytes::PutI16(&status.Bytes[13], lf);
  devbytes::PutI16(&status.Bytes[15], hf);
  return status;
}

}  // namespace

// -2 must come out FE FF, and -3 written as 32 bits reads back 0xFFFD from its low half.
TEST(DeviceData, LittleEndianHelpersOnAnyHost) {
  std::uint8_t bytes[4];
  devbytes::PutU32(bytes, 0x11223344);
  EXPECT_EQ(bytes[0], 0x44);
  EXPECT_EQ(bytes[3], 0x11);
  EXPECT_EQ(devbytes::GetU32(bytes), 0x11223344u);
  devbytes::PutI16(bytes, -2);
  EXPECT_EQ(bytes[0], 0xFE);
  EXPECT_EQ(bytes[1], 0xFF);
  EXPECT_EQ(devbytes::GetI16(bytes), -2);
  devbytes::PutI32(bytes, -3);
  EXPECT_EQ(devbytes::GetI32(bytes), -3);
  EXPECT_EQ(devbytes::GetU16(bytes), 0xFFFD);
}

// The defaults use 44, so its 659 and 859 reappear at bytes 39 to 42 of the factory image below.
TEST(DeviceData, TerminationThresholdsMatchTheBoard) {
  struct {
    int KiloOhm;
    std::int16_t Min, Max;
  } const cases[] = {{33, 798, 1012}, {44, 659, 859}, {50, 602, 793}, {68, 478, 645}};
  for (const auto& c : cases) {
    TDeviceConfig config;
    SetTermination(config, c.KiloOhm);
    EXPECT_EQ(config.Termination(), c.KiloOhm);
    EXPECT_EQ(config.TerminationMin(), c.Min) << c.KiloOhm;
    EXPECT_EQ(config.TerminationMax(), c.Max) << c.KiloOhm;
  }
}

// After the 0xAA fill, any byte not set here must come out zero, which shows all 71 bytes are
// written.
TEST(DeviceData, DefaultsAreTheFactoryImage) {
  std::array<std::uint8_t, 71> expected{};
  expected[0] = 75;
  expected[1] = 75;
  expected[17] = 0xF0;  // 4080
  expected[18] = 0x0F;
  expected[22] = 8;
  expected[27] = 0x60;  // 21600
  expected[28] = 0x54;
  expected[31] = 2;
  expected[32] = 0x42;
  expected[33] = 0x02;
  expected[36] = 12;
  expected[37] = 44;
  expected[39] = 0x93;  // 659
  expected[40] = 0x02;
  expected[41] = 0x5B;  // 859
  expected[42] = 0x03;
  const char password[] = "480917";
  for (std::size_t i = 0; i < 6; ++i) expected[43 + i] = static_cast<std::uint8_t>(password[i]);

  TDeviceConfig config;
  config.Bytes.fill(0xAA);
  SetConfigDefaults(config);
  EXPECT_EQ(config.Bytes, expected);
  EXPECT_EQ(config.Password(), "480917");
  EXPECT_EQ(config.PhoneNumber(), "");
  EXPECT_TRUE(config.Option(TDeviceConfig::CanAnswer));
  EXPECT_TRUE(config.Option(TDeviceConfig::ArmTimerEnabled));
  EXPECT_FALSE(config.Option(TDeviceConfig::CanCall));
  EXPECT_EQ(config.ArmTimerEnd(), 21600u);
}

// The phone number holds 14 characters from byte 2 with its zero at 16, and a shorter one
// zero-fills the rest, hence byte 5 is zero after "12"; the password works alike, 10 characters
// from byte 43 with its zero at 53.
TEST(DeviceData, TextFieldsAreCutAndZeroFilled) {
  TDeviceConfig config;
  config.Bytes.fill(0xAA);
  config.SetPhoneNumber("0123456789ABCDEF");
  EXPECT_EQ(config.PhoneNumber(), "0123456789ABCD");
  EXPECT_EQ(config.Bytes[16], 0);
  EXPECT_EQ(config.Bytes[17], 0xAA);  // the next field is untouched
  config.SetPhoneNumber("12");
  EXPECT_EQ(config.PhoneNumber(), "12");
  EXPECT_EQ(config.Bytes[5], 0);

  config.SetPassword("abcdefghijklmnop");
  EXPECT_EQ(config.Password(), "abcdefghij");
  EXPECT_EQ(config.Bytes[53], 0);
  EXPECT_EQ(config.Bytes[54], 0xAA);
  config.SetPassword("xy");
  EXPECT_EQ(config.Password(), "xy");
}

// From the defaults' 0x42, setting SimArm and clearing CanAnswer gives 0x44, so they are bits 0x04
// and 0x02; in the second byte AtmWind adds 0x10 to the default 0x02 and a cleared AtmRain leaves
// nothing.
TEST(DeviceData, OptionBitsSetAndClearAlone) {
  TDeviceConfig config;
  SetConfigDefaults(config);
  config.SetOption(TDeviceConfig::SimArm, true);
  config.SetOption(TDeviceConfig::CanAnswer, false);
  EXPECT_EQ(config.Options(), 0x44);
  config.SetOption2(TDeviceConfig::AtmRain, true);
  config.SetOption2(TDeviceConfig::AtmWind, true);
  config.SetOption2(TDeviceConfig::AtmRain, false);
  EXPECT_EQ(config.Options2(), 0x12);  // bit 1 passed through
}

// The cases fit Lf as bits 4 to 7 and Hf as bits 8 to 11 of the first word, times 8: 0xA50 holds 5
// and 0xA, giving 40 and 80; the low four bits and the bits above 11 play no part.
TEST(DeviceData, LevelsFromIoWords) {
  const std::pair<std::uint32_t, TLineLevels> cases[] = {
      {0xA50, {40, 80}}, {0, {0, 0}}, {0xFFFFFFFF, {120, 120}}, {0x0F, {0, 0}}, {0xF000, {0, 0}}};
  for (const auto& [w0, levels] : cases) {
    TLineLevels got = LevelsFromIoWords(TIoWords{w0, 0});
    EXPECT_EQ(got.Lf, levels.Lf) << std::hex << w0;
    EXPECT_EQ(got.Hf, levels.Hf) << std::hex << w0;
  }
}

// The cases fit the magnitude of Lf over 4 and of Hf over 8, cut toward zero and kept to the low
// byte: 2000 gives 500, whose low byte is 244, -7 gives 1, and -32768 gives 8192 or 4096, whose
// low byte is 0.
TEST(DeviceData, LevelsFromStatusTruncateTowardZeroThenKeepLowByte) {
  struct {
    std::int16_t Lf, Hf;
    std::uint8_t LevelLf, LevelHf;
  } const cases[] = {
      {-7, -9, 1, 1}, {2000, 0, 244, 0}, {3, 7, 0, 0}, {4, 8, 1, 1}, {-32768, -32768, 0, 0}, {1023, 2047, 255, 255},
  };
  for (const auto& c : cases) {
    TLineLevels got = LevelsFromStatus(StatusWithSignals(c.Lf, c.Hf));
    EXPECT_EQ(got.Lf, c.LevelLf) << c.Lf;
    EXPECT_EQ(got.Hf, c.LevelHf) << c.Hf;
  }
}

// The second word goes low byte first into bytes 3 to 6 and the first into 7 to 10; the flags read
// from these bytes, and LowBattery is on while bit 4 of byte 5 (0x2A here) is clear.
TEST(DeviceData, IoWordsReplaceStatusBytesThreeToTen) {
  TDeviceStatus status;
  status.Bytes.fill(0xEE);
  ApplyIoWords(status, TIoWords{0x44332211, 0x3B2A0F09});
  EXPECT_EQ(status.Bytes[2], 0xEE);
  EXPECT_EQ(status.Inputs(), 0x09);
  EXPECT_EQ(status.Bytes[4], 0x0F);
  EXPECT_EQ(status.Outputs(), 0x2A);
  EXPECT_EQ(status.LevelWord(), 0x44332211u);
  EXPECT_EQ(status.Bytes[11], 0xEE);
  EXPECT_TRUE(status.Tamper());
  EXPECT_FALSE(status.Arm());
  EXPECT_FALSE(status.Atm());
  EXPECT_TRUE(status.InputReset());
  EXPECT_FALSE(status.Alarm());
  EXPECT_TRUE(status.Manomissione());
  EXPECT_TRUE(status.Prealarm());
  EXPECT_TRUE(status.LowBattery());  // bit 4 clear
  EXPECT_TRUE(status.Memory());
}

// Each byte holds its own index, so EventCount reading 0x0201 means bytes 1 and 2, low first, and
// the identity is bytes 50 to 56.
TEST(DeviceData, StatusFields) {
  TDeviceStatus status;
  for (std::size_t i = 0; i < TDeviceStatus::Size; ++i) status.Bytes[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(status.DeviceCode(), 0);
  EXPECT_EQ(status.EventCount(), 0x0201);
  EXPECT_EQ(status.Identity(), (TDeviceIdentity{50, 51, 52, 53, 54, 55, 56}));
  status.Bytes[35] = 0xC8;
  EXPECT_TRUE(status.CableTamper());
  EXPECT_TRUE(status.AcquisitionStarted());
  EXPECT_TRUE(status.AcquisitionComplete());
  status.Bytes[5] = 0x10;
  EXPECT_FALSE(status.LowBattery());
}

// Numbering bytes from 1 shows each field's offset; the event record fields sit where MakeEvent in
// the test support writes them.
TEST(DeviceData, VersionBlockAndEventRecordFields) {
  TVersionBlock block;
  for (std::size_t i = 0; i < TVersionBlock::Size; ++i) block.Bytes[i] = static_cast<std::uint8_t>(i + 1);
  EXPECT_EQ(block.DownloadDate(), 0x04030201u);
  EXPECT_EQ(block.ApplicationVersion(), 0x08070605u);
  EXPECT_EQ(block.CompilerVersion(), 0x0C0B0A09u);

  TEventRecord event;
  for (std::size_t i = 0; i < TEventRecord::Size; ++i) event.Bytes[i] = static_cast<std::uint8_t>(i + 1);
  EXPECT_EQ(event.Milliseconds(), 0x0201);
  EXPECT_EQ(event.Seconds(), 0x06050403u);
  EXPECT_EQ(event.Aux(), 0x0807);
  EXPECT_EQ(event.Inputs(), 9);
  EXPECT_EQ(event.Outputs(), 10);
  EXPECT_EQ(event.ExtIo(), 0x0E0D0C0Bu);
}

// Byte 70 is set so a record one byte short would not compare equal; a 70-byte stream fails to
// read and leaves the record untouched, and a stream in a bad state fails to write.
TEST(DeviceData, ConfigRecordIsExactly71BytesOnStreams) {
  TDeviceConfig config;
  SetConfigDefaults(config);
  config.Bytes[70] = 0x7E;
  std::stringstream stream;
  ASSERT_TRUE(WriteConfigRecord(config, stream));
  EXPECT_EQ(stream.str().size(), 71u);
  TDeviceConfig back;
  ASSERT_TRUE(ReadConfigRecord(back, stream));
  EXPECT_EQ(back.Bytes, config.Bytes);

  std::stringstream shortStream(std::string(70, 'x'));
  TDeviceConfig untouched;
  untouched.Bytes.fill(1);
  EXPECT_FALSE(ReadConfigRecord(untouched, shortStream));
  EXPECT_EQ(untouched.Bytes[0], 1);

  std::stringstream broken;
  broken.setstate(std::ios::badbit);
  EXPECT_FALSE(WriteConfigRecord(config, broken));
}
