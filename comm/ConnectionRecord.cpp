/*
 * Decodes a fixed-layout binary connection record into ConnectionSettings. It reads the transport
 * code first and then only the fields that transport uses: little-endian integers and
 * zero-terminated texts at the offsets from ncirecord::connection. Each field is checked as it is
 * read, and the first bad one yields nullopt with an English message in `error`, so a returned
 * value has passed every check for its kind. TransportName gives a readable name for a kind.
 */
#include "ConnectionRecord.h"

#include <cstring>

#include "SerialTransport.h"
#include "common/LittleEndian.h"

namespace nci {
namespace {

using namespace ncirecord::connection;

// Reads 32 bits little-endian whatever the host's byte order.
std::int32_t ReadInt(const std::uint8_t* record, std::size_t offset) { return littleendian::GetI32(record + offset); }

// The field's zero ends the text; a field without one is cut at its size.
std::string ReadText(const std::uint8_t* record, std::size_t offset, std::size_t field) {
  const auto* begin = reinterpret_cast<const char*>(record + offset);
  // strnlen keeps the read inside the field; for example, a 20-byte field with no zero gives all
  // 20 characters.
  return std::string(begin, strnlen(begin, field));
}

// A line end would end the AT command early and run the rest as another one.
bool IsSafeCommandText(const std::string& text, const char* forbidden) {
  return text.find_first_of(forbidden) == std::string::npos;
}

std::optional<ConnectionSettings> Fail(std::string& error, std::string text) {
  error = std::move(text);
  return std::nullopt;
}

}  // namespace

const char* TransportName(TransportKind kind) {
  switch (kind) {
    case TransportKind::Serial: return "serial line";
    case TransportKind::Modem: return "modem";
    case TransportKind::TcpIp: return "TCP/IP";
    case TransportKind::BridgeTcp: return "bridge over TCP";
    case TransportKind::BridgeUdp: return "bridge over UDP";
  }
  // Reached only for a value outside the listed kinds.
  return "unknown";
}

std::optional<ConnectionSettings> ParseConnectionRecord(const std::uint8_t* record, std::string& error) {
  if (record == nullptr) return Fail(error, "no connection record given");
  const std::uint8_t code = record[TransportOffset];
  // Codes outside SerialCode..BridgeUdpCode are refused here, because the cast below takes the
  // code as the TransportKind value directly.
  if (code < SerialCode || code > BridgeUdpCode)
    return Fail(error, "connection record: unknown transport code " + std::to_string(code) + " (1 to 5 expected)");

  ConnectionSettings s;
  s.Kind = static_cast<TransportKind>(code);
  // Serial and modem share the port, speed and data-bit fields, so both get the same range checks.
  if (s.Kind == TransportKind::Serial || s.Kind == TransportKind::Modem) {
    s.PortNumber = ReadInt(record, PortOffset);
    s.Baud = ReadInt(record, BaudOffset);
    s.DataBits = ReadInt(record, DataBitsOffset);
    if (s.PortNumber < 1 || s.PortNumber > 255)
      return Fail(error, "connection record: serial port number " + std::to_string(s.PortNumber) + " is not 1 to 255");
    if (!SerialTransport::IsSupportedSpeed(s.Baud))
      return Fail(error, "connection record: speed " + std::to_string(s.Baud) + " baud is not supported");
    if (s.DataBits < 5 || s.DataBits > 8)
      return Fail(error, "connection record: " + std::to_string(s.DataBits) + " data bits (5 to 8 expected)");
  }
  if (s.Kind == TransportKind::Modem) {
    // Only a byte of exactly 1 means dial, and a phone number is required only then.
    s.Dial = record[DialOffset] == 1;
    s.PhoneNumber = ReadText(record, PhoneOffset, PhoneField);
    s.InitString = ReadText(record, InitStringOffset, InitStringField);
    if (s.Dial && s.PhoneNumber.empty()) return Fail(error, "connection record: no phone number to dial");
    // ';' is refused in the number as well, since it too could split the dial command.
    if (!IsSafeCommandText(s.PhoneNumber, "\r\n;"))
      return Fail(error, "connection record: the phone number holds a line break or ';'");
    if (!IsSafeCommandText(s.InitString, "\r\n"))
      return Fail(error, "connection record: the modem initialisation holds a line break");
  }
  // The three network kinds share the host and port fields and their checks.
  if (s.Kind == TransportKind::TcpIp || s.Kind == TransportKind::BridgeTcp || s.Kind == TransportKind::BridgeUdp) {
    s.Host = ReadText(record, HostOffset, HostField);
    s.TcpPort = ReadInt(record, TcpPortOffset);
    if (s.Host.empty()) return Fail(error, "connection record: no host name or address");
    if (s.TcpPort < 1 || s.TcpPort > 65535)
      return Fail(error, "connection record: port " + std::to_string(s.TcpPort) + " is not 1 to 65535");
  }
  return s;
}

}  // namespace nci
