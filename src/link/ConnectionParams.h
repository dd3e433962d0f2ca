/*
 * Holds the connection record as a fixed array of bytes. Its field offsets, maximum text lengths
 * and transport codes are taken from the ncirecord definitions, so the layout is defined in one
 * place. Typed reads and writes at those offsets are done by GetInt, SetInt, GetText and SetText.
 */
#pragma once
// The 523-byte connection record handed unchanged to the controller and to
// the communication library.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "nci/NciRecords.h"

struct TConnectionParams {
  static constexpr std::size_t Size = ncirecord::connection::Size;
  static constexpr std::size_t PortOffset = ncirecord::connection::PortOffset,
                               BaudOffset = ncirecord::connection::BaudOffset,
                               DataBitsOffset = ncirecord::connection::DataBitsOffset,
                               FourthSettingOffset = ncirecord::connection::FourthSettingOffset,
                               DialOffset = ncirecord::connection::DialOffset,
                               PhoneOffset = ncirecord::connection::PhoneOffset,
                               ModemFlagOffset = ncirecord::connection::ModemFlagOffset,
                               InitStringOffset = ncirecord::connection::InitStringOffset,
                               HostOffset = ncirecord::connection::HostOffset,
                               HostTerminatorOffset = ncirecord::connection::HostTerminatorOffset,
                               TcpPortOffset = ncirecord::connection::TcpPortOffset,
                               TcpFlagOffset = ncirecord::connection::TcpFlagOffset,
                               TransportOffset = ncirecord::connection::TransportOffset;
  // These are the longest texts each field takes; SetText also keeps one byte for the terminating
  // zero.
  static constexpr std::size_t PhoneMax = ncirecord::connection::PhoneMax,
                               InitStringMax = ncirecord::connection::InitStringMax,
                               HostMax = ncirecord::connection::HostMax;
  // The byte stored at TransportOffset; TransportCode returns it raw, so a code outside this list
  // reads back unchanged.
  enum Transport : std::uint8_t {
    Serial = ncirecord::connection::SerialCode,
    Modem = ncirecord::connection::ModemCode,
    TcpIp = ncirecord::connection::TcpIpCode,
    BridgeTcp = ncirecord::connection::BridgeTcpCode,
    BridgeUdp = ncirecord::connection::BridgeUdpCode
  };

  // Zero-filled on construction, so unset texts read as empty and integers as 0.
  std::array<std::uint8_t, Size> Bytes{};

  std::uint8_t TransportCode() const { return Bytes[TransportOffset]; }
  void SetTransportCode(std::uint8_t code) { Bytes[TransportOffset] = code; }
  // Offsets are the ...Offset constants above; an offset too near the end reads 0 and writes
  // nothing.
  std::int32_t GetInt(std::size_t offset) const;
  void SetInt(std::size_t offset, std::int32_t value);
  // Writes at most `maxChars` bytes of `text` and a terminating zero.
  void SetText(std::size_t offset, const std::string& text, std::size_t maxChars);
  // Reads up to the first zero, at most maxChars bytes and never past the record.
  std::string GetText(std::size_t offset, std::size_t maxChars) const;
};
