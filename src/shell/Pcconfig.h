#pragma once
// The program's own settings: serial port and the three user accounts, kept
// between runs in a registry-like settings file, plus the interface language.
//
// The file mirrors the Windows registry key of the original tool: the group
// "SOFTWARE/NEVO/Config" holds "Comm Port" (an integer), "Qr5-Corvex-Service"
// (the program path) and "Ut1".."Ps3" (20-byte scrambled binaries); the
// subgroup "Qr5-Corvex" holds "Language". It lives in
// <user config dir>/NEVO/Config.ini unless QR5_SETTINGS_FILE names another file.

#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class QSettings;

struct TPcConfig {
  std::int32_t CommPort = 1;
  // Windows-1252 texts; at most UserTextMax characters are stored.
  std::array<std::string, 3> UserNames;
  std::array<std::string, 3> Passwords;
};

inline constexpr std::size_t ScrambledValueSize = 20;
inline constexpr std::size_t UserTextMax = ScrambledValueSize - 1;

// The settings file in use.
QString PcConfigFileName();
// The settings file opened; nullptr when what has its name is no regular file
// (a FIFO, a device), which would block the start or never end.
std::unique_ptr<QSettings> OpenPcSettings();

// Fills `config` from the settings file; values missing or unreadable get
// their defaults. Returns "" when the file could be read (or does not exist
// yet), else the message that says so (translated, UTF-8): the defaults apply.
std::string LoadPcConfig(TPcConfig& config);
// Throws std::runtime_error (translated, UTF-8 message naming the file and
// the reason) when the values could not be written.
void SavePcConfig(const TPcConfig& config);

// `registry` must already be positioned in the group of the value. A value
// that is missing, not binary or not exactly 20 bytes reads as `defaultText`.
std::string ReadScrambledText(QSettings& registry, const QString& name, const std::string& defaultText);
void WriteScrambledText(QSettings& registry, const QString& name, const std::string& text);

// 1..3 for the first configured account that matches exactly, 99 for the
// built-in service account (it wins over a configured one), else 0.
std::int32_t IdentifyUser(const TPcConfig& config, const std::string& userName, const std::string& password);

// "" when the value is missing; an unreadable one is rewritten as "".
std::string ReadLanguage();
void WriteLanguage(const std::string& code);
