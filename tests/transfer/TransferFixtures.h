/*
 * Builds program and firmware files in memory for the transfer tests. ProgramBytes fills every
 * record of both tables from its index. Which slots appear in the image is then decided only by
 * the counts at offsets 144 and 148. FirmwareBytes writes a 92-byte header, with the signature,
 * header length, device code and image byte sum, ahead of the image. THeader's defaults give an
 * accepted file, and one changed field spoils it.
 */
#pragma once
// Program and firmware files for the transfer tests, built in memory.

#include <cstdint>
#include <string>

#include "link/DeviceData.h"
#include "transfer/FirmwareFile.h"
#include "transfer/ProgramFile.h"

// A program file with every table record filled from its index, so that the
// image shows which record landed in which slot.
inline std::string ProgramBytes(std::uint32_t countA, std::uint32_t countB) {
  // Zero-filled, so any field not written below is zero in the file.
  std::string bytes(TProgramFile::Size, '\0');
  auto* p = reinterpret_cast<std::uint8_t*>(bytes.data());
  devbytes::PutU32(p, ProgramFileSignature);
  devbytes::PutU32(p + 8, 0x06000102);   // compiler version
  devbytes::PutU32(p + 12, 0x02010004);  // application version
  // The format value the loader accepts; 19 is refused.
  devbytes::PutU32(p + 16, 20);
  devbytes::PutU32(p + 144, countA);
  devbytes::PutU32(p + 148, countB);
  // Every slot is filled whatever the counts, so a slot's content tells whether the count let it
  // through.
  for (std::uint32_t i = 0; i < TProgramFile::TableASlots; ++i) {
    std::uint8_t* r = p + TProgramFile::TableAOffset + TProgramFile::RecordASize * i;
    r[0] = 1, r[1] = 2, r[2] = 3, r[3] = static_cast<std::uint8_t>(i);
    devbytes::PutU32(r + 4, 1000);  // scaled: 250
    devbytes::PutU32(r + 8, 17);    // scaled: 4
    r[12] = 0xAA, r[13] = 0xBB, r[14] = 0xEE, r[15] = 0xEE;  // 14..15 not sent
    for (int k = 0; k < 4; ++k) devbytes::PutU32(r + 16 + 4 * k, 0x11111111u * (k + 1));
    devbytes::PutU16(r + 36, static_cast<std::uint16_t>(0x1200 + i));
    devbytes::PutU16(r + 40, 0x5678);
    devbytes::PutU32(r + 60, 0xA1A2A3A4);
    devbytes::PutU32(r + 64, 0xB1B2B3B4);
    devbytes::PutU32(r + 192, 0xC1C2C3C4);
    devbytes::PutU32(r + 196, 0xD1D2D3D4);
  }
  for (std::uint32_t j = 0; j < TProgramFile::TableBSlots; ++j) {
    std::uint8_t* r = p + TProgramFile::TableBOffset + TProgramFile::RecordBSize * j;
    devbytes::PutU16(r, static_cast<std::uint16_t>(j));
    devbytes::PutU32(r + 4, 18);  // scaled: 5
    // Only bits 0-1 are meant to reach the image; the other set bits show that they are masked
    // off.
    r[36] = 0xFE;                  // bits 0-1: 2
    devbytes::PutU32(r + 40, 1);  // scaled: 4
    r[44] = 0x07;                  // bits 0-1: 3
    devbytes::PutU32(r + 48, 1000);
  }
  return bytes;
}

inline constexpr std::uint8_t BoardCode = 20;

inline std::string ImageBytes(std::size_t length) {
  std::string image(length, '\0');
  // The cast wraps modulo 256, so the image has no zero runs and a misplaced byte shows.
  for (std::size_t i = 0; i < length; ++i) image[i] = static_cast<char>(0x80 + i * 7);
  return image;
}

struct THeader {
  std::uint32_t Signature = FirmwareFileSignature;
  std::uint32_t HeaderLength = 92;
  std::uint32_t DeviceCode = BoardCode;
  // Signed and wide so a test can ask for -1 as well as +1; the cast below wraps it into the
  // 32-bit sum.
  std::int64_t ChecksumDelta = 0;
};

inline std::string FirmwareBytes(const std::string& image, const THeader& h = {}) {
  std::string bytes(92, '\0');
  auto* p = reinterpret_cast<std::uint8_t*>(bytes.data());
  devbytes::PutU32(p, h.Signature);
  devbytes::PutU32(p + 4, h.HeaderLength);
  devbytes::PutU32(p + 16, h.DeviceCode);
  // Byte sum of the image, plus the delta modulo 2^32, stored at offset 88.
  devbytes::PutU32(p + 88, ByteSum(reinterpret_cast<const std::uint8_t*>(image.data()), image.size()) +
                               static_cast<std::uint32_t>(h.ChecksumDelta));
  return bytes + image;
}

