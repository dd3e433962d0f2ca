#pragma once
// The 523-byte connection record handed over by the program.

#include <cstdint>
#include <optional>
#include <string>

#include "nci/NciRecords.h"

namespace nci {

enum class TransportKind : std::uint8_t {
  Serial = ncirecord::connection::SerialCode,
  Modem = ncirecord::connection::ModemCode,
  TcpIp = ncirecord::connection::TcpIpCode,
  BridgeTcp = ncirecord::connection::BridgeTcpCode,
  BridgeUdp = ncirecord::connection::BridgeUdpCode
};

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

inline constexpr std::size_t ConnectionRecordSize = ncirecord::connection::Size;

// Empty result with `error` filled when the record cannot be used.
std::optional<ConnectionSettings> ParseConnectionRecord(const std::uint8_t* record, std::string& error);

const char* TransportName(TransportKind kind);

}  // namespace nci
