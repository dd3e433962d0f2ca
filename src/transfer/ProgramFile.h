#pragma once
// The program file (".fpn", made outside this system) and the download image
// the board expects: a 36-byte version block, then table A and table B in
// fixed-size slots.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr std::uint32_t ProgramFileSignature = 0x1A27031A;
inline constexpr std::uint32_t ProgramFormatVersion = 20;

// 0 stays 0, 1..16 give 4, larger values v / 4 rounded half up (through a float).
std::uint32_t ScaleByQuarter(std::uint32_t v);

class TProgramFile {
public:
  static constexpr std::size_t Size = 196956;
  static constexpr std::size_t TableAOffset = 556, RecordASize = 468, TableASlots = 300;
  static constexpr std::size_t TableBOffset = 140956, RecordBSize = 56, TableBSlots = 1000;
  static constexpr std::size_t HeaderSize = 36, DownloadRecordASize = 50, DownloadRecordBSize = 39;
  static constexpr std::size_t ImageTableAOffset = HeaderSize;                                       // 36
  static constexpr std::size_t ImageTableBOffset = ImageTableAOffset + TableASlots * DownloadRecordASize;  // 15036
  static constexpr std::size_t ImageSize = ImageTableBOffset + TableBSlots * DownloadRecordBSize;    // 54036
  static constexpr std::size_t ChecksumOffset = 12;

  // Reads the first Size bytes. False with `error` when the file cannot be
  // read (the system's reason), is shorter or is not a program file
  // ("Errore nella lettura del file"), or has another format version
  // ("Formato del file errato").
  bool Load(const std::string& fileName, std::string& error);
  // The same checks on bytes already in memory.
  bool LoadBytes(const std::string& bytes, std::string& error);

  std::uint32_t CompilerVersion() const;
  std::uint32_t ApplicationVersion() const;
  std::uint32_t FormatVersion() const;
  std::uint32_t CountA() const;  // as in the file, not capped
  std::uint32_t CountB() const;

  // The ImageSize-byte download image, stamped with `downloadTime` (device seconds).
  std::vector<std::uint8_t> BuildImage(std::uint32_t downloadTime) const;

private:
  std::uint32_t U32At(std::size_t offset) const;
  void AppendRecordA(std::vector<std::uint8_t>& image, const std::uint8_t* record) const;
  void AppendRecordB(std::vector<std::uint8_t>& image, const std::uint8_t* record) const;

  std::vector<std::uint8_t> Bytes;  // Size bytes once loaded
};

// Sum of the bytes taken as 0..255, modulo 2^32.
std::uint32_t ByteSum(const std::uint8_t* data, std::size_t length);
