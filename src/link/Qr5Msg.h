#pragma once
// One request or response exchanged with the board: the 242-byte record the
// communication library reads and writes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "nci/NciRecords.h"
#include "common/DateTime.h"

struct TDeviceStatus;
struct TDeviceConfig;
struct TEventRecord;
struct TIoWords;

class TQr5Msg {
public:
  static constexpr std::size_t Size = ncirecord::message::Size;
  static constexpr std::size_t MaxPayload = ncirecord::message::MaxPayload;
  static constexpr std::size_t CommandOffset = ncirecord::message::CommandOffset;
  static constexpr std::size_t PayloadOffset = ncirecord::message::PayloadOffset;
  static constexpr std::size_t FlagsOffset = ncirecord::message::FlagsOffset;
  static constexpr std::size_t StatusOffset = ncirecord::message::StatusOffset;
  static constexpr std::size_t LengthOffset = ncirecord::message::LengthOffset;
  static constexpr std::size_t TailOffset = ncirecord::message::TailOffset;
  static constexpr std::uint8_t LoginMask = 0xD3;
  static constexpr std::uint8_t TransferMark = 0x80;
  static constexpr std::size_t TerminalTextCap = 200;
  static constexpr std::size_t MaxBlockData = MaxPayload - 2;  // data bytes one 'A' request can carry

  TQr5Msg();
  TQr5Msg(const TQr5Msg& other);
  TQr5Msg& operator=(const TQr5Msg& other);
  virtual ~TQr5Msg();

  // The record handed to the library.
  std::uint8_t* Data() { return Bytes.data(); }
  const std::uint8_t* Data() const { return Bytes.data(); }

  char Command() const;
  std::uint8_t Length() const;
  std::uint8_t Flags() const;
  std::uint8_t Status() const;
  std::uint8_t* Payload();
  const std::uint8_t* Payload() const;
  void SetCommand(char command);
  void SetLength(std::uint8_t length);
  void SetFlags(std::uint8_t flags);
  void SetStatus(std::uint8_t status);

  // Copy rule: command, length, flags, status, the tail bytes and the first
  // `length` payload bytes; payload beyond `length` is left as it was.
  void CopyFrom(const TQr5Msg& other);

  // Builders: each writes the command, the payload and the length (and the
  // flags mark where noted), nothing else.
  void MakeFirmwareVersionRequest();
  void MakeLoginRequest(const std::string& password);
  void MakeDumpRequest(std::int32_t address, std::uint8_t count);          // flags 0x80
  void MakeRamTestRequest(std::int32_t address, std::int32_t length);      // flags 0x80
  void MakeTerminalRequest(const std::string& text);                        // flags 0x80
  void MakeStatusRequest();
  // size = number of data bytes (length = size + 2), at most MaxBlockData; flags 0x80
  void MakeBlockRequest(std::uint16_t index, std::size_t size, const std::uint8_t* data);
  void MakeEndApplicationRequest();                                        // flags 0x80
  void MakeBeginTransferRequest(std::uint16_t count, std::uint8_t size);   // flags 0x80
  void MakeSetClockRequest(TDateTime now);
  void MakeReadEventsRequest(std::uint16_t first, std::uint8_t count);
  void MakeClearEventsRequest();
  void MakeReadClockRequest();
  void MakeScopeStartRequest(const std::uint8_t (&settings)[7]);            // flags 0x80
  void MakeScopeReadRequest(std::uint16_t first, std::uint8_t count);
  void MakeWriteConfigRequest(const std::uint8_t* config70);
  void MakeReadConfigRequest();
  void MakeIoRequest();
  void MakeStoreConfigRequest();
  void MakeVersionsRequest();
  void MakeEndFirmwareRequest();                                           // flags 0x80

  // Readers: false (output untouched) when the response fails its rule.
  bool ReadFirmwareVersion(std::uint32_t& version) const;     // cmd 0x22, length 4
  bool IsLoginAccepted() const;                                // length 1, payload[0] != 0
  bool ReadStatus(TDeviceStatus& status, std::uint8_t deviceCode) const;  // cmd '@', length 74, payload[0] == code
  bool ReadIoWords(TIoWords& words) const;                     // cmd 'T', length 8
  bool ReadConfig(TDeviceConfig& config) const;                // cmd 'S', length 70; byte 70 at its default
  bool ReadClock(TDateTime& clock) const;                      // cmd 'J', length 4
  bool ReadVersions(std::uint8_t (&block)[36]) const;          // length 36
  bool ReadScopeRecords(std::uint8_t count, std::uint8_t* destination) const;  // length count*16; destination may be null
  bool ReadDump(std::uint8_t count, std::uint8_t* destination) const;          // length count+8; bytes from payload 8
  bool ReadRamTestResult(std::int32_t& result) const;          // length 8; int32 at payload 2
  bool ReadTerminalReply(char (&reply)[201]) const;            // payload[0] == 5; text only within length
  // Copies the 14 payload bytes at `offset` and advances it by 14.
  bool TakeEventRecord(TEventRecord& destination, std::size_t& offset) const;

private:
  bool HasLength(std::size_t expected) const;
  void SetRequest(char command, std::size_t length);

  std::array<std::uint8_t, Size> Bytes{};
};

// Device time <-> platform date-time with the board's own constants.
std::uint32_t DateTimeToDeviceSeconds(TDateTime t);   // extended precision, x 86400.0000000000043
TDateTime DeviceSecondsToClock(std::uint32_t seconds);  // x 1.1574074074074073e-05 days
