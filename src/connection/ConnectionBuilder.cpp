/*
 * Fills the connection record from the start-up settings. The serial defaults are always written
 * first, then at most one transport helper overwrites the fields it needs and sets its own
 * transport code. Bridge settings take precedence over TCP/IP, and TCP/IP over the modem. A
 * failure comes back as a TConnectOutcome, and `error` then holds a translated message already
 * converted to the 8-bit code page.
 */
#include "connection/ConnectionBuilder.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "common/Ansi.h"
#include "common/Translate.h"

namespace {

// The trailing space lets the quoted text run straight into the message, e.g. "'abc' non è un
// valore intero valido".
std::string Quoted(const std::string& text) { return "'" + text + "' "; }

// A port the transports can open: 1..65535.
bool ParsePort(const std::string& text, std::int32_t& port, std::string& error) {
  // Text that is not a plain decimal integer, such as "abc", "" or " 80", fails here with the
  // integer message.
  if (!TextToInt32(text, port)) {
    error = Quoted(text) + Utf8ToAnsi(_("non è un valore intero valido"));
    return false;
  }
  // Text that is an integer but not a port, such as "0" or "70000", gets the range message
  // instead.
  if (port < 1 || port > 65535) {
    error = Quoted(text) + Utf8ToAnsi(_("non è una porta valida (da 1 a 65535)"));
    return false;
  }
  return true;
}

// The user asked for a bridge: an address that cannot be one is an error,
// never a silent fall-back to the serial line.
bool FillBridge(const TStartupSettings& settings, TConnectionParams& params, std::string& error) {
  const std::string& address = settings.RemoteAddress;
  // The first colon splits host from port. For "a:b:c" the port text is "b:c", which is rejected.
  const std::size_t colon = address.find(':');
  // With no colon, or with an empty host as in ":4000", the bridge is refused outright.
  if (colon == std::string::npos || colon == 0) {
    error = Quoted(address) + Utf8ToAnsi(_("non è un indirizzo del bridge (host:porta)"));
    return false;
  }
  std::int32_t port = 0;
  // "host:" gives an empty port text, which TextToInt32 rejects, so a bridge always needs an
  // explicit port.
  if (!ParsePort(address.substr(colon + 1), port, error)) return false;
  params.SetText(TConnectionParams::HostOffset, address.substr(0, colon), TConnectionParams::HostMax);
  params.SetInt(TConnectionParams::TcpPortOffset, port);
  // The bridge and TCP/IP paths both clear these two bytes the same way after writing host and
  // port.
  params.Bytes[TConnectionParams::HostTerminatorOffset] = 0;
  params.Bytes[TConnectionParams::TcpFlagOffset] = 0;
  params.SetTransportCode(settings.BridgeTcp ? TConnectionParams::BridgeTcp : TConnectionParams::BridgeUdp);
  return true;
}

bool FillTcpIp(const TStartupSettings& settings, TConnectionParams& params, std::string& error) {
  const std::string& address = settings.RemoteAddress;
  const std::size_t colon = address.find(':');
  // An empty address or one that begins with a colon, such as ":3000", names no board.
  if (address.empty() || colon == 0) {
    error = Quoted(address) + Utf8ToAnsi(_("non indica la scheda: manca l'indirizzo"));
    return false;
  }
  // The whole text is copied first; a colon, if any, is cut off below.
  params.SetText(TConnectionParams::HostOffset, address, TConnectionParams::HostMax);
  // Without a colon, "board1" connects on DefaultTcpPort, 3000.
  std::int32_t port = DefaultTcpPort;
  if (colon != std::string::npos) {
    // A terminator written at the colon's offset inside the copied text ends the host there, so
    // "board1:4000" leaves "board1".
    if (colon < TConnectionParams::HostMax) params.Bytes[TConnectionParams::HostOffset + colon] = 0;
    if (!ParsePort(address.substr(colon + 1), port, error)) return false;
  }
  params.SetInt(TConnectionParams::TcpPortOffset, port);
  params.Bytes[TConnectionParams::HostTerminatorOffset] = 0;
  params.Bytes[TConnectionParams::TcpFlagOffset] = 0;
  params.SetTransportCode(TConnectionParams::TcpIp);
  return true;
}

bool FillModem(const TAskPhoneNumber& askPhone, TConnectionParams& params) {
  // The transport code is set before the prompt, so even a cancelled prompt leaves the record
  // marked as modem.
  params.SetTransportCode(TConnectionParams::Modem);
  const std::string number = askPhone ? askPhone() : std::string();
  // Init string, phone and setting byte are written even when the number is empty; only the dial
  // byte depends on a number having been typed.
  params.SetText(TConnectionParams::InitStringOffset, ModemInitString, TConnectionParams::InitStringMax);
  params.SetText(TConnectionParams::PhoneOffset, number, TConnectionParams::PhoneMax);
  params.Bytes[TConnectionParams::ModemFlagOffset] = ModemSetting;
  if (number.empty()) return false;
  // The dial byte is set only after a non-empty number. A cancelled prompt leaves whatever an
  // earlier connect stored there.
  params.Bytes[TConnectionParams::DialOffset] = 1;
  return true;
}

}  // namespace

bool TextToInt32(const std::string& text, std::int32_t& value) {
  if (text.empty()) return false;
  // A single leading sign is allowed. "+" or "-" alone leaves no digits and fails at the next
  // check.
  std::size_t digits = (text[0] == '+' || text[0] == '-') ? 1 : 0;
  if (digits == text.size()) return false;
  // Each remaining character must be a digit, so surrounding spaces, which strtoll would skip, are
  // rejected here.
  for (std::size_t i = digits; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  errno = 0;
  const long long number = std::strtoll(text.c_str(), nullptr, 10);
  // "2147483648" parses into the wider type but exceeds INT32_MAX, so it fails; "-2147483648" is
  // accepted.
  if (errno == ERANGE || number < INT32_MIN || number > INT32_MAX) return false;
  value = static_cast<std::int32_t>(number);
  return true;
}

TConnectOutcome BuildConnectionParams(const TStartupSettings& settings, std::int32_t commPort,
                                      const TAskPhoneNumber& askPhone, TConnectionParams& params, std::string& error) {
  // These serial fields are written for every transport, so a network connect still carries the
  // program's comm port and line settings.
  params.SetInt(TConnectionParams::PortOffset, commPort);
  params.SetInt(TConnectionParams::BaudOffset, 38400);
  params.SetInt(TConnectionParams::DataBitsOffset, 8);
  params.SetInt(TConnectionParams::FourthSettingOffset, 0);
  params.SetTransportCode(TConnectionParams::Serial);

  // When both bridge flags are set, FillBridge decides between them by BridgeTcp.
  if (settings.BridgeUdp || settings.BridgeTcp) {
    if (!FillBridge(settings, params, error)) return TConnectOutcome::BadPort;
  } else if (settings.TcpIp) {
    if (!FillTcpIp(settings, params, error)) return TConnectOutcome::BadPort;
  } else if (settings.Online) {
    // A modem connect without a number is reported apart from bad ports because the caller shows
    // no message for it.
    if (!FillModem(askPhone, params)) return TConnectOutcome::NoPhoneNumber;
  }
  // With no transport flag set the record stays serial and the outcome is Connect.
  return TConnectOutcome::Connect;
}

