#pragma once
// The 523-byte connection record handed over by the program.

#include <cstdint>
#include <optional>
#include <string>

namespace nci {

enum class TransportKind : std::uint8_t { Serial = 1, Modem = 2, TcpIp = 3, BridgeTcp = 4, BridgeUdp = 5 };

struct ConnectionSettings {
  TransportKind Kind = TransportKind::Serial;
  int PortNumber = 0;
  int Baud = 0;
  int DataBits = 8;
  bool Dial = false;
  std::string PhoneNumber;
  std::string InitString;
  std::string Host;
  int TcpPort = 0;
};

inline constexpr std::size_t ConnectionRecordSize = 523;

// Empty result with `error` filled when the record cannot be used.
std::optional<ConnectionSettings> ParseConnectionRecord(const std::uint8_t* record, std::string& error);

const char* TransportName(TransportKind kind);

}  // namespace nci
