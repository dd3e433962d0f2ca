#pragma once
// The connection record filled from the start-up settings and the program's
// serial port, for the transport the command line chose.

#include <cstdint>
#include <functional>
#include <string>

#include "connection/StartupSettings.h"
#include "link/ConnectionParams.h"

inline constexpr std::int32_t DefaultTcpPort = 3000;
inline constexpr const char* ModemInitString = "VP&I2&D0X2K8=532";
inline constexpr std::uint8_t ModemSetting = 119;

enum class TConnectOutcome {
  Connect,        // the record is ready
  NoPhoneNumber,  // modem without a number: nothing to do, no message
  BadPort         // an address or port that cannot be used: `error` says why
};

// Returns the number typed (Windows-1252), "" when cancelled.
using TAskPhoneNumber = std::function<std::string()>;

// Fills the connection record for the chosen transport, in place: fields a
// transport does not use keep what an earlier connect put there. Hosts longer
// than 100 characters and phone numbers longer than 98 are cut to fit.
TConnectOutcome BuildConnectionParams(const TStartupSettings& settings, std::int32_t commPort,
                                      const TAskPhoneNumber& askPhone, TConnectionParams& params, std::string& error);

// Decimal 32-bit integer with an optional sign, nothing else around it.
bool TextToInt32(const std::string& text, std::int32_t& value);
