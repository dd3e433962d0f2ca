// Every decoder of a board's reply: the 242-byte record as the library hands
// it back, read by each reader, and what the program derives from it.
#include <algorithm>
#include <cstring>
#include <sstream>

#include "FuzzInput.h"
#include "events/EventFile.h"
#include "link/DeviceData.h"
#include "link/Qr5Msg.h"
#include "scope/DebugFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TFuzzInput input(data, size);
  // The caller's side of a reader: how many records or bytes it asked for, and the device code it expects.
  const std::uint8_t count = input.Byte();
  const std::uint8_t deviceCode = input.Byte();
  const std::string record = input.Rest();
  TQr5Msg msg;
  std::memcpy(msg.Data(), record.data(), std::min(record.size(), TQr5Msg::Size));
  FUZZ_CHECK(msg.Length() == msg.Data()[TQr5Msg::LengthOffset]);

  std::uint32_t firmware = 0;
  msg.ReadFirmwareVersion(firmware);
  (void)msg.IsLoginAccepted();

  TDeviceStatus status;
  if (msg.ReadStatus(status, deviceCode)) {
    (void)LevelsFromStatus(status);
    (void)status.Identity();
    (void)status.EventCount();
    (void)status.LineSignalLf();
    (void)status.LineSignalHf();
  }
  TIoWords words;
  if (msg.ReadIoWords(words)) {
    (void)LevelsFromIoWords(words);
    ApplyIoWords(status, words);
  }
  TDeviceConfig config;
  if (msg.ReadConfig(config)) {
    (void)config.PhoneNumber();
    FUZZ_CHECK(config.Password().size() <= TDeviceConfig::PasswordMax);
    (void)config.Termination();
    (void)config.ArmTimerStart();
    (void)config.ArmTimerEnd();
    std::stringstream stream;
    FUZZ_CHECK(WriteConfigRecord(config, stream));
    TDeviceConfig back;
    FUZZ_CHECK(ReadConfigRecord(back, stream));
    FUZZ_CHECK(back.Bytes == config.Bytes);
  }
  TDateTime clock = 0;
  msg.ReadClock(clock);
  std::uint8_t versions[36];
  if (msg.ReadVersions(versions)) {
    TVersionBlock block;
    std::memcpy(block.Bytes.data(), versions, sizeof versions);
    (void)block.DownloadDate();
    (void)block.ApplicationVersion();
    (void)block.CompilerVersion();
  }

  // Acquisition blocks and memory dumps are copied into a buffer the caller sized.
  std::vector<std::uint8_t> scope(static_cast<std::size_t>(count) * 16);
  msg.ReadScopeRecords(count, nullptr);
  msg.ReadScopeRecords(count, scope.data());
  std::vector<std::uint8_t> dump(count);
  if (msg.ReadDump(count, dump.data())) (void)DumpLines(0x1000, dump.data(), dump.size());
  std::int32_t ramResult = 0;
  if (msg.ReadRamTestResult(ramResult)) (void)RamTestLine(0, RamTestSize(count), ramResult);
  char reply[201];
  if (msg.ReadTerminalReply(reply)) {
    FUZZ_CHECK(std::memchr(reply, 0, sizeof reply) != nullptr);
    (void)TerminalReplyLines(reply);
  }

  TEventRecord event;
  std::size_t offset = 0;
  for (int taken = 0; taken < 32 && msg.TakeEventRecord(event, offset); ++taken) {
    (void)EventTime(event);
    (void)event.ExtIo();
    (void)event.Aux();
  }

  // The raw record read back from a stream, as the configuration file does.
  TDeviceConfig fromStream;
  std::istringstream stream(record);
  ReadConfigRecord(fromStream, stream);
  return 0;
}
