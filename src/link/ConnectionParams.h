#pragma once
// The 523-byte connection record handed unchanged to the controller and to
// the communication library.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

struct TConnectionParams {
  static constexpr std::size_t Size = 523;
  static constexpr std::size_t PortOffset = 0, BaudOffset = 4, DataBitsOffset = 8, FourthSettingOffset = 12,
                               DialOffset = 16, PhoneOffset = 18, ModemFlagOffset = 117, InitStringOffset = 118,
                               HostOffset = 218, HostTerminatorOffset = 318, TcpPortOffset = 418,
                               TcpFlagOffset = 422, TransportOffset = 522;
  static constexpr std::size_t PhoneMax = 98, InitStringMax = 99, HostMax = 100;
  enum Transport : std::uint8_t { Serial = 1, Modem = 2, TcpIp = 3, BridgeTcp = 4, BridgeUdp = 5 };

  std::array<std::uint8_t, Size> Bytes{};

  std::uint8_t TransportCode() const { return Bytes[TransportOffset]; }
  void SetTransportCode(std::uint8_t code) { Bytes[TransportOffset] = code; }
  std::int32_t GetInt(std::size_t offset) const;
  void SetInt(std::size_t offset, std::int32_t value);
  // Writes at most `maxChars` bytes of `text` and a terminating zero.
  void SetText(std::size_t offset, const std::string& text, std::size_t maxChars);
  std::string GetText(std::size_t offset, std::size_t maxChars) const;
};
