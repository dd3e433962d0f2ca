/*
 * Builds and reads the fixed-size message records exchanged with the board. Each builder writes a
 * command byte, payload and length byte into the record, and for transfer and debug requests also
 * the 0x80 flags mark; all other bytes stay as they were. The readers check the response's command
 * and/or its exact length before copying anything out, so a false return leaves the output
 * untouched. Copies go through CopyFrom, which limits the length byte to the payload size. Two
 * free functions convert between the platform date-time and the board's seconds since its epoch.
 */
#include "link/Qr5Msg.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/Ut.h"
#include "link/DeviceData.h"

using namespace devbytes;

namespace {

// Sub-codes for '%' requests: payload byte 0 selects the debug request (1) or the terminal request
// (5), and byte 1 selects the debug action.
constexpr std::uint8_t DebugRequest = 1;
constexpr std::uint8_t DebugDump = 0;
constexpr std::uint8_t DebugRamTest = 2;
constexpr std::uint8_t TerminalRequest = 5;
constexpr std::size_t LoginMaxChars = 20;
// The configuration travels as 70 bytes; the record's byte 70 is never sent or received.
constexpr std::size_t ConfigWireSize = 70;
constexpr std::size_t StatusSize = 74;
constexpr std::size_t VersionBlockSize = 36;
constexpr std::size_t ScopeRecordSize = 16;
constexpr std::size_t EventRecordSize = 14;
// The 8-byte header opens both the debug request and its response; a dump's data follows the
// header.
constexpr std::size_t DebugHeaderSize = 8;

}  // namespace

TQr5Msg::TQr5Msg() = default;

// Bytes start zeroed, so payload past the source's length reads as zero in the copy.
TQr5Msg::TQr5Msg(const TQr5Msg& other) { CopyFrom(other); }

// On assignment, payload past the source's length keeps this record's earlier bytes.
TQr5Msg& TQr5Msg::operator=(const TQr5Msg& other) {
  if (this != &other) CopyFrom(other);
  return *this;
}

TQr5Msg::~TQr5Msg() = default;

char TQr5Msg::Command() const { return static_cast<char>(Bytes[CommandOffset]); }
std::uint8_t TQr5Msg::Length() const { return Bytes[LengthOffset]; }
std::uint8_t TQr5Msg::Flags() const { return Bytes[FlagsOffset]; }
std::uint8_t TQr5Msg::Status() const { return Bytes[StatusOffset]; }
std::uint8_t* TQr5Msg::Payload() { return &Bytes[PayloadOffset]; }
const std::uint8_t* TQr5Msg::Payload() const { return &Bytes[PayloadOffset]; }
void TQr5Msg::SetCommand(char command) { Bytes[CommandOffset] = static_cast<std::uint8_t>(command); }
void TQr5Msg::SetLength(std::uint8_t length) { Bytes[LengthOffset] = length; }
void TQr5Msg::SetFlags(std::uint8_t flags) { Bytes[FlagsOffset] = flags; }
void TQr5Msg::SetStatus(std::uint8_t status) { Bytes[StatusOffset] = status; }

void TQr5Msg::CopyFrom(const TQr5Msg& other) {
  Bytes[CommandOffset] = other.Bytes[CommandOffset];
  Bytes[LengthOffset] = other.Bytes[LengthOffset];
  Bytes[FlagsOffset] = other.Bytes[FlagsOffset];
  Bytes[StatusOffset] = other.Bytes[StatusOffset];
  // The tail bytes are copied whole, whatever the length says.
  std::copy_n(other.Bytes.begin() + TailOffset, Size - TailOffset, Bytes.begin() + TailOffset);
  // A length byte beyond the payload (a corrupt response) must not run into the trailer.
  std::size_t payloadBytes = std::min<std::size_t>(other.Length(), MaxPayload);
  std::copy_n(other.Payload(), payloadBytes, Payload());
}

// Any expected size above the payload capacity fails. A count-derived size that cannot fit is
// therefore refused before any copy.
bool TQr5Msg::HasLength(std::size_t expected) const { return expected <= MaxPayload && Length() == expected; }

// The length is narrowed to one byte. Flags are left alone, so builders that set no mark keep
// whatever flags the record already had.
void TQr5Msg::SetRequest(char command, std::size_t length) {
  SetCommand(command);
  SetLength(static_cast<std::uint8_t>(length));
}

void TQr5Msg::MakeFirmwareVersionRequest() { SetRequest('"', 0); }

void TQr5Msg::MakeLoginRequest(const std::string& password) {
  // Up to 20 characters travel with their terminating zero; longer ones are cut to 20 without it.
  std::size_t length = password.size() <= LoginMaxChars ? password.size() + 1 : LoginMaxChars;
  std::size_t chars = std::min(password.size(), LoginMaxChars);
  std::memcpy(Payload(), password.data(), chars);
  if (chars < length) Payload()[chars] = 0;
  // The mask covers every byte sent, the zero included. For example, "abc" becomes length 4:
  // 'a','b','c',0, each XORed with 0xD3.
  for (std::size_t i = 0; i < length; ++i) Payload()[i] ^= LoginMask;
  SetRequest('#', length);
}

void TQr5Msg::MakeDumpRequest(std::int32_t address, std::uint8_t count) {
  std::uint8_t* p = Payload();
  p[0] = DebugRequest;
  p[1] = DebugDump;
  PutI32(p + 2, address);
  p[6] = count;
  p[7] = 0;
  SetRequest('%', DebugHeaderSize);
  SetFlags(TransferMark);
}

void TQr5Msg::MakeRamTestRequest(std::int32_t address, std::int32_t length) {
  std::uint8_t* p = Payload();
  p[0] = DebugRequest;
  p[1] = DebugRamTest;
  PutI32(p + 2, address);
  // Only bits 16..23 and 8..15 of the length travel, and the low byte is dropped. For example,
  // 0x012345 gives p[6]=0x01 and p[7]=0x23.
  p[6] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(length) >> 16);
  p[7] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(length) >> 8);
  SetRequest('%', DebugHeaderSize);
  SetFlags(TransferMark);
}

void TQr5Msg::MakeTerminalRequest(const std::string& text) {
  // The payload is sub-code, character count, text and a zero, hence chars+3. For example, "ver"
  // gives length 6.
  std::size_t chars = std::min(text.size(), TerminalTextCap);
  std::uint8_t* p = Payload();
  p[0] = TerminalRequest;
  p[1] = static_cast<std::uint8_t>(chars);
  std::memcpy(p + 2, text.data(), chars);
  p[2 + chars] = 0;
  SetRequest('%', chars + 3);
  SetFlags(TransferMark);
}

void TQr5Msg::MakeStatusRequest() { SetRequest('@', 0); }

void TQr5Msg::MakeBlockRequest(std::uint16_t index, std::size_t size, const std::uint8_t* data) {
  // With null data only the index is sent (length 2). Data longer than MaxBlockData is cut to it.
  std::size_t dataBytes = data ? std::min(size, MaxBlockData) : 0;
  PutU16(Payload(), index);
  if (dataBytes > 0) std::memcpy(Payload() + 2, data, dataBytes);
  SetRequest('A', dataBytes + 2);
  SetFlags(TransferMark);
}

void TQr5Msg::MakeEndApplicationRequest() {
  SetRequest('B', 0);
  SetFlags(TransferMark);
}

void TQr5Msg::MakeBeginTransferRequest(std::uint16_t count, std::uint8_t size) {
  PutU16(Payload(), count);
  Payload()[2] = size;
  SetRequest('C', 3);
  SetFlags(TransferMark);
}

void TQr5Msg::MakeSetClockRequest(TDateTime now) {
  // The clock is sent as whole seconds since the device epoch, clamped by DateTimeToDeviceSeconds.
  PutU32(Payload(), DateTimeToDeviceSeconds(now));
  SetRequest('D', 4);
}

void TQr5Msg::MakeReadEventsRequest(std::uint16_t first, std::uint8_t count) {
  PutU16(Payload(), first);
  Payload()[2] = count;
  SetRequest('E', 3);
}

void TQr5Msg::MakeClearEventsRequest() { SetRequest('G', 0); }
void TQr5Msg::MakeReadClockRequest() { SetRequest('J', 0); }

void TQr5Msg::MakeScopeStartRequest(const std::uint8_t (&settings)[7]) {
  std::memcpy(Payload(), settings, sizeof settings);
  SetRequest('P', sizeof settings);
  SetFlags(TransferMark);
}

void TQr5Msg::MakeScopeReadRequest(std::uint16_t first, std::uint8_t count) {
  PutU16(Payload(), first);
  Payload()[2] = count;
  SetRequest('Q', 3);
}

void TQr5Msg::MakeWriteConfigRequest(const std::uint8_t* config70) {
  std::memcpy(Payload(), config70, ConfigWireSize);
  SetRequest('R', ConfigWireSize);
}

void TQr5Msg::MakeReadConfigRequest() { SetRequest('S', 0); }
void TQr5Msg::MakeIoRequest() { SetRequest('T', 0); }
void TQr5Msg::MakeStoreConfigRequest() { SetRequest('U', 0); }
void TQr5Msg::MakeVersionsRequest() { SetRequest('V', 0); }

void TQr5Msg::MakeEndFirmwareRequest() {
  SetRequest('X', 0);
  SetFlags(TransferMark);
}

bool TQr5Msg::ReadFirmwareVersion(std::uint32_t& version) const {
  if (Command() != '"' || !HasLength(4)) return false;
  version = GetU32(Payload());
  return true;
}

bool TQr5Msg::IsLoginAccepted() const { return HasLength(1) && Payload()[0] != 0; }

bool TQr5Msg::ReadStatus(TDeviceStatus& status, std::uint8_t deviceCode) const {
  if (Command() != '@' || !HasLength(StatusSize) || Payload()[0] != deviceCode) return false;
  std::copy_n(Payload(), StatusSize, status.Bytes.begin());
  return true;
}

bool TQr5Msg::ReadIoWords(TIoWords& words) const {
  if (Command() != 'T' || !HasLength(8)) return false;
  words.W0 = GetU32(Payload());
  words.W1 = GetU32(Payload() + 4);
  return true;
}

bool TQr5Msg::ReadConfig(TDeviceConfig& config) const {
  if (Command() != 'S' || !HasLength(ConfigWireSize)) return false;
  TDeviceConfig received;
  SetConfigDefaults(received);  // byte 70 never travels and keeps its default
  std::copy_n(Payload(), ConfigWireSize, received.Bytes.begin());
  // The result is assembled in a local record, so `config` changes only once the response has
  // passed its checks.
  config = received;
  return true;
}

bool TQr5Msg::ReadClock(TDateTime& clock) const {
  if (Command() != 'J' || !HasLength(4)) return false;
  clock = DeviceSecondsToClock(GetU32(Payload()));
  return true;
}

bool TQr5Msg::ReadVersions(std::uint8_t (&block)[36]) const {
  // Only the length is checked here, not the command.
  if (!HasLength(VersionBlockSize)) return false;
  std::memcpy(block, Payload(), VersionBlockSize);
  return true;
}

bool TQr5Msg::ReadScopeRecords(std::uint8_t count, std::uint8_t* destination) const {
  // The product is taken in size_t so it cannot wrap: 255 records need 4080 bytes, which HasLength
  // refuses. A null destination turns the call into a check alone.
  std::size_t bytes = std::size_t{count} * ScopeRecordSize;
  if (!HasLength(bytes)) return false;
  if (destination) std::memcpy(destination, Payload(), bytes);
  return true;
}

bool TQr5Msg::ReadDump(std::uint8_t count, std::uint8_t* destination) const {
  // For example, a dump of 16 bytes needs length 24, and the data is copied from payload byte 8
  // on.
  if (!HasLength(std::size_t{count} + DebugHeaderSize)) return false;
  if (destination) std::memcpy(destination, Payload() + DebugHeaderSize, count);
  return true;
}

bool TQr5Msg::ReadRamTestResult(std::int32_t& result) const {
  if (!HasLength(DebugHeaderSize)) return false;
  // The result sits in payload bytes 2..5, where the request carried the address.
  result = GetI32(Payload() + 2);
  return true;
}

bool TQr5Msg::ReadTerminalReply(char (&reply)[201]) const {
  if (Length() < 1 || Payload()[0] != TerminalRequest) return false;
  // A response takes the place of its request and only its own `length` bytes
  // are copied: past them lie the request's bytes, never part of the reply.
  const std::size_t length = std::min<std::size_t>(Length(), MaxPayload);
  std::size_t chars = 0;
  // A zero count in payload[1] means an empty reply. Otherwise the text stops at its first zero,
  // at length-2 bytes, or at 200 characters, whichever comes first. For example, length 7 with
  // "abc",0 gives 3 characters, and reply[200] always has room for the zero.
  if (length > 2 && Payload()[1] != 0) {
    const std::uint8_t* text = Payload() + 2;
    const std::size_t within = std::min(length - 2, TerminalTextCap);
    while (chars < within && text[chars] != 0) ++chars;
    std::memcpy(reply, text, chars);
  }
  reply[chars] = 0;
  return true;
}

bool TQr5Msg::TakeEventRecord(TEventRecord& destination, std::size_t& offset) const {
  // The bound is written as a subtraction so that a large offset cannot overflow. A record that
  // would reach past the payload capacity is refused and the offset is left unchanged.
  if (offset > MaxPayload || MaxPayload - offset < EventRecordSize) return false;
  std::copy_n(Payload() + offset, EventRecordSize, destination.Bytes.begin());
  offset += EventRecordSize;
  return true;
}

std::uint32_t DateTimeToDeviceSeconds(TDateTime t) {
  // The board's own constant, in extended precision, so that the PC sets the same
  // second the original tool did.
  long double days = static_cast<long double>(t) - static_cast<long double>(DeviceEpoch());
  // The value is truncated toward zero. For example, epoch plus 1.5 days gives 129600 seconds.
  long double seconds = std::trunc(days * 86400.0000000000043L);
  // A PC clock outside the device's range sets the nearest time it can hold.
  if (!(seconds > 0)) return 0;
  // Anything past the largest 32-bit count becomes 0xFFFFFFFF.
  if (seconds > 4294967295.0L) return 0xFFFFFFFFu;
  return static_cast<std::uint32_t>(seconds);
}

// Each second adds 1/86400 of a day, so 86400 seconds land one day after the epoch.
TDateTime DeviceSecondsToClock(std::uint32_t seconds) { return DeviceEpoch() + seconds * 1.1574074074074073e-05; }
