/*
 * Tests how firmware files are read, split into transport-sized blocks and refused. FirmwareBytes
 * builds a file from a 92-byte header and an image. LoadFirmwareFile and SplitFirmwareImage must
 * give the same zero-padded image. Its block size depends on the transport: 64 bytes for transport
 * 2, 128 for the others listed. StartFirmwareUpload must return no task, and leave the fake link
 * without a single call, when the file is missing or refused. The message has a fixed first line
 * followed by the reason. A hand-built file pins the header layout and the little-endian checksum
 * at offset 88.
 */
#include <gtest/gtest.h>

#include "TempFiles.h"
#include "TransferFixtures.h"
#include "link/DeviceData.h"
#include "support/FakeRequests.h"
#include "transfer/FirmwareUpload.h"
#include "transfer/ProgramFile.h"

TEST(FirmwareFile, TheImageIsSplitIntoBlocksOfTheTransport) {
  const struct {
    std::size_t length;
    std::uint8_t transport;
    std::size_t blockSize, blockCount;
  } cases[] = {
      {1000, 1, 128, 8}, {1000, 3, 128, 8}, {1000, 4, 128, 8}, {1000, 5, 128, 8}, {1000, 2, 64, 16},
      {1024, 1, 128, 8}, {1024, 2, 64, 16},  {1, 1, 128, 1},    {129, 2, 64, 3},
  };
  // Block counts round up: 1000 bytes are 8 blocks of 128 (1024) or 16 of 64 (1024); 129 bytes are
  // 3 blocks of 64; a single byte still takes a whole block.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + " bytes, transport " + std::to_string(c.transport));
    TFakeRequests link;
    link.Transport = c.transport;
    // Status byte 0 is the board code; the file's device code is checked against it.
    link.Status.Bytes[0] = BoardCode;
    const std::string image = ImageBytes(c.length);
    TFirmwareImage firmware;
    std::string error;
    ASSERT_TRUE(LoadFirmwareFile(WriteTempFile("ok.frw", FirmwareBytes(image)), BoardCode, 1, c.transport, firmware,
                                 error))
        << error;
    EXPECT_EQ(firmware.BlockSize, c.blockSize);
    EXPECT_EQ(firmware.BlockCount, c.blockCount);
    EXPECT_EQ(firmware.ImageLength, c.length);
    ASSERT_EQ(firmware.Image.size(), c.blockSize * c.blockCount) << "padding only up to the last block's end";
    EXPECT_EQ(std::string(firmware.Image.begin(), firmware.Image.begin() + c.length), image);
    // The padding after the image is all zero bytes: 24 of them for 1000 bytes in 128-byte blocks.
    EXPECT_EQ(std::string(firmware.Image.begin() + c.length, firmware.Image.end()),
              std::string(firmware.Image.size() - c.length, '\0'));
    // The same split without a file must give an identical padded image.
    const TFirmwareImage split =
        SplitFirmwareImage(reinterpret_cast<const std::uint8_t*>(image.data()), image.size(), c.transport);
    EXPECT_EQ(split.Image, firmware.Image);
  }
}

TEST(FirmwareFile, RefusedFilesSendNothing) {
  const std::string image = ImageBytes(1000);
  const struct {
    const char* name;
    std::string bytes;
    std::int32_t userLevel;
    // Device code 0x100 + BoardCode is refused, so all 32 bits of the field are compared, not just
    // the low byte. User level 99 lets another device code through, but never a wrong checksum.
    const char* message;  // nullptr: accepted
  } cases[] = {
      {"wrong signature", FirmwareBytes(image, {.Signature = 0x1A5A011B}), 1, "Formato del file errato"},
      {"header length 91", FirmwareBytes(image, {.HeaderLength = 91}), 1, "Formato del file errato"},
      {"header length huge", FirmwareBytes(image, {.HeaderLength = 0xFFFFFFFF}), 1, "Formato del file errato"},
      {"shorter than the header", FirmwareBytes(image).substr(0, 91), 1, "Formato del file errato"},
      {"empty file", std::string(), 1, "Formato del file errato"},
      {"header without image", FirmwareBytes(std::string()), 1, "Formato del file errato"},
      {"other device, user", FirmwareBytes(image, {.DeviceCode = 21}), 1, "Formato del file errato"},
      {"device code in high bytes", FirmwareBytes(image, {.DeviceCode = 0x100 + BoardCode}), 1,
       "Formato del file errato"},
      {"other device, service account", FirmwareBytes(image, {.DeviceCode = 21}), 99, nullptr},
      {"wrong checksum", FirmwareBytes(image, {.ChecksumDelta = 1}), 1, "Errore di checksum"},
      {"wrong checksum, service account", FirmwareBytes(image, {.ChecksumDelta = -1}), 99, "Errore di checksum"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TFakeRequests link;
    link.Transport = 1;
    link.Status.Bytes[0] = BoardCode;
    std::string error;
    auto task = StartFirmwareUpload(link, WriteTempFile("case.frw", c.bytes), c.userLevel, error);
    if (c.message == nullptr) {
      EXPECT_NE(task, nullptr) << error;
      continue;  // the task runs to its end and is joined here
    }
    EXPECT_EQ(task, nullptr);
    EXPECT_EQ(FirstLine(error), c.message);
    EXPECT_GT(error.size(), FirstLine(error).size()) << "says why";
    // A refusal must happen before any request reaches the link.
    EXPECT_TRUE(link.Calls().empty());
  }
  TFakeRequests link;
  std::string error;
  // A file that does not exist: the message names it and nothing is sent.
  EXPECT_EQ(StartFirmwareUpload(link, TempPath("absent.frw"), 1, error), nullptr);
  EXPECT_NE(error.find("absent.frw"), std::string::npos);
  EXPECT_TRUE(link.Calls().empty());
}

// A whole firmware file written out byte by byte: the checksum at offset 88 is
// the image's byte sum computed by hand (0x01 + 0x02 + 0xFF + 0x80 = 0x182).
TEST(FirmwareFile, HandWrittenFileIsAcceptedAndItsChecksumChecked) {
  std::string file(92, '\0');
  const unsigned char signature[] = {0x1A, 0x01, 0x5A, 0x1A};
  file.replace(0, 4, reinterpret_cast<const char*>(signature), 4);
  // Header length 92, device code 20, and the checksum 0x182 stored low byte first at offsets 88
  // and 89.
  file[4] = 92;
  file[16] = 20;
  file[88] = static_cast<char>(0x82);
  file[89] = 0x01;
  const std::string image = "\x01\x02\xFF\x80";
  EXPECT_EQ(ByteSum(reinterpret_cast<const std::uint8_t*>(image.data()), image.size()), 0x182u);

  TFirmwareImage firmware;
  std::string error;
  ASSERT_TRUE(LoadFirmwareFile(WriteTempFile("hand.frw", file + image), 20, 1, 1, firmware, error)) << error;
  ASSERT_EQ(firmware.ImageLength, 4u);
  // Four image bytes padded to one 128-byte block for transport 1, with zeros after the image.
  ASSERT_EQ(firmware.Image.size(), 128u) << "one block, padded";
  EXPECT_EQ(std::string(firmware.Image.begin(), firmware.Image.begin() + 4), image);
  EXPECT_EQ(firmware.Image[4], 0);

  // A checksum one below the image's sum must be refused.
  file[88] = static_cast<char>(0x81);
  EXPECT_FALSE(LoadFirmwareFile(WriteTempFile("hand-bad.frw", file + image), 20, 1, 1, firmware, error));
  EXPECT_EQ(FirstLine(error), "Errore di checksum");
}
