#pragma once
// One connection to one board: the link state machine on its own thread, the
// shared device records, the request operations and the polling hold.

#include <atomic>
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

class TQr5Controller {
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

  // Created suspended: Resume() starts the thread.
  TQr5Controller(const TConnectionParams& params, std::int32_t deviceCode, const std::string& boardPassword,
                 std::int32_t passDelayMs, TNciBinding& library, TGuiInvoker guiInvoker);
  ~TQr5Controller();  // call on the GUI thread; returns promptly whatever the threads are doing
  TQr5Controller(const TQr5Controller&) = delete;
  TQr5Controller& operator=(const TQr5Controller&) = delete;

  void Resume();

  // Raised on the GUI thread once per queued response; set and cleared on the GUI thread.
  void SetOnRx(TRxHandler handler);
  bool HasOnRx();

  // Core operations.
  bool Exchange(TQr5Msg& request, TQr5Msg& response);
  bool Transact(TQr5Msg& message);

  // Wrappers: true only when a response came back and passed the check.
  bool WriteConfig();
  bool SyncClock();
  bool ClearEvents();
  bool StoreConfig();
  bool BeginTransfer(std::uint16_t count, std::uint8_t size);
  bool SendBlock(std::uint16_t index, std::size_t size, const std::uint8_t* data);
  bool FinishApplicationTransfer();
  bool FinishFirmwareTransfer();
  bool StartAcquisition(const std::uint8_t (&settings)[7]);
  bool ReadAcquisition(std::uint16_t first, std::uint8_t count, std::uint8_t* destination);
  bool TestMemory(std::int32_t address, std::int32_t length, std::int32_t& result);
  bool DumpMemory(std::int32_t address, std::uint8_t count, std::uint8_t* destination);
  bool SendTerminalLine(const std::string& text, char (&reply)[201]);
  bool ReadVersions(std::uint8_t (&destination)[36]);
  bool ReadEvents(std::uint16_t first, std::uint8_t count, TQr5Msg& response);  // 'E', any response

  // Accessors (under the data lock unless noted).
  std::uint8_t GetLinkState();
  void SetLinkState(std::uint8_t state);
  void RestartLink();
  bool IsLinkHeld();
  bool IsLinkOk();
  bool IsLinkFailed();
  bool IsPolling();
  void SetPollHold(bool on);
  std::uint32_t GetFirmwareVersion();
  TDateTime GetDeviceClock();
  TDeviceStatus GetStatus();           // copy of the last accepted status
  TLineLevels GetLineLevels();
  TDeviceIdentity DeviceIdentity();    // status bytes 50..56
  std::int32_t GetPollCounter() const { return PollCounter.load(); }
  std::uint8_t TransportCode() const { return Params.TransportCode(); }

  // The working configuration: the console edits it in place on the GUI
  // thread; the controller thread writes it only while the link comes up.
  TDeviceConfig Config;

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
  TLineLevels Levels;
  std::atomic<bool> HoldPolling{false};
  std::uint8_t State = StateConnect;
  TMsgQueue MsgQueue{QueueCapacity};
  std::unique_ptr<TRxSchedule> RxSchedule;
  std::mutex RxScheduleLock;
  std::atomic<std::int32_t> PollCounter{0};
  std::atomic<bool> Polling{false};
  const std::int32_t PassDelay;
  bool ConnectionCreated = false;  // controller thread only

  std::atomic<bool> Terminated{false};
  std::atomic<bool> ShuttingDown{false};  // handed to the GUI invoker as `cancelled`
  std::atomic<bool> ThreadFinished{false};
  std::mutex SleepLock;
  std::condition_variable SleepWake;
  std::thread Thread;
};
