#pragma once
// One connection to one board: the link state machine on its own thread, the
// shared device records, the request operations and the polling hold.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "common/DateTime.h"
#include "link/ConnectionParams.h"
#include "link/DeviceData.h"
#include "link/NciBinding.h"
#include "link/Qr5Msg.h"
#include "link/Qr5Requests.h"
#include "link/UlmSync.h"

class TQr5Controller;

// Runs `work` on the GUI thread and waits until it has run. Must give up and
// return false (without running `work` later) once `cancelled` becomes true,
// so that destruction never waits on a GUI thread that is busy destroying us.
using TGuiInvoker = std::function<bool(const std::function<void()>& work, const std::atomic<bool>& cancelled)>;

// An invoker that runs the work directly on the calling thread (tests, tools).
TGuiInvoker DirectInvoker();

class TRxSchedule {
public:
  explicit TRxSchedule(TQr5Controller& controller);
  ~TRxSchedule();  // asks to terminate and waits for the thread
  void Start();
  void Terminate();

private:
  void Run();
  TQr5Controller& Controller;
  TQr5Msg Buffer;
  std::atomic<bool> Terminated{false};
  std::thread Thread;
};

class TQr5Controller final : public TQr5Requests {
public:
  using TRxHandler = std::function<void(TQr5Controller* sender)>;

  enum TLinkState : std::uint8_t {
    StateConnect = 0, StateWaitConnection = 1, StateLogin = 2, StateFirmwareVersion = 3, StateConfiguration = 4,
    StateUnused = 5, StateFirstStatus = 6, StateStatus = 7, StateIoPoll = 8, StateHeld = 9, StateClock = 10,
    StateRecovery = 11, StateFailed = 12
  };
  static constexpr std::int32_t ConnectTimeoutMs = 60000;
  static constexpr std::int32_t BridgeTxTimeoutMs = 10000;
  static constexpr std::int32_t LinkLockTimeoutMs = 6000;
  static constexpr std::int32_t QueueCapacity = 4;
  static constexpr std::int32_t RetryPauseMs = 1000;  // between set-ups while the board restarts

  // Created suspended: Resume() starts the thread.
  TQr5Controller(const TConnectionParams& params, std::int32_t deviceCode, const std::string& boardPassword,
                 std::int32_t passDelayMs, TNciBinding& library, TGuiInvoker guiInvoker);
  ~TQr5Controller() override;  // call on the GUI thread; returns promptly whatever the threads are doing
  TQr5Controller(const TQr5Controller&) = delete;
  TQr5Controller& operator=(const TQr5Controller&) = delete;

  void Resume();
  // The library's wait for the connection (60 s unless changed before Resume).
  void SetConnectTimeout(std::int32_t ms) { ConnectTimeout = ms; }
  // While the link waits for the connection after a failed attempt: the
  // number of the attempt under way and why the last one failed.
  bool ConnectProgress(std::int32_t& attempt, std::string& lastReason);

  // Raised on the GUI thread once per queued response; set and cleared on the GUI thread.
  void SetOnRx(TRxHandler handler);
  bool HasOnRx();

  // Core operations.
  bool Exchange(TQr5Msg& request, TQr5Msg& response);
  bool Transact(TQr5Msg& message);

  // Wrappers: true only when a response came back and passed the check.
  bool WriteConfig() override;
  bool SyncClock() override;
  bool ClearEvents() override;
  bool StoreConfig() override;
  bool BeginTransfer(std::uint16_t count, std::uint8_t size) override;
  bool SendBlock(std::uint16_t index, std::size_t size, const std::uint8_t* data) override;
  bool FinishApplicationTransfer() override;
  bool FinishFirmwareTransfer() override;
  bool StartAcquisition(const std::uint8_t (&settings)[7]) override;
  bool ReadAcquisition(std::uint16_t first, std::uint8_t count, std::uint8_t* destination) override;
  bool ReadFreshStatus() override;
  bool TestMemory(std::int32_t address, std::int32_t length, std::int32_t& result) override;
  bool DumpMemory(std::int32_t address, std::uint8_t count, std::uint8_t* destination) override;
  bool SendTerminalLine(const std::string& text, char (&reply)[201]) override;
  bool ReadVersions(std::uint8_t (&destination)[36]) override;
  bool ReadEvents(std::uint16_t first, std::uint8_t count, TQr5Msg& response) override;  // 'E', any response
  // Logs in with `boardPassword`; on success the library replays this login
  // after a reconnect and the link state machine uses it from now on.
  bool ChangeLogin(const std::string& boardPassword) override;

  // The working configuration, under the data lock: the GUI edits it while the
  // link thread may rewrite it when the link comes up again after a restart.
  TDeviceConfig GetConfig() override;
  void SetConfig(const TDeviceConfig& config) override;
  void UpdateConfig(const std::function<void(TDeviceConfig&)>& edit) override;

  // Accessors (under the data lock unless noted).
  TControllerSnapshot Snapshot() override;
  // Why the link failed for good (state 12): the library's explanation, or
  // the board's refusal of the board password. "" while it has not failed.
  std::string FailureReason() override;
  std::uint8_t GetLinkState();
  void SetLinkState(std::uint8_t state);
  // Back to the connect step; the link counts as not polling from this moment.
  void RestartLink() override;
  void RestartLinkWithin(std::int32_t withinMs) override;
  bool IsLinkHeld() override;
  bool IsLinkOk() override;
  bool IsLinkFailed() override;
  bool IsPolling() override;
  void SetPollHold(bool on) override;
  std::uint32_t GetFirmwareVersion() override;
  TDateTime GetDeviceClock() override;
  TDeviceStatus GetStatus() override;  // copy of the last accepted status
  TLineLevels GetLineLevels();
  TDeviceIdentity DeviceIdentity() override;  // status bytes 50..56
  std::int32_t GetPollCounter() const { return PollCounter.load(); }
  std::uint8_t TransportCode() const override { return Params.TransportCode(); }

private:
  friend class TRxSchedule;
  void ThreadBody();
  void Automa();
  void RunState(std::uint8_t state);
  void Connect();
  void WaitForConnection();
  void ReadFirmwareVersion();
  void Login();
  void ReadConfiguration();
  void ReadFirstStatus();
  void ReadPeriodicStatus();
  void PollInputsOutputs();
  void StayHeld();
  void ReadClock();
  void Recover();
  void GiveUp();
  // Records why the link fails, then moves to the failed state; while a
  // restarting board is awaited, back to the connect step instead, unless
  // the failure is `final` (a refused password).
  void Fail(std::uint8_t from, const std::string& reason, bool final = false);
  std::string LibraryReason();
  // Moves to `next` only if no other thread changed the state meanwhile
  // (a RestartLink during a request must not be overwritten by its outcome).
  void Advance(std::uint8_t from, std::uint8_t next);
  void StartRxSchedule();
  void StopRxSchedule();
  // Sleeps up to `ms`; false when termination cut the sleep short.
  bool Pause(std::int32_t ms);
  void RequestTermination();
  void Deliver();
  // Exchange/Transact that run `whileLocked` still holding LinkLock once the
  // library answered.
  bool ExchangeThen(TQr5Msg& request, TQr5Msg& response, const std::function<void()>& whileLocked);
  bool TransactThen(TQr5Msg& message, const std::function<void()>& whileLocked);

  TNciBinding& Library;
  TGuiInvoker GuiInvoker;
  TDeviceConfig Config;  // under DataLock
  TRxHandler OnRx;
  std::mutex OnRxLock;

  std::uint32_t FirmwareVersion = 0;
  TDeviceStatus Status;
  std::int32_t DeviceCode;
  TDateTime Clock = 0;
  TUlmMutex DataLock;
  TUlmMutex LinkLock;
  const TConnectionParams Params;
  std::string BoardPassword;
  std::string Failure;  // under DataLock
  // While set (under DataLock), a failed set-up starts again until the deadline.
  bool Reconnecting = false;
  std::chrono::steady_clock::time_point ReconnectDeadline;
  std::int32_t ReconnectWithinMs = 0;
  bool RetryPending = false;  // controller thread: pause before the next set-up
  TLineLevels Levels;
  std::atomic<bool> HoldPolling{false};
  std::uint8_t State = StateConnect;
  TMsgQueue MsgQueue{QueueCapacity};
  std::unique_ptr<TRxSchedule> RxSchedule;
  std::mutex RxScheduleLock;
  std::atomic<std::int32_t> PollCounter{0};
  std::atomic<bool> Polling{false};
  const std::int32_t PassDelay;
  std::atomic<std::int32_t> ConnectTimeout{ConnectTimeoutMs};
  bool ConnectionCreated = false;  // controller thread only

  std::atomic<bool> Terminated{false};
  std::atomic<bool> ShuttingDown{false};  // handed to the GUI invoker as `cancelled`
  std::atomic<bool> ThreadFinished{false};
  std::mutex SleepLock;
  std::condition_variable SleepWake;
  std::thread Thread;
};
