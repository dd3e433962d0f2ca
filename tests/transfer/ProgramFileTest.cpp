/*
 * Tests TProgramFile: loading a program file and building the image that is sent to the board. The
 * image is 54036 bytes: a 36-byte header, 300 slots of 50 bytes for table A, then 1000 slots of 39
 * bytes for table B (36 + 15000 + 39000). ProgramBytes fills every record from its index. The
 * tests can therefore check where each field lands, how values are scaled by ScaleByQuarter, how
 * empty slots look, that counts above the tables are capped, and that the header checksum covers
 * the whole image. A refused file leaves BuildImage returning nothing.
 */
#include <gtest/gtest.h>

#include "TempFiles.h"
#include "TransferFixtures.h"
#include "link/DeviceData.h"
#include "transfer/ProgramFile.h"

using devbytes::GetU16;
using devbytes::GetU32;
using devbytes::PutU32;

namespace {

constexpr std::size_t A = TProgramFile::ImageTableAOffset;
constexpr std::size_t B = TProgramFile::ImageTableBOffset;

TProgramFile Loaded(const std::string& bytes) {
  TProgramFile program;
  std::string error;
  EXPECT_TRUE(program.LoadBytes(bytes, error)) << error;
  return program;
}

// The checksum is the byte sum of the image with its own four bytes counted as zero, so they are
// cleared in a copy before summing.
std::uint32_t SumWithoutChecksum(const std::vector<std::uint8_t>& image) {
  std::vector<std::uint8_t> copy = image;
  PutU32(&copy[TProgramFile::ChecksumOffset], 0);
  return ByteSum(copy.data(), copy.size());
}

}  // namespace

TEST(ProgramFile, ScaleByQuarter) {
  // The cases show rounding to nearest with halves up (18 gives 5, 1002 gives 251), that 1 already
  // gives 4, and that 0xFFFFFFFF gives 0x40000000 without wrapping.
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {
      {0, 0}, {1, 4}, {16, 4}, {17, 4}, {18, 5}, {1000, 250}, {1001, 250}, {1002, 251}, {0xFFFFFFFFu, 0x40000000u}};
  for (const auto& [value, scaled] : cases) EXPECT_EQ(ScaleByQuarter(value), scaled) << value;
}

TEST(ProgramFile, EmptyTablesGiveAFullImageOfEmptySlots) {
  // With both counts 0, every A slot is empty: zero except the 0xFF marker in bytes 30 to 33.
  // Every B slot is all zeros.
  const auto image = Loaded(ProgramBytes(0, 0)).BuildImage(0);
  ASSERT_EQ(image.size(), 54036u);
  for (std::size_t i = 0; i < 300; ++i) {
    const std::uint8_t* slot = &image[A + 50 * i];
    for (std::size_t k = 0; k < 50; ++k) {
      const bool marker = k >= 30 && k < 34;
      ASSERT_EQ(slot[k], marker ? 0xFF : 0) << "slot " << i << " byte " << k;
    }
  }
  for (std::size_t k = B; k < image.size(); ++k) ASSERT_EQ(image[k], 0) << k;
  // Header: versions, then 300 × 4 bytes of 0xFF in the slots.
  const std::uint32_t headerSum = 0x06 + 0x01 + 0x02 + 0x02 + 0x01 + 0x04;
  EXPECT_EQ(GetU32(&image[12]), headerSum + 300u * 4u * 0xFFu);
}

TEST(ProgramFile, TheHeaderCarriesTimeVersionsAndTheChecksumOfTheWholeImage) {
  const auto image = Loaded(ProgramBytes(7, 9)).BuildImage(0x2A3B4C5D);
  ASSERT_EQ(image.size(), 54036u);
  EXPECT_EQ(GetU32(&image[0]), 0x2A3B4C5Du);
  // The file holds the compiler version at offset 8 and the application version at 12; the image
  // puts the application version first.
  EXPECT_EQ(GetU32(&image[4]), 0x02010004u) << "application version";
  EXPECT_EQ(GetU32(&image[8]), 0x06000102u) << "compiler version";
  EXPECT_EQ(GetU32(&image[12]), SumWithoutChecksum(image));
  for (std::size_t k = 16; k < 36; ++k) EXPECT_EQ(image[k], 0) << k;
}

TEST(ProgramFile, RecordsAreConvertedIntoTheirSlots) {
  const auto image = Loaded(ProgramBytes(2, 3)).BuildImage(0);
  // Slot 1 of table A, filled from file record 1. Bytes 0 to 3 are copied. The words at 4 and 8
  // are scaled (1000 to 250, 17 to 4). Bytes 12 and 13 are copied and 14 and 15 are dropped. The
  // rest are moved to new offsets.
  const std::uint8_t* a1 = &image[A + 50];
  EXPECT_EQ(std::vector<std::uint8_t>(a1, a1 + 4), (std::vector<std::uint8_t>{1, 2, 3, 1}));
  EXPECT_EQ(GetU32(a1 + 4), 250u);
  EXPECT_EQ(GetU32(a1 + 8), 4u);
  EXPECT_EQ(a1[12], 0xAA);
  EXPECT_EQ(a1[13], 0xBB);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(GetU32(a1 + 14 + 4 * k), 0x11111111u * (k + 1));
  EXPECT_EQ(GetU16(a1 + 30), 0x1201);
  EXPECT_EQ(GetU16(a1 + 32), 0x5678);
  EXPECT_EQ(GetU32(a1 + 34), 0xA1A2A3A4u);
  EXPECT_EQ(GetU32(a1 + 38), 0xB1B2B3B4u);
  EXPECT_EQ(GetU32(a1 + 42), 0xC1C2C3C4u);
  EXPECT_EQ(GetU32(a1 + 46), 0xD1D2D3D4u);
  // countA is 2, so slot 2 keeps the empty marker.
  EXPECT_EQ(GetU16(&image[A + 100 + 30]), 0xFFFF) << "slot 2 is empty";

  const std::uint8_t* b2 = &image[B + 39 * 2];
  EXPECT_EQ(GetU16(b2), 2);
  EXPECT_EQ(GetU32(b2 + 4), 5u);
  // 0x0E is 3 << 2 | 2: bits 0-1 of byte 44 (0x07) above bits 0-1 of byte 36 (0xFE).
  EXPECT_EQ(b2[30], 0x0E) << "bits 0-1 of byte 36, then bits 0-1 of byte 44";
  EXPECT_EQ(GetU32(b2 + 31), 4u);
  EXPECT_EQ(GetU32(b2 + 35), 250u);
  const std::uint8_t* b3 = &image[B + 39 * 3];
  // countB is 3, so B slot 3 stays all zeros although the file has a record for it.
  EXPECT_EQ(std::vector<std::uint8_t>(b3, b3 + 39), std::vector<std::uint8_t>(39, 0));
}

TEST(ProgramFile, CountsAboveTheTablesAreCapped) {
  // Counts of 301 and 1001, or values near the 32-bit limit, are held to 300 and 1000 slots
  // without changing the image size.
  for (const auto& counts : {std::pair<std::uint32_t, std::uint32_t>{301, 1001}, {0xFFFFFFFFu, 0x80000000u}}) {
    const auto image = Loaded(ProgramBytes(counts.first, counts.second)).BuildImage(0);
    ASSERT_EQ(image.size(), 54036u);
    // Record index 299 is stored in one byte, hence the modulo.
    EXPECT_EQ(image[A + 50 * 299 + 3], 299 % 256) << "the last A slot holds record 299";
    EXPECT_EQ(GetU16(&image[A + 50 * 299 + 30]), 0x1200 + 299);
    EXPECT_EQ(GetU16(&image[B + 39 * 999]), 999) << "the last B slot holds record 999";
  }
}

TEST(ProgramFile, WrongFilesAreRefusedWithTheirMessages) {
  std::string wrongSignature = ProgramBytes(1, 1);
  wrongSignature[0] = 0x1B;
  std::string oldFormat = ProgramBytes(1, 1);
  // The format word at offset 16 must be 20, as ProgramBytes writes it.
  oldFormat[16] = 19;
  const struct {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"one byte short", ProgramBytes(1, 1).substr(0, TProgramFile::Size - 1), "Errore nella lettura del file"},
      {"empty", std::string(), "Errore nella lettura del file"},
      {"wrong signature", wrongSignature, "Errore nella lettura del file"},
      {"format 19", oldFormat, "Formato del file errato"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TProgramFile program;
    std::string error;
    EXPECT_FALSE(program.Load(WriteTempFile("bad.fpn", c.bytes), error));
    EXPECT_EQ(FirstLine(error), c.message);
    // After a failed load, BuildImage returns an empty image.
    EXPECT_TRUE(program.BuildImage(0).empty());
  }
  TProgramFile program;
  std::string error;
  // Extra bytes after a whole program file are accepted.
  EXPECT_TRUE(program.Load(WriteTempFile("long.fpn", ProgramBytes(1, 1) + "tail"), error)) << error;
  EXPECT_FALSE(program.Load(TempPath("absent.fpn"), error));
  EXPECT_NE(error.find("absent.fpn"), std::string::npos);
}
