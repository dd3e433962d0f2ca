#pragma once
// The process-wide start-up settings: how the command line reaches the rest
// of the program.

#include <cstdint>
#include <string>
#include <vector>

// Built-in service account, level 99.
inline constexpr const char* ServiceUserName = "ULM";
inline constexpr const char* ServiceUserPassword = "pekvor";
inline constexpr std::int32_t ServiceUserLevel = 99;

struct TStartupSettings {
  bool Online = false;
  bool TcpIp = false;
  bool BridgeTcp = false;
  bool BridgeUdp = false;
  std::string RemoteAddress;
  std::string BoardPassword;
  bool AutoConnect = false;
  std::string UserName;
  std::string UserPassword;
  std::int32_t UserLevel = 0;
};

TStartupSettings& StartupSettings();

// The logon texts that live only during start-up.
struct TLogonArguments {
  std::string UserName;
  std::string Password;
};

// Reads the arguments (argv[1..]) into `settings` and `logon` by the option table.
void ParseCommandLine(const std::vector<std::string>& arguments, TStartupSettings& settings, TLogonArguments& logon);

// The passwords kept out of the process list: QR5_USER_PASSWORD for the logon
// and QR5_BOARD_PASSWORD for the board, each only where the command line gave
// none. Both variables are then removed, so that no program started from here
// inherits them. UTF-8 there, the 8-bit code page here, as the arguments.
void TakePasswordsFromEnvironment(TStartupSettings& settings, TLogonArguments& logon);
