#include <gtest/gtest.h>

#include "TempFiles.h"
#include "transfer/ConfigFile.h"

namespace {

TDeviceConfig SampleConfig() {
  TDeviceConfig config;
  for (std::size_t i = 0; i < TDeviceConfig::Size; ++i) config.Bytes[i] = static_cast<std::uint8_t>(0x80 + i * 3);
  return config;
}

}  // namespace

TEST(ConfigFile, ASavedFileIsSignatureAndRecordAndLoadsBack) {
  const std::string path = TempPath("saved.qbc");
  std::string error;
  ASSERT_TRUE(SaveConfigFile(path, SampleConfig(), error)) << error;
  const std::string bytes = ReadTempFile(path);
  ASSERT_EQ(bytes.size(), 75u);
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x1A\x02\x62\x1A", 4));
  EXPECT_EQ(static_cast<std::uint8_t>(bytes[4 + 70]), SampleConfig().Bytes[70]);

  TDeviceConfig loaded;
  ASSERT_TRUE(LoadConfigFile(path, loaded, error)) << error;
  EXPECT_EQ(loaded.Bytes, SampleConfig().Bytes);
}

TEST(ConfigFile, ExtraBytesAfterTheRecordAreIgnored) {
  const std::string path = WriteTempFile("long.qbc", ConfigFileBytes(SampleConfig()) + "trailing bytes");
  TDeviceConfig loaded;
  std::string error;
  ASSERT_TRUE(LoadConfigFile(path, loaded, error)) << error;
  EXPECT_EQ(loaded.Bytes, SampleConfig().Bytes);
}

TEST(ConfigFile, AWrongSignatureOrShortFileIsRefusedAndTheWorkingCopyStays) {
  std::string wrongSignature = ConfigFileBytes(SampleConfig());
  wrongSignature[3] = 0x1B;
  const std::string whole = ConfigFileBytes(SampleConfig());
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"wrong signature", wrongSignature},
      {"one byte short", whole.substr(0, 74)},
      {"signature only", whole.substr(0, 4)},
      {"empty", std::string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteTempFile("bad.qbc", c.bytes);
    TDeviceConfig working;
    working.Bytes.fill(0x5A);
    const auto before = working.Bytes;
    std::string error;
    EXPECT_FALSE(LoadConfigFile(path, working, error));
    EXPECT_EQ(FirstLine(error), "Errore nella lettura del file");
    EXPECT_GT(error.size(), FirstLine(error).size()) << "says why";
    EXPECT_EQ(working.Bytes, before);
  }
}

TEST(ConfigFile, AFileThatCannotBeWrittenOrOpenedSaysWhy) {
  const std::string path = TempPath("nowhere");
  std::string error;
  EXPECT_FALSE(SaveConfigFile(path + "/missing-dir/new.qbc", SampleConfig(), error));
  EXPECT_EQ(FirstLine(error), "Errore nella scrittura del file");
  EXPECT_NE(error.find("missing-dir"), std::string::npos);

  TDeviceConfig working;
  EXPECT_FALSE(LoadConfigFile(path + ".absent", working, error));
  EXPECT_EQ(FirstLine(error), "Errore nella lettura del file");
}
