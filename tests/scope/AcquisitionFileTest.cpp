/*
 * Checks the acquisition record TFan and its file functions. The record is a fixed 64108-byte
 * image: an 8-byte lead-in that loading checks, 16-byte samples, and a header tail. It is saved
 * and loaded through SaveFan and LoadFan, and can also be exported as comma-separated text. Each
 * test works in a scratch directory that the fixture requires to exist. Loading refuses short or
 * foreign images with an error and leaves the target record unchanged, while longer files are
 * accepted and out-of-range counts are clamped.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "scope/AcquisitionFile.h"
#include "support/ScratchDir.h"

namespace {

namespace fs = std::filesystem;

class AcquisitionFile : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(Scratch.Made()); }

  std::string PathOf(const std::string& name) const { return (Dir / name).string(); }
  void WriteBytes(const std::string& path, const std::string& bytes) const {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string ImageOf(TFan& record) {
    std::ostringstream out;
    EXPECT_TRUE(record.WriteTo(out));
    return out.str();
  }
  // A record of `count` samples whose LF is their index and HF its negative.
  static std::unique_ptr<TFan> Recorded(int count) {
    auto record = std::make_unique<TFan>();
    for (int i = 0; i < count; ++i) {
      std::uint8_t sample[TFan::SampleSize] = {};
      devbytes::PutI16(sample + 2, static_cast<std::int16_t>(i));
      devbytes::PutI16(sample + 4, static_cast<std::int16_t>(-i));
      // Byte 15 is set so that the last byte of each sample is seen to survive the round trip.
      sample[15] = 0xEE;
      record->Append(sample);
    }
    return record;
  }

  testsupport::TScratchDir Scratch{"fan-test"};
  // Declared after Scratch so that Scratch is built first, since members initialize in declaration
  // order.
  const fs::path Dir = Scratch.Path();
};

}  // namespace

TEST_F(AcquisitionFile, ImageIs64108BytesWithItsHeaderInPlace) {
  auto record = Recorded(3);
  TFanHeader header;
  header.Identity = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
  header.StatusCode = 20;
  header.LevelLf = 75;
  header.LevelHf = 80;
  header.SavedAt = 2.5;  // 1900-01-01 12:00
  record->FillHeader(header);
  const std::string image = ImageOf(*record);
  ASSERT_EQ(image.size(), 64108u);
  auto at = [&image](std::size_t offset) { return static_cast<std::uint8_t>(image[offset]); };
  EXPECT_EQ(image.substr(0, 8), std::string("\x1A\x05\x1D\x1A\x03\x00\x00\x00", 8));
  // Samples start at byte 8 and take 16 bytes each, so sample 2's LF sits at 8 + 32 + 2.
  EXPECT_EQ(at(8 + 32 + 2), 2);  // LF of sample 2
  // The header tail starts at 64024 = 8 + 4001 × 16, past the 4000 samples and one spare slot.
  EXPECT_EQ(at(64024), 0x55);
  EXPECT_EQ(at(64025), 0x66);
  EXPECT_EQ(image.substr(64028, 4), "\x11\x22\x33\x44");
  EXPECT_EQ(image.substr(64032, 8), std::string("\x14\0\0\0\0\0\0\0", 8));
  // SavedAt 2.5 is stored as a little-endian IEEE double.
  EXPECT_EQ(image.substr(64040, 8), std::string("\0\0\0\0\0\0\x04\x40", 8));
  EXPECT_EQ(at(64049), 75);
  EXPECT_EQ(at(64050), 80);
  EXPECT_EQ(image.substr(64052, 54), std::string(54, '\x55'));
}

TEST_F(AcquisitionFile, SaveThenLoadGivesTheSameAcquisition) {
  auto saved = Recorded(937);
  std::string error;
  ASSERT_TRUE(SaveFan(PathOf("a.fan"), *saved, error)) << error;
  EXPECT_EQ(fs::file_size(PathOf("a.fan")), 64108u);

  auto loaded = std::make_unique<TFan>();
  ASSERT_TRUE(LoadFan(PathOf("a.fan"), *loaded, error)) << error;
  EXPECT_EQ(loaded->Count(), 937u);
  EXPECT_EQ(loaded->Bytes, saved->Bytes);
}

TEST_F(AcquisitionFile, ShortOrForeignFilesAreRefusedAndTheRecordStays) {
  auto good = Recorded(5);
  const std::string image = ImageOf(*good);
  std::string foreign = image;
  // Changing a byte of the lead-in makes the file foreign. An image one byte short and an empty
  // file are refused in the same way.
  foreign[3] = 0x1B;
  for (const std::string& bytes : {image.substr(0, 64107), foreign, std::string()}) {
    WriteBytes(PathOf("bad.fan"), bytes);
    auto record = Recorded(7);
    const auto before = record->Bytes;
    std::string error;
    EXPECT_FALSE(LoadFan(PathOf("bad.fan"), *record, error));
    EXPECT_EQ(error, "Formato del file errato");
    EXPECT_EQ(record->Bytes, before);
  }
}

TEST_F(AcquisitionFile, LongerFilesLoadAndTheExcessIsIgnored) {
  auto good = Recorded(5);
  WriteBytes(PathOf("long.fan"), ImageOf(*good) + std::string(100, 'x'));
  auto record = std::make_unique<TFan>();
  std::string error;
  ASSERT_TRUE(LoadFan(PathOf("long.fan"), *record, error)) << error;
  EXPECT_EQ(record->Bytes, good->Bytes);
}

TEST_F(AcquisitionFile, ACountBeyondTheCapacityIsNeverUsed) {
  auto record = Recorded(0);
  // 70000 is written into the image as it is. Loading clamps it to 4000, so the text export has
  // one header line plus 4000 sample lines.
  record->SetCount(70000);
  const std::string image = ImageOf(*record);
  WriteBytes(PathOf("big.fan"), image);
  std::string error;
  ASSERT_TRUE(LoadFan(PathOf("big.fan"), *record, error)) << error;
  EXPECT_EQ(record->Count(), 4000u);
  const std::string text = FanAsText(*record);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4001);
}

TEST_F(AcquisitionFile, AMissingFileSaysWhichAndWhy) {
  auto record = Recorded(1);
  std::string error;
  EXPECT_FALSE(LoadFan(PathOf("none.fan"), *record, error));
  // The error names the file and carries the reason text, and the record keeps its single sample.
  EXPECT_NE(error.find("none.fan"), std::string::npos) << error;
  EXPECT_NE(error.find("il file o la cartella non esiste"), std::string::npos) << error;
  EXPECT_EQ(record->Count(), 1u);
}

TEST_F(AcquisitionFile, AppendAtCapacityKeepsTheCountAndUsesTheSpareSlot) {
  auto record = Recorded(4000);
  const std::uint8_t last[TFan::SampleSize] = {1, 2, 3, 4, 5, 6};
  // At 4000 samples, Append writes into the spare slot at index 4000 without raising the count.
  record->Append(last);
  EXPECT_EQ(record->Count(), 4000u);
  EXPECT_EQ(record->Lf(3999), 3999);
  EXPECT_EQ(record->Sample(4000)[5], 6);
}

TEST_F(AcquisitionFile, TextExportStartsWithAHeaderAndOneLinePerSample) {
  auto record = Recorded(200);
  const std::string text = FanAsText(*record);
  // Time steps by 0.008 s per sample and is shown with three decimals, so sample 199 is at 1.592.
  EXPECT_EQ(text.substr(0, text.find("0.016")), "Tempo (s),LF,HF\n0.000,0,0\n0.008,1,-1\n");
  EXPECT_NE(text.find("\n1.592,199,-199\n"), std::string::npos);
  std::string error;
  ASSERT_TRUE(SaveFanAsText(PathOf("a.csv"), *record, error)) << error;
  EXPECT_EQ(fs::file_size(PathOf("a.csv")), text.size());
  // The extension check ignores case and accepts .txt or .csv; a bare "txt" without a dot is not
  // an export name.
  EXPECT_TRUE(IsTextExportName("x/A.TXT"));
  EXPECT_TRUE(IsTextExportName("a.csv"));
  EXPECT_FALSE(IsTextExportName("a.fan"));
  EXPECT_FALSE(IsTextExportName("txt"));
}
