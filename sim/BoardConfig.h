#pragma once
// The board's configuration record as it travels in 'S' replies and 'R'
// requests, with its factory defaults.

#include <array>
#include <cstdint>
#include <string>

namespace qr5sim {

inline constexpr std::size_t ConfigSize = 70;
using ConfigBytes = std::array<std::uint8_t, ConfigSize>;

namespace configfield {
inline constexpr std::size_t LevelLf = 0, LevelHf = 1, PhoneNumber = 2, Word17 = 17, Byte21 = 21, Rings = 22,
                             ArmTimerStart = 23, ArmTimerEnd = 27, DedevureLevel = 31, Options = 32, Options2 = 33,
                             Byte36 = 36, Termination = 37, TerminationMin = 39, TerminationMax = 41, Password = 43;
inline constexpr std::size_t PhoneNumberField = 15, PasswordField = 11, PasswordMax = 10;
}  // namespace configfield

struct TerminationThresholds {
  std::int16_t Min = 0;  // at 1.2 x the termination
  std::int16_t Max = 0;  // at 0.8 x the termination
};

// Same single-precision arithmetic as the PC program, so both agree to the unit.
TerminationThresholds ThresholdsForTermination(int kiloOhm);

ConfigBytes FactoryConfig();

// Up to the first zero of the 11-byte field; empty when the field has no terminator.
std::string ConfigPassword(const ConfigBytes& config);
// False when the text is longer than 10 characters.
bool SetConfigPassword(ConfigBytes& config, const std::string& password);
// A record the board can take: its password field is zero-terminated.
bool IsAcceptableConfig(const ConfigBytes& config);

}  // namespace qr5sim
