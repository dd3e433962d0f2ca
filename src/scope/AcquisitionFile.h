#pragma once
// One acquisition of the two sensing lines: the in-memory record and the exact
// image of a ".fan" file, 64108 bytes, little-endian.

#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

#include "common/DateTime.h"
#include "link/DeviceData.h"

// Where the record came from, written into the file when it is saved.
struct TFanHeader {
  TDeviceIdentity Identity{};
  std::uint8_t StatusCode = 0;  // status byte 0, the device code
  std::uint8_t LevelLf = 0;     // configuration byte 0
  std::uint8_t LevelHf = 0;     // configuration byte 1
  TDateTime SavedAt = 0;
};

struct TFan {
  static constexpr std::size_t Size = 64108;
  static constexpr std::uint32_t FileSignature = 0x1A1D051A;
  static constexpr std::uint32_t Capacity = 4000;
  static constexpr std::size_t SampleSize = 16;
  static constexpr std::size_t SamplesOffset = 8;
  static constexpr std::size_t IdentityMidOffset = 64024;
  static constexpr std::size_t IdentityLowOffset = 64028;
  static constexpr std::size_t StatusCodeOffset = 64032;
  static constexpr std::size_t SavedAtOffset = 64040;
  static constexpr std::size_t LevelLfOffset = 64049;
  static constexpr std::size_t LevelHfOffset = 64050;
  static constexpr std::size_t FillerOffset = 64052;
  static constexpr std::size_t FillerSize = 54;
  static constexpr std::uint8_t FillerByte = 0x55;

  std::array<std::uint8_t, Size> Bytes{};

  std::uint32_t Signature() const;
  std::uint32_t Count() const;  // as stored
  // The samples that may be drawn, saved or exported: never more than the capacity.
  std::uint32_t ValidCount() const;
  void SetCount(std::uint32_t count);
  const std::uint8_t* Sample(std::size_t index) const;
  std::int16_t Lf(std::size_t index) const;  // sample bytes 2-3
  std::int16_t Hf(std::size_t index) const;  // sample bytes 4-5
  // Copies 16 bytes into slot Count; once full, the spare slot 4000 takes them.
  void Append(const std::uint8_t* sample);
  // Writes the header fields; the reserved words the file leaves alone keep their bytes.
  void FillHeader(const TFanHeader& header);

  // Sets the signature and writes the 64108 bytes; false when the stream fails.
  bool WriteTo(std::ostream& out);
  // Reads the first 64108 bytes; false with "Formato del file errato" (translated)
  // when fewer arrive or the signature differs. The record is then partly overwritten.
  bool ReadFrom(std::istream& in, std::string& error);
};

// Atomic: the file appears only when whole. False with the reason in `error`.
bool SaveFan(const std::string& path, TFan& record, std::string& error);
// Reads into a scratch record and takes it over only when it is whole and valid:
// on failure `record` is exactly as it was.
bool LoadFan(const std::string& path, TFan& record, std::string& error);

// Time in seconds of sample `index` (8 ms a sample).
double SampleTime(std::size_t index);
// A header line, then one line per sample: time in seconds, LF, HF.
std::string FanAsText(const TFan& record);
bool SaveFanAsText(const std::string& path, const TFan& record, std::string& error);
// Names ending in .txt or .csv (any case) are exported as text rather than as the record.
bool IsTextExportName(const std::string& path);
