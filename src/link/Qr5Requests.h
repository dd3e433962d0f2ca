#pragma once
// What the forms and the transfer steps ask of a connection. TQr5Controller
// is the real one; tests hand the steps a fake that records the calls.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "common/DateTime.h"
#include "link/DeviceData.h"
#include "link/Qr5Msg.h"

// One consistent view of the records the link keeps up to date, taken under
// the controller's data lock.
struct TControllerSnapshot {
  TDeviceStatus Status;
  TLineLevels Levels;
  TDateTime Clock = 0;
  std::uint8_t LinkState = 0;
  bool Polling = false;
};

class TQr5Requests {
public:
  virtual ~TQr5Requests() = default;

  // Request operations: true only when a response came back and passed its check;
  // outputs are written only on success.
  virtual bool WriteConfig() = 0;  // sends the working configuration
  virtual bool StoreConfig() = 0;
  virtual bool SyncClock() = 0;
  virtual bool ClearEvents() = 0;
  virtual bool ReadEvents(std::uint16_t first, std::uint8_t count, TQr5Msg& response) = 0;  // 'E', any response
  virtual bool ReadVersions(std::uint8_t (&destination)[36]) = 0;
  virtual bool BeginTransfer(std::uint16_t count, std::uint8_t size) = 0;
  virtual bool SendBlock(std::uint16_t index, std::size_t size, const std::uint8_t* data) = 0;
  virtual bool FinishApplicationTransfer() = 0;
  virtual bool FinishFirmwareTransfer() = 0;
  virtual bool StartAcquisition(const std::uint8_t (&settings)[7]) = 0;
  virtual bool ReadAcquisition(std::uint16_t first, std::uint8_t count, std::uint8_t* destination) = 0;
  virtual bool ReadFreshStatus() = 0;  // a status read now, outside the poll's rhythm
  virtual bool TestMemory(std::int32_t address, std::int32_t length, std::int32_t& result) = 0;
  virtual bool DumpMemory(std::int32_t address, std::uint8_t count, std::uint8_t* destination) = 0;
  virtual bool SendTerminalLine(const std::string& text, char (&reply)[201]) = 0;
  virtual bool ChangeLogin(const std::string& boardPassword) = 0;  // logs in again with a new board password

  // The working configuration, shared with the link thread: always through these.
  virtual TDeviceConfig GetConfig() = 0;
  virtual void SetConfig(const TDeviceConfig& config) = 0;
  virtual void UpdateConfig(const std::function<void(TDeviceConfig&)>& edit) = 0;

  virtual TControllerSnapshot Snapshot() = 0;
  virtual TDeviceStatus GetStatus() = 0;
  virtual TDeviceIdentity DeviceIdentity() = 0;
  virtual std::uint32_t GetFirmwareVersion() = 0;
  virtual TDateTime GetDeviceClock() = 0;
  virtual std::uint8_t TransportCode() const = 0;

  // The poll loop parks while the hold is on; long transfers hold it.
  virtual void SetPollHold(bool on) = 0;
  virtual bool IsLinkHeld() = 0;
  virtual bool IsPolling() = 0;
  virtual bool IsLinkOk() = 0;
  virtual bool IsLinkFailed() = 0;
  virtual void RestartLink() = 0;
  // RestartLink for a board that is restarting: a set-up that fails (the board
  // still silent) starts again, until the board answers or `withinMs` have
  // passed; only then does the link fail.
  virtual void RestartLinkWithin(std::int32_t withinMs) = 0;
  // Why the link failed for good; "" while it has not.
  virtual std::string FailureReason() = 0;
};

// Holds the poll loop for one scope; released however the scope is left.
class TPollingHold {
public:
  explicit TPollingHold(TQr5Requests& link) : Link(link) { Link.SetPollHold(true); }
  ~TPollingHold() { Link.SetPollHold(false); }
  TPollingHold(const TPollingHold&) = delete;
  TPollingHold& operator=(const TPollingHold&) = delete;

private:
  TQr5Requests& Link;
};
