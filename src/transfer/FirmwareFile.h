#pragma once
// The firmware file (".frw"): a 92-byte header, then the image. The image is
// sent in numbered blocks of 64 bytes over a modem and 128 otherwise, the last
// block padded with zeros.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr std::uint32_t FirmwareFileSignature = 0x1A5A011A;
inline constexpr std::size_t FirmwareHeaderLength = 92;
inline constexpr std::int32_t ServiceAccountLevel = 99;  // may load a file made for another device code
inline constexpr std::uint8_t ModemTransportCode = 2;
inline constexpr std::size_t MaxFirmwareBlocks = 0xFFFF;  // the block count travels as a u16

struct TFirmwareImage {
  std::vector<std::uint8_t> Image;  // BlockCount × BlockSize bytes: the image, then zero padding
  std::size_t ImageLength = 0;
  std::size_t BlockSize = 0;
  std::size_t BlockCount = 0;
  const std::uint8_t* Block(std::size_t index) const { return Image.data() + index * BlockSize; }
};

std::size_t FirmwareBlockSize(std::uint8_t transportCode);  // 64 on a modem, else 128

// Lays the image out in blocks for the given transport.
TFirmwareImage SplitFirmwareImage(const std::uint8_t* image, std::size_t length, std::uint8_t transportCode);

// Checks the header of a file of `fileSize` bytes before anything is allocated:
// signature, header length, a non-empty image that fits the block count, and the
// device code (unless the user is the service account). False with `error`
// ("Formato del file errato" and why).
bool CheckFirmwareHeader(const std::uint8_t (&header)[FirmwareHeaderLength], std::uint64_t fileSize,
                         std::uint8_t deviceCode, std::int32_t userLevel, std::uint8_t transportCode,
                         std::string& error);

// Checks and reads a firmware file for a board of `deviceCode` reached over
// `transportCode`. False with `error` ("Formato del file errato",
// "Errore di allocazione memoria", "Errore di checksum", or the system's reason
// when the file cannot be read).
bool LoadFirmwareFile(const std::string& fileName, std::uint8_t deviceCode, std::int32_t userLevel,
                      std::uint8_t transportCode, TFirmwareImage& firmware, std::string& error);
