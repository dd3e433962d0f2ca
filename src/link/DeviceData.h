#pragma once
// The board's records as the PC keeps them. Each record is a plain byte image
// (little-endian on any host), with typed accessors for the fields we use.

#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

#include "common/LittleEndian.h"

namespace devbytes = littleendian;

// 7 bytes: uint32, uint16, uint8 as kept at status offset 50.
using TDeviceIdentity = std::array<std::uint8_t, 7>;

struct TDeviceStatus {
  static constexpr std::size_t Size = 74;
  std::array<std::uint8_t, Size> Bytes{};

  std::uint8_t DeviceCode() const { return Bytes[0]; }
  std::uint16_t EventCount() const;   // offset 1
  std::uint8_t Inputs() const { return Bytes[3]; }
  std::uint8_t Outputs() const { return Bytes[5]; }
  std::uint32_t LevelWord() const;    // offset 7
  std::int16_t LineSignalLf() const;  // offset 13
  std::int16_t LineSignalHf() const;  // offset 15
  std::uint8_t Flags35() const { return Bytes[35]; }
  TDeviceIdentity Identity() const;   // offsets 50..56

  bool Tamper() const { return Inputs() & 0x01; }
  bool Arm() const { return Inputs() & 0x02; }
  bool Atm() const { return Inputs() & 0x04; }
  bool InputReset() const { return Inputs() & 0x08; }
  bool Alarm() const { return Outputs() & 0x01; }
  bool Manomissione() const { return Outputs() & 0x02; }
  bool Prealarm() const { return Outputs() & 0x08; }
  bool LowBattery() const { return (Outputs() & 0x10) == 0; }  // active when clear
  bool Memory() const { return Outputs() & 0x20; }
  bool CableTamper() const { return Flags35() & 0x08; }
  bool AcquisitionStarted() const { return Flags35() & 0x40; }
  bool AcquisitionComplete() const { return Flags35() & 0x80; }
};

// The 8 payload bytes of an accepted 'T' response.
struct TIoWords {
  std::uint32_t W0 = 0;  // replaces status bytes 7..10; LF level bits 4..7, HF bits 8..11
  std::uint32_t W1 = 0;  // replaces status bytes 3..6
};

struct TLineLevels {
  std::uint8_t Lf = 0;
  std::uint8_t Hf = 0;
};

// Levels after an accepted 'T': the 4-bit levels times 8.
TLineLevels LevelsFromIoWords(const TIoWords& words);
// Levels after a first or periodic status: |signal / 4| and |signal / 8|, low 8 bits.
TLineLevels LevelsFromStatus(const TDeviceStatus& status);
// Status bytes 3..6 := W1, 7..10 := W0.
void ApplyIoWords(TDeviceStatus& status, const TIoWords& words);

struct TDeviceConfig {
  static constexpr std::size_t Size = 71;
  static constexpr std::size_t WireSize = 70;
  static constexpr std::size_t PhoneNumberMax = 14;
  static constexpr std::size_t PasswordMax = 10;
  std::array<std::uint8_t, Size> Bytes{};

  // Option bits of byte 32 and of byte 33: two types, so that a bit of one
  // byte cannot be handed to the accessor of the other (some share a value).
  enum TOptionBit : std::uint8_t {
    CanCall = 0x01, CanAnswer = 0x02, SimArm = 0x04, NetPrealarms = 0x08,
    BuzzerOnPrealarm = 0x10, BuzzerOnAlarm = 0x20, ArmTimerEnabled = 0x40
  };
  enum TOption2Bit : std::uint8_t { AtmRain = 0x08, AtmWind = 0x10 };

  std::uint8_t LevelLf() const { return Bytes[0]; }
  std::uint8_t LevelHf() const { return Bytes[1]; }
  void SetLevelLf(std::uint8_t v) { Bytes[0] = v; }
  void SetLevelHf(std::uint8_t v) { Bytes[1] = v; }
  std::string PhoneNumber() const;               // 8-bit text up to the first zero
  void SetPhoneNumber(const std::string& text);  // first 14 bytes, zero-filled, byte 16 := 0
  std::uint8_t Rings() const { return Bytes[22]; }
  void SetRings(std::uint8_t v) { Bytes[22] = v; }
  std::uint32_t ArmTimerStart() const;
  std::uint32_t ArmTimerEnd() const;
  void SetArmTimerStart(std::uint32_t seconds);
  void SetArmTimerEnd(std::uint32_t seconds);
  std::uint8_t DedevureLevel() const { return Bytes[31]; }
  void SetDedevureLevel(std::uint8_t v) { Bytes[31] = v; }
  std::uint8_t Options() const { return Bytes[32]; }
  std::uint8_t Options2() const { return Bytes[33]; }
  bool Option(TOptionBit bit) const { return Bytes[32] & bit; }
  void SetOption(TOptionBit bit, bool on);
  bool Option2(TOption2Bit bit) const { return Bytes[33] & bit; }
  void SetOption2(TOption2Bit bit, bool on);
  std::int16_t Termination() const;
  std::int16_t TerminationMin() const;
  std::int16_t TerminationMax() const;
  std::string Password() const;                  // up to the first zero, at most 10
  void SetPassword(const std::string& text);     // first 10 bytes, zero-terminated
};

void SetConfigDefaults(TDeviceConfig& config);
void SetTermination(TDeviceConfig& config, int kiloOhm);
// Exactly 71 bytes; true only when all of them were transferred.
bool WriteConfigRecord(const TDeviceConfig& config, std::ostream& stream);
bool ReadConfigRecord(TDeviceConfig& config, std::istream& stream);

struct TVersionBlock {
  static constexpr std::size_t Size = 36;
  std::array<std::uint8_t, Size> Bytes{};
  std::uint32_t DownloadDate() const;        // device seconds
  std::uint32_t ApplicationVersion() const;
  std::uint32_t CompilerVersion() const;
};

struct TEventRecord {
  static constexpr std::size_t Size = 14;
  std::array<std::uint8_t, Size> Bytes{};
  std::uint16_t Milliseconds() const;
  std::uint32_t Seconds() const;
  std::uint16_t Aux() const;
  std::uint8_t Inputs() const { return Bytes[8]; }
  std::uint8_t Outputs() const { return Bytes[9]; }
  std::uint32_t ExtIo() const;
};
