/*
 * Builds the factory configuration record and reads and writes its password field. FactoryConfig
 * writes each field at its configfield offset, storing multi-byte values little-endian through
 * Bytes.h, and derives the two threshold words from the same termination value with
 * ThresholdsForTermination.
 */
#include "BoardConfig.h"

#include <algorithm>

#include "Bytes.h"

namespace qr5sim {

namespace {
// Single-precision arithmetic throughout, and the cast truncates toward zero rather than rounding.
std::int16_t ThresholdFor(float ohms, float factor) {
  const float scaled = ohms * factor;
  const float threshold = 50000000.0f / (scaled + 23000.0f);
  return static_cast<std::int16_t>(threshold);
}
}  // namespace

// For 44 kΩ: Min = 50000000 / (52800 + 23000) = 659.6, which becomes 659; Max = 50000000 / (35200
// + 23000) = 859.1, which becomes 859.
TerminationThresholds ThresholdsForTermination(int kiloOhm) {
  const float ohms = static_cast<float>(kiloOhm) * 1000.0f;
  return {ThresholdFor(ohms, 1.2f), ThresholdFor(ohms, 0.8f)};
}

ConfigBytes FactoryConfig() {
  using namespace configfield;
  ConfigBytes config{};
  SetConfigPassword(config, "480917");
  config[DedevureLevel] = 2;
  PutU32(&config[ArmTimerStart], 0);
  PutU32(&config[ArmTimerEnd], 21600);
  config[Options2] = 0x02;
  config[Options] = 0x42;
  config[Byte36] = 12;
  config[Rings] = 8;
  PutU32(&config[Word17], 4080);
  config[LevelLf] = 75;
  config[LevelHf] = 75;
  PutI16(&config[Termination], 44);
  // Computed from the same 44 as Termination, so the three fields agree when the record is first
  // built.
  const TerminationThresholds thresholds = ThresholdsForTermination(44);
  PutI16(&config[TerminationMin], thresholds.Min);
  PutI16(&config[TerminationMax], thresholds.Max);
  return config;
}

std::string ConfigPassword(const ConfigBytes& config) {
  const auto* begin = &config[configfield::Password];
  const auto* end = begin + configfield::PasswordField;
  const auto* zero = std::find(begin, end, 0);
  if (zero == end) return {};
  return std::string(begin, zero);
}

bool SetConfigPassword(ConfigBytes& config, const std::string& password) {
  if (password.size() > configfield::PasswordMax) return false;
  auto* field = &config[configfield::Password];
  // The whole field is zeroed first, so no bytes of an older, longer password remain, and a zero
  // follows every accepted password of at most 10 characters.
  std::fill(field, field + configfield::PasswordField, 0);
  std::copy(password.begin(), password.end(), field);
  return true;
}

bool IsAcceptableConfig(const ConfigBytes& config) {
  const auto* field = &config[configfield::Password];
  return std::find(field, field + configfield::PasswordField, 0) != field + configfield::PasswordField;
}

}  // namespace qr5sim
