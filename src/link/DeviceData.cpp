/*
 * Typed accessors and helpers over the board's byte records: status, configuration, version block
 * and event record each keep a raw little-endian image in Bytes, read and written at fixed offsets
 * through devbytes. The configuration gets defaults, a termination setting whose two thresholds
 * are derived from its resistance, and stream read and write of its whole image. The status can
 * take the two words of a 'T' response, and line levels come either from those words or from the
 * status signals.
 */
#include "link/DeviceData.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

using namespace devbytes;

namespace {

// Configuration layout.
constexpr std::size_t PhoneOffset = 2, PhoneTerminator = 16, PassThroughWordOffset = 17, PassThroughByte21 = 21,
                      ArmStartOffset = 23, ArmEndOffset = 27, Byte36 = 36, TerminationOffset = 37,
                      TerminationMinOffset = 39, TerminationMaxOffset = 41, PasswordOffset = 43;

// Reads 8-bit text up to the first zero, at most `maxChars` bytes.
std::string TextAt(const std::uint8_t* p, std::size_t maxChars) {
  std::size_t length = 0;
  while (length < maxChars && p[length] != 0) ++length;
  return std::string(reinterpret_cast<const char*>(p), length);
}

// Writes at most `maxChars` bytes of `text` and zero-fills the rest of the field.
void PutText(std::uint8_t* p, const std::string& text, std::size_t maxChars, std::size_t fieldSize) {
  // The whole field is zeroed first, so a shorter new text leaves no tail of the old one; because
  // fieldSize exceeds maxChars in both uses, the field's last byte stays zero.
  std::size_t length = std::min(text.size(), maxChars);
  std::fill(p, p + fieldSize, 0);
  std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length), p);
}

// The board's threshold formula, kept in single precision as the board computes it.
std::int16_t TerminationThreshold(float resistanceOhm, float factor) {
  // Example for 44 kΩ: with factor 1.2, 50000000 / (52800 + 23000) is about 659.6, stored as 659;
  // with factor 0.8, 50000000 / (35200 + 23000) is about 859.1, stored as 859.
  float quotient = 50000000.0f / (resistanceOhm * factor + 23000.0f);
  // Only out-of-editor values can leave the int16 range; they saturate instead of being undefined.
  if (!std::isfinite(quotient)) return quotient > 0 ? std::numeric_limits<std::int16_t>::max()
                                                    : std::numeric_limits<std::int16_t>::min();
  float truncated = std::trunc(quotient);
  // Finite values beyond the int16 range are clamped as well, so the cast below is always defined.
  truncated = std::clamp(truncated, float(std::numeric_limits<std::int16_t>::min()),
                         float(std::numeric_limits<std::int16_t>::max()));
  return static_cast<std::int16_t>(truncated);
}

void SetBit(std::uint8_t& byte, std::uint8_t bit, bool on) {
  byte = static_cast<std::uint8_t>(on ? byte | bit : byte & ~bit);
}

}  // namespace

std::uint16_t TDeviceStatus::EventCount() const { return GetU16(&Bytes[1]); }
std::uint32_t TDeviceStatus::LevelWord() const { return GetU32(&Bytes[7]); }
std::int16_t TDeviceStatus::LineSignalLf() const { return GetI16(&Bytes[13]); }
std::int16_t TDeviceStatus::LineSignalHf() const { return GetI16(&Bytes[15]); }
TDeviceIdentity TDeviceStatus::Identity() const {
  TDeviceIdentity identity{};
  std::copy(Bytes.begin() + 50, Bytes.begin() + 57, identity.begin());
  return identity;
}

TLineLevels LevelsFromIoWords(const TIoWords& words) {
  TLineLevels levels;
  // Each level is a 4-bit field times 8, so 0..15 becomes 0..120.
  levels.Lf = static_cast<std::uint8_t>((words.W0 >> 4 & 0x0F) * 8);
  levels.Hf = static_cast<std::uint8_t>((words.W0 >> 8 & 0x0F) * 8);
  return levels;
}

TLineLevels LevelsFromStatus(const TDeviceStatus& status) {
  TLineLevels levels;
  // Integer division truncates toward zero before abs is taken: a signal of -301 gives -75, then
  // 75.
  levels.Lf = static_cast<std::uint8_t>(std::abs(status.LineSignalLf() / 4));
  levels.Hf = static_cast<std::uint8_t>(std::abs(status.LineSignalHf() / 8));
  return levels;
}

void ApplyIoWords(TDeviceStatus& status, const TIoWords& words) {
  // After this, Inputs (byte 3) and Outputs (byte 5) come from W1, and LevelWord comes from W0.
  PutU32(&status.Bytes[3], words.W1);
  PutU32(&status.Bytes[7], words.W0);
}

std::string TDeviceConfig::PhoneNumber() const { return TextAt(&Bytes[PhoneOffset], PhoneNumberMax); }
void TDeviceConfig::SetPhoneNumber(const std::string& text) {
  // A 15-byte field (offsets 2..16) for at most 14 characters, so byte 16 always stays zero.
  PutText(&Bytes[PhoneOffset], text, PhoneNumberMax, PhoneTerminator + 1 - PhoneOffset);
}
std::uint32_t TDeviceConfig::ArmTimerStart() const { return GetU32(&Bytes[ArmStartOffset]); }
std::uint32_t TDeviceConfig::ArmTimerEnd() const { return GetU32(&Bytes[ArmEndOffset]); }
void TDeviceConfig::SetArmTimerStart(std::uint32_t seconds) { PutU32(&Bytes[ArmStartOffset], seconds); }
void TDeviceConfig::SetArmTimerEnd(std::uint32_t seconds) { PutU32(&Bytes[ArmEndOffset], seconds); }
void TDeviceConfig::SetOption(TOptionBit bit, bool on) { SetBit(Bytes[32], bit, on); }
void TDeviceConfig::SetOption2(TOption2Bit bit, bool on) { SetBit(Bytes[33], bit, on); }
std::int16_t TDeviceConfig::Termination() const { return GetI16(&Bytes[TerminationOffset]); }
std::int16_t TDeviceConfig::TerminationMin() const { return GetI16(&Bytes[TerminationMinOffset]); }
std::int16_t TDeviceConfig::TerminationMax() const { return GetI16(&Bytes[TerminationMaxOffset]); }
std::string TDeviceConfig::Password() const { return TextAt(&Bytes[PasswordOffset], PasswordMax); }
void TDeviceConfig::SetPassword(const std::string& text) {
  // 11 bytes for at most 10 characters, with the last byte left zero.
  PutText(&Bytes[PasswordOffset], text, PasswordMax, PasswordMax + 1);
}

void SetConfigDefaults(TDeviceConfig& config) {
  // Zeroed first, so every byte not set below is 0.
  config.Bytes.fill(0);
  config.SetPhoneNumber("");
  config.SetPassword("480917");
  config.Bytes[PassThroughByte21] = 0;
  config.SetDedevureLevel(2);
  config.SetArmTimerStart(0);
  config.SetArmTimerEnd(21600);
  config.Bytes[33] = 0x02;
  // Only CanAnswer and ArmTimerEnabled are on in byte 32.
  config.Bytes[32] = TDeviceConfig::CanAnswer | TDeviceConfig::ArmTimerEnabled;
  config.Bytes[Byte36] = 12;
  config.SetRings(8);
  // Four bytes, 17 to 20, just below the separate byte 21.
  PutI32(&config.Bytes[PassThroughWordOffset], 4080);
  config.SetLevelLf(75);
  config.SetLevelHf(75);
  // Also sets TerminationMin and TerminationMax, which are 659 and 859 for 44 (see
  // TerminationThreshold).
  SetTermination(config, 44);
}

void SetTermination(TDeviceConfig& config, int kiloOhm) {
  // The value is kept in kΩ; the thresholds below work in ohms, multiplied in 64 bits so that a
  // large kiloOhm cannot overflow int first.
  PutI16(&config.Bytes[TerminationOffset], static_cast<std::int16_t>(kiloOhm));
  float ohm = static_cast<float>(static_cast<std::int64_t>(kiloOhm) * 1000);
  // The higher factor gives the lower threshold, so TerminationMin comes from 1.2 and
  // TerminationMax from 0.8.
  PutI16(&config.Bytes[TerminationMinOffset], TerminationThreshold(ohm, 1.2f));
  PutI16(&config.Bytes[TerminationMaxOffset], TerminationThreshold(ohm, 0.8f));
}

bool WriteConfigRecord(const TDeviceConfig& config, std::ostream& stream) {
  // Writes all Size bytes, not WireSize; the stream state tells whether they all went.
  stream.write(reinterpret_cast<const char*>(config.Bytes.data()), TDeviceConfig::Size);
  return static_cast<bool>(stream);
}

bool ReadConfigRecord(TDeviceConfig& config, std::istream& stream) {
  std::array<std::uint8_t, TDeviceConfig::Size> received{};
  // Reads into a copy: a short read returns false and leaves config as it was.
  stream.read(reinterpret_cast<char*>(received.data()), TDeviceConfig::Size);
  if (stream.gcount() != static_cast<std::streamsize>(TDeviceConfig::Size)) return false;
  config.Bytes = received;
  return true;
}

std::uint32_t TVersionBlock::DownloadDate() const { return GetU32(&Bytes[0]); }
std::uint32_t TVersionBlock::ApplicationVersion() const { return GetU32(&Bytes[4]); }
std::uint32_t TVersionBlock::CompilerVersion() const { return GetU32(&Bytes[8]); }

// Event record layout: milliseconds at 0, seconds at 2, aux at 6, inputs at 8, outputs at 9,
// extended I/O at 10 to 13.
std::uint16_t TEventRecord::Milliseconds() const { return GetU16(&Bytes[0]); }
std::uint32_t TEventRecord::Seconds() const { return GetU32(&Bytes[2]); }
std::uint16_t TEventRecord::Aux() const { return GetU16(&Bytes[6]); }
std::uint32_t TEventRecord::ExtIo() const { return GetU32(&Bytes[10]); }
