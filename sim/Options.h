#pragma once
// qr5-sim's command line.

#include <cstdint>
#include <optional>
#include <string>

#include "Board.h"

namespace qr5sim {

struct FaultOptions {
  double Drop = 0;          // probability of losing a request, and again of losing its reply
  double Corrupt = 0;       // probability of flipping one byte of a reply frame
  double Garbage = 0;       // probability of random bytes before a reply
  int DelayMs = 0;          // every reply leaves this late
  int DisconnectAfter = 0;  // replies per connection before it is closed; 0 = never
  int Baud = 0;             // pace sent bytes like a line of this speed; 0 = as fast as possible
  int SplitMax = 0;         // send each reply in pieces of 1..SplitMax bytes; 0 = whole
};

struct SimOptions {
  std::optional<int> TcpPort;
  std::optional<int> UdpPort;
  std::string BindAddress = "127.0.0.1";
  std::string PtyLink;
  bool Modem = false;
  int ModemGuardMs = 1000;
  std::optional<std::string> Password;
  std::size_t Events = 0;
  bool EventsUnordered = false;
  std::optional<Identity> DeviceIdentity;
  std::optional<std::uint8_t> DeviceCode;
  std::optional<std::uint32_t> FirmwareVersion;
  std::optional<std::uint32_t> NextFirmwareVersion;
  int RebootMs = 3000;  // silence after a firmware update
  std::string TransferDir;
  std::uint32_t Seed = 1;
  double IntrusionEverySeconds = 40;
  std::string ConfigFile;
  bool Verbose = false;
  FaultOptions Faults;
  bool ShowHelp = false;
};

// False with a message on anything it cannot take; no transport at all means TCP 3000.
bool ParseOptions(int argc, const char* const* argv, SimOptions& options, std::string& error);
std::string Usage();

}  // namespace qr5sim
