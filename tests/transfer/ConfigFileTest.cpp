/*
 * Tests how a device configuration record is saved to and loaded from a file. The file is a
 * four-byte signature followed by the record. SampleConfig builds a record whose every byte
 * differs from the defaults. Spoilt damages one field of it and turns the result into file bytes
 * with ConfigFileBytes. The tests check the byte layout, the round trip, that trailing data is
 * ignored, and the message on each refusal: a fixed first line, then the reason. They also check
 * that a refused file leaves the working copy untouched, that the edges of each range pass, and
 * the saved file's permissions.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "TempFiles.h"
#include "transfer/ConfigFile.h"

namespace {

// Every byte other than the checked fields differs from the defaults, so a
// byte lost or moved shows.
TDeviceConfig SampleConfig() {
  TDeviceConfig config;
  // The cast wraps the sum modulo 256 (byte 0 is 0x80, byte 1 is 0x83), so the bytes form a
  // pattern that no default matches. The setters below then overwrite only their own fields with
  // values inside the ranges that ConfigRecordProblem accepts.
  for (std::size_t i = 0; i < TDeviceConfig::Size; ++i) config.Bytes[i] = static_cast<std::uint8_t>(0x80 + i * 3);
  config.SetPhoneNumber("0123456789");
  config.SetRings(3);
  config.SetArmTimerStart(3600);
  config.SetArmTimerEnd(86399);
  config.SetDedevureLevel(4);
  // 68 is the top of the accepted termination range: 69 is refused below and 33 passes.
  SetTermination(config, 68);
  config.SetPassword("abc");
  return config;
}

// Each bad case is the sample file with one change, so a refusal can only come from the field
// under test (the all-0xFF case aside).
std::string Spoilt(void (*spoil)(TDeviceConfig&)) {
  TDeviceConfig config = SampleConfig();
  spoil(config);
  return ConfigFileBytes(config);
}

}  // namespace

TEST(ConfigFile, ASavedFileIsSignatureAndRecordAndLoadsBack) {
  const std::string path = TempPath("saved.qbc");
  std::string error;
  ASSERT_TRUE(SaveConfigFile(path, SampleConfig(), error)) << error;
  const std::string bytes = ReadTempFile(path);
  // 4 signature bytes plus the record; record byte 70 sits at file offset 74, the last one.
  ASSERT_EQ(bytes.size(), 75u);
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x1A\x02\x62\x1A", 4));
  EXPECT_EQ(static_cast<std::uint8_t>(bytes[4 + 70]), SampleConfig().Bytes[70]);

  TDeviceConfig loaded;
  ASSERT_TRUE(LoadConfigFile(path, loaded, error)) << error;
  EXPECT_EQ(loaded.Bytes, SampleConfig().Bytes);
}

TEST(ConfigFile, ExtraBytesAfterTheRecordAreIgnored) {
  // A whole valid record followed by extra text; only the first 75 bytes are meant to count.
  const std::string path = WriteTempFile("long.qbc", ConfigFileBytes(SampleConfig()) + "trailing bytes");
  TDeviceConfig loaded;
  std::string error;
  ASSERT_TRUE(LoadConfigFile(path, loaded, error)) << error;
  EXPECT_EQ(loaded.Bytes, SampleConfig().Bytes);
}

TEST(ConfigFile, AFileThatCannotBeWrittenOrOpenedSaysWhy) {
  // "nowhere" is never created, so the folders below it are missing and the save must fail rather
  // than create them; the rest of the message names the path.
  const std::string path = TempPath("nowhere");
  std::string error;
  EXPECT_FALSE(SaveConfigFile(path + "/missing-dir/new.qbc", SampleConfig(), error));
  EXPECT_EQ(FirstLine(error), "Errore nella scrittura del file");
  EXPECT_NE(error.find("missing-dir"), std::string::npos);

  TDeviceConfig working;
  EXPECT_FALSE(LoadConfigFile(path + ".absent", working, error));
  EXPECT_EQ(FirstLine(error), "Errore nella lettura del file");
}

// A file that is not a whole record, or whose record would upset the board,
// never reaches the working copy, and the refusal says why. Each field is
// checked against what the console itself lets the user set.
TEST(ConfigFile, ABadFileIsRefusedSayingWhyAndTheWorkingCopyStays) {
  std::string wrongSignature = ConfigFileBytes(SampleConfig());
  // Changes only the last signature byte.
  wrongSignature[3] = 0x1B;
  const std::string whole = ConfigFileBytes(SampleConfig());
  const struct {
    const char* name;
    std::string bytes;
    const char* says;  // empty: any reason will do
  } cases[] = {
      {"wrong signature", wrongSignature, ""},
      {"one byte short", whole.substr(0, 74), ""},
      {"signature only", whole.substr(0, 4), ""},
      {"empty", std::string(), ""},
      {"all 0xFF", Spoilt([](TDeviceConfig& c) { c.Bytes.fill(0xFF); }), "\"Livello di sicurezza\""},
      {"security 0", Spoilt([](TDeviceConfig& c) { c.SetDedevureLevel(0); }),
       "\"Livello di sicurezza\": valore fuori dai limiti 0 (1..4)"},
      {"termination 32", Spoilt([](TDeviceConfig& c) { SetTermination(c, 32); }), "\"Terminazione\""},
      {"termination 69", Spoilt([](TDeviceConfig& c) { SetTermination(c, 69); }), "\"Terminazione\""},
      {"rings 0", Spoilt([](TDeviceConfig& c) { c.SetRings(0); }), "\"Squilli\""},
      {"rings 9", Spoilt([](TDeviceConfig& c) { c.SetRings(9); }), "\"Squilli\""},
      {"ARM start 24:00", Spoilt([](TDeviceConfig& c) { c.SetArmTimerStart(86400); }), "\"Inizio timer di ARM\""},
      {"ARM end 24:00", Spoilt([](TDeviceConfig& c) { c.SetArmTimerEnd(86400); }), "\"Fine timer di ARM\""},
      {"phone unterminated", Spoilt([](TDeviceConfig& c) { std::fill_n(&c.Bytes[2], 15, '7'); }),
       "\"Numero di telefono\": testo senza terminatore"},
      {"password unterminated", Spoilt([](TDeviceConfig& c) { std::fill_n(&c.Bytes[43], 11, 'x'); }),
       "\"Password della scheda\": testo senza terminatore"},
      {"password of 2", Spoilt([](TDeviceConfig& c) { c.SetPassword("ab"); }), "\"Password della scheda\""},
  };
  // Each case writes over the same file name, so nothing from an earlier case can make a later one
  // pass.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteTempFile("bad.qbc", c.bytes);
    TDeviceConfig working;
    // A pattern no valid record has, so even a partial copy into the working record shows up in
    // the comparison below.
    working.Bytes.fill(0x5A);
    const auto before = working.Bytes;
    std::string error;
    EXPECT_FALSE(LoadConfigFile(path, working, error));
    EXPECT_EQ(FirstLine(error), "Errore nella lettura del file");
    EXPECT_GT(error.size(), FirstLine(error).size()) << "says why";
    // An empty `says` is found at position 0 of any message, so those cases check only the first
    // line and the presence of a reason.
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_EQ(working.Bytes, before);
  }
}

TEST(ConfigFile, TheRangesEdgesAndTheFactoryRecordPass) {
  TDeviceConfig edges = SampleConfig();
  // The lower edges, with termination 68 and rings 3 from the sample: 33, rings 8, security 1, a
  // 14-digit phone number that fills its 15-byte field with the terminator, and a 10-character
  // password that fills its 11 bytes.
  SetTermination(edges, 33);
  edges.SetRings(8);
  edges.SetDedevureLevel(1);
  edges.SetPhoneNumber("01234567890123");
  edges.SetPassword("abcdefghij");
  EXPECT_EQ(ConfigRecordProblem(edges), "");
  TDeviceConfig factory;
  SetConfigDefaults(factory);
  EXPECT_EQ(ConfigRecordProblem(factory), "");
}

// The record holds the board password in clear.
TEST(ConfigFile, ASavedFileIsItsOwnersOnly) {
  const std::string path = TempPath("private.qbc");
  std::string error;
  ASSERT_TRUE(SaveConfigFile(path, SampleConfig(), error)) << error;
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // Masking with 07777 keeps the special bits as well, so the mode must be exactly owner read and
  // write.
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}
