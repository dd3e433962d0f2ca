#pragma once
// The two records the program hands libNevoCoInt13.so, laid out once for
// both sides: the 242-byte message (request or response) and the 523-byte
// connection record. Integers in them are little-endian.

#include <cstddef>
#include <cstdint>

namespace ncirecord {

namespace message {
inline constexpr std::size_t Size = 242;
inline constexpr std::size_t MaxPayload = 231;
inline constexpr std::size_t CommandOffset = 0;
inline constexpr std::size_t PayloadOffset = 1;
inline constexpr std::size_t FlagsOffset = 232;   // never sent
inline constexpr std::size_t StatusOffset = 236;  // never sent
inline constexpr std::size_t LengthOffset = 237;  // payload bytes that count, 0..MaxPayload
inline constexpr std::size_t TailOffset = 238;    // 4 bytes carried along by copies, never sent
}  // namespace message

namespace connection {
inline constexpr std::size_t Size = 523;
// int32 fields
inline constexpr std::size_t PortOffset = 0, BaudOffset = 4, DataBitsOffset = 8, FourthSettingOffset = 12,
                             TcpPortOffset = 418, TcpFlagOffset = 422;
// single bytes
inline constexpr std::size_t DialOffset = 16, ModemFlagOffset = 117, TransportOffset = 522;
// zero-terminated 8-bit texts: at most ...Max characters, then the zero
inline constexpr std::size_t PhoneOffset = 18, InitStringOffset = 118, HostOffset = 218, HostTerminatorOffset = 318;
inline constexpr std::size_t PhoneMax = 98, InitStringMax = 99, HostMax = 100;
inline constexpr std::size_t PhoneField = PhoneMax + 1, InitStringField = InitStringMax + 1, HostField = HostMax + 1;

inline constexpr std::uint8_t SerialCode = 1, ModemCode = 2, TcpIpCode = 3, BridgeTcpCode = 4, BridgeUdpCode = 5;
}  // namespace connection

}  // namespace ncirecord
