#include "link/Qr5Controller.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <utility>

#include "common/Log.h"
#include "common/Translate.h"
#include "link/LibraryReason.h"

namespace {

constexpr std::int32_t StartDelayMs = 40;
constexpr std::int32_t SettleDelayMs = 100;
constexpr std::int32_t HeldSleepMs = 100;
constexpr std::int32_t RecoverySleepMs = 100;
constexpr std::int32_t DeliveryWaitMs = 200;
constexpr std::int32_t FirstDestroySleepMs = 200;
constexpr std::int32_t SecondDestroySleepMs = 250;
constexpr std::int32_t PollsPerClockRead = 400;
constexpr std::int32_t PollsPerStatusRead = 64;
constexpr std::int32_t ReadClockSoon = 1000;
constexpr std::int64_t MinConnectWaitMs = 1000;  // at or above PollsPerClockRead: the next poll reads the clock
constexpr const char* LogArea = "link";

// The set-up steps, a recovery and giving up are worth a line; the poll loop's
// own turns are not.
void LogStep(std::uint8_t from, std::uint8_t next) {
  if (next == from) return;
  const std::string line = "link state " + std::to_string(from) + " -> " + std::to_string(next);
  if (next == TQr5Controller::StateFailed || next == TQr5Controller::StateRecovery)
    LogWarning(LogArea, line);
  else if (from < TQr5Controller::StateStatus || from == TQr5Controller::StateRecovery)
    LogInfo(LogArea, line);
}

// Holds a TUlmMutex for one scope, waiting without a limit.
class TLockHold {
public:
  explicit TLockHold(TUlmMutex& mutex) : Mutex(mutex) { Mutex.Acquire(); }
  ~TLockHold() { Mutex.Release(); }
  TLockHold(const TLockHold&) = delete;
  TLockHold& operator=(const TLockHold&) = delete;

private:
  TUlmMutex& Mutex;
};

// One nice step above normal for the calling thread. Raising a priority needs
// CAP_SYS_NICE (or a permissive RLIMIT_NICE); without it the link simply runs
// at normal priority, which only costs some latency under load.
void RaiseCurrentThreadPriority() {
  const auto threadId = static_cast<id_t>(syscall(SYS_gettid));
  errno = 0;
  const int current = getpriority(PRIO_PROCESS, threadId);
  if (current == -1 && errno != 0) return;
  (void)setpriority(PRIO_PROCESS, threadId, current - 1);
}

}  // namespace

TGuiInvoker DirectInvoker() {
  return [](const std::function<void()>& work, const std::atomic<bool>& cancelled) {
    if (cancelled.load()) return false;
    work();
    return true;
  };
}

// ---------------------------------------------------------------------------
// Delivery thread

TRxSchedule::TRxSchedule(TQr5Controller& controller) : Controller(controller) {}

TRxSchedule::~TRxSchedule() {
  Terminate();
  if (Thread.joinable()) Thread.join();
}

void TRxSchedule::Start() { Thread = std::thread([this] { Run(); }); }

void TRxSchedule::Terminate() { Terminated = true; }

void TRxSchedule::Run() {
  // A batch thread does not take the processor from the link thread the
  // moment a response is queued: it runs while the link waits on the board,
  // which halves the context switches per poll.
  sched_param normal{};
  (void)pthread_setschedparam(pthread_self(), SCHED_BATCH, &normal);
  while (!Terminated) {
    try {
      if (!Controller.MsgQueue.Get(Buffer, DeliveryWaitMs)) continue;
      // Nobody listens yet (or any more): the response is dropped.
      if (!Controller.HasOnRx()) continue;
      Controller.GuiInvoker([this] { Controller.Deliver(); }, Controller.ShuttingDown);
    } catch (...) {
      // A failing delivery must not end deliveries for the rest of the connection.
      LogWarning(LogArea, "a delivery failed with an exception");
    }
  }
}

// ---------------------------------------------------------------------------
// Construction and destruction

TQr5Controller::TQr5Controller(const TConnectionParams& params, std::int32_t deviceCode,
                               const std::string& boardPassword, std::int32_t passDelayMs, TNciBinding& library,
                               TGuiInvoker guiInvoker)
    : Library(library),
      GuiInvoker(guiInvoker ? std::move(guiInvoker) : DirectInvoker()),
      DeviceCode(deviceCode),
      Params(params),
      BoardPassword(boardPassword),
      PassDelay(passDelayMs) {}

TQr5Controller::~TQr5Controller() {
  // From here on a delivery waiting for the GUI thread gives up: the GUI
  // thread is busy right here and will not serve it.
  ShuttingDown = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(FirstDestroySleepMs));
  RequestTermination();
  StopRxSchedule();
  SetOnRx(nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(SecondDestroySleepMs));
  // A thread still inside the library (the 60 s connection wait, a request
  // within its time-out) is cut short: deleting the connection makes the
  // library abandon the running call. Destruction never waits on LinkLock.
  if (Thread.joinable() && !ThreadFinished) Library.DeleteConnection();
  if (Thread.joinable()) Thread.join();
  // The controller thread has ended, so nobody else talks to the library now.
  Library.DeleteConnection();
}

void TQr5Controller::Resume() {
  if (Thread.joinable()) return;
  Thread = std::thread([this] {
    ThreadBody();
    ThreadFinished = true;
  });
}

void TQr5Controller::RequestTermination() {
  {
    std::lock_guard<std::mutex> hold(SleepLock);
    Terminated = true;
  }
  SleepWake.notify_all();
  // A controller blocked in Put on a full queue is released with false.
  MsgQueue.Shutdown();
}

bool TQr5Controller::Pause(std::int32_t ms) {
  std::unique_lock<std::mutex> hold(SleepLock);
  return !SleepWake.wait_for(hold, std::chrono::milliseconds(ms), [this] { return Terminated.load(); });
}

void TQr5Controller::StartRxSchedule() {
  std::lock_guard<std::mutex> hold(RxScheduleLock);
  if (Terminated) return;  // destruction already began: nothing to deliver to
  RxSchedule = std::make_unique<TRxSchedule>(*this);
  RxSchedule->Start();
}

void TQr5Controller::StopRxSchedule() {
  std::unique_ptr<TRxSchedule> schedule;
  {
    std::lock_guard<std::mutex> hold(RxScheduleLock);
    schedule = std::move(RxSchedule);
  }
  schedule.reset();  // waits for the delivery thread to end
}

// ---------------------------------------------------------------------------
// Delivery to the GUI

void TQr5Controller::SetOnRx(TRxHandler handler) {
  std::lock_guard<std::mutex> hold(OnRxLock);
  OnRx = std::move(handler);
}

bool TQr5Controller::HasOnRx() {
  std::lock_guard<std::mutex> hold(OnRxLock);
  return static_cast<bool>(OnRx);
}

void TQr5Controller::Deliver() {
  TRxHandler handler;
  {
    std::lock_guard<std::mutex> hold(OnRxLock);
    handler = OnRx;
  }
  // Called outside the lock: the handler may well detach itself.
  if (handler) handler(this);
}

// ---------------------------------------------------------------------------
// Controller thread and state machine

void TQr5Controller::ThreadBody() {
  if (!Pause(StartDelayMs)) return;
  // Started before the raise, so that the delivery thread keeps the normal priority.
  StartRxSchedule();
  RaiseCurrentThreadPriority();
  if (!Pause(SettleDelayMs)) return;
  while (!Terminated) {
    try {
      if (PassDelay != 0 && !Pause(PassDelay)) break;
      Automa();
    } catch (...) {
      // One failed pass must not end the link; the next pass decides again.
      LogWarning(LogArea, "a pass of the link state machine failed with an exception");
    }
  }
}

void TQr5Controller::Automa() { RunState(GetLinkState()); }

void TQr5Controller::RunState(std::uint8_t state) {
  switch (state) {
    case StateConnect: Connect(); break;
    case StateWaitConnection: WaitForConnection(); break;
    case StateFirmwareVersion: ReadFirmwareVersion(); break;
    case StateLogin: Login(); break;
    case StateConfiguration: ReadConfiguration(); break;
    case StateFirstStatus: ReadFirstStatus(); break;
    case StateStatus: ReadPeriodicStatus(); break;
    case StateIoPoll: PollInputsOutputs(); break;
    case StateHeld: StayHeld(); break;
    case StateClock: ReadClock(); break;
    case StateRecovery: Recover(); break;
    case StateFailed: GiveUp(); break;
    default: break;  // 5 and anything else: no action
  }
}

void TQr5Controller::Advance(std::uint8_t from, std::uint8_t next) {
  TLockHold hold(DataLock);
  if (State != from) return;
  State = next;
  LogStep(from, next);
}

void TQr5Controller::Connect() {
  Polling = false;
  // A board that is restarting is asked again, not hammered.
  if (RetryPending) {
    RetryPending = false;
    if (!Pause(RetryPauseMs)) return;
  }
  // The library keeps one current connection and closes it itself when a new
  // one is created. After RestartLink we still delete the old one first: the
  // port or socket is then surely closed before the new connection opens it
  // again (a serial port cannot be opened twice), whatever library is bound.
  if (ConnectionCreated) {
    Library.DeleteConnection();
    ConnectionCreated = false;
  }
  const bool created = Library.CreateNewConnection(Params.Bytes.data());
  ConnectionCreated = created;
  if (!created || !Library.IsValid()) {
    Fail(StateConnect, LibraryReason());
    return;
  }
  Advance(StateConnect, StateWaitConnection);
  // We poll; the library's callbacks stay unused.
  Library.SetNotifyRx(nullptr);
  Library.SetNotifyError(nullptr);
}

void TQr5Controller::WaitForConnection() {
  std::int32_t waitMs = ConnectTimeout;
  {
    // Never wait past the deadline of a restarting board.
    TLockHold hold(DataLock);
    if (Reconnecting) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(ReconnectDeadline -
                                                                              std::chrono::steady_clock::now());
      waitMs = static_cast<std::int32_t>(std::clamp<std::int64_t>(left.count(), MinConnectWaitMs,
                                                                  std::max<std::int64_t>(waitMs, MinConnectWaitMs)));
    }
  }
  const bool connected = Library.WaitToConnect(waitMs);
  if (!connected) {
    Fail(StateWaitConnection, LibraryReason());
    return;
  }
  Advance(StateWaitConnection, StateFirmwareVersion);
}

void TQr5Controller::ReadFirmwareVersion() {
  if (Params.TransportCode() == TConnectionParams::BridgeTcp) Library.SetTxTimeout(BridgeTxTimeoutMs);
  TQr5Msg request, response;
  request.MakeFirmwareVersionRequest();
  std::uint32_t version = 0;
  if (!Exchange(request, response) || !response.ReadFirmwareVersion(version)) {
    Fail(StateFirmwareVersion, LibraryReason());
    return;
  }
  {
    TLockHold hold(DataLock);
    FirmwareVersion = version;
  }
  Advance(StateFirmwareVersion, StateLogin);
}

void TQr5Controller::Login() {
  TQr5Msg request, response;
  std::string password;
  {
    TLockHold hold(DataLock);
    password = BoardPassword;
  }
  request.MakeLoginRequest(password);
  if (!Exchange(request, response)) {
    Fail(StateLogin, LibraryReason());
    return;
  }
  if (!response.IsLoginAccepted()) {
    Fail(StateLogin, _("la scheda ha rifiutato la password della scheda"), true);
    return;
  }
  Advance(StateLogin, StateConfiguration);
}

void TQr5Controller::ReadConfiguration() {
  TQr5Msg request, response;
  request.MakeReadConfigRequest();
  TDeviceConfig received;
  if (!Exchange(request, response) || !response.ReadConfig(received)) {
    Fail(StateConfiguration, LibraryReason());
    return;
  }
  {
    TLockHold hold(DataLock);
    Config = received;
  }
  PollCounter = ReadClockSoon;
  Advance(StateConfiguration, StateFirstStatus);
}

void TQr5Controller::ReadFirstStatus() {
  TQr5Msg request, response;
  request.MakeStatusRequest();
  TDeviceStatus received;
  if (!Exchange(request, response) || !response.ReadStatus(received, static_cast<std::uint8_t>(DeviceCode))) {
    Fail(StateFirstStatus, LibraryReason());
    return;
  }
  {
    TLockHold hold(DataLock);
    Status = received;
    Levels = LevelsFromStatus(received);
    // The board answers again: from now on a failure is a failure.
    Reconnecting = false;
  }
  Advance(StateFirstStatus, StateIoPoll);
}

void TQr5Controller::ReadPeriodicStatus() {
  TQr5Msg request, response;
  request.MakeStatusRequest();
  TDeviceStatus received;
  if (!Exchange(request, response) || !response.ReadStatus(received, static_cast<std::uint8_t>(DeviceCode))) {
    Advance(StateStatus, StateRecovery);
    return;
  }
  {
    TLockHold hold(DataLock);
    Status = received;
  }
  Advance(StateStatus, StateIoPoll);
  {
    TLockHold hold(DataLock);
    Levels = LevelsFromStatus(received);
  }
  MsgQueue.Put(response);
}

void TQr5Controller::PollInputsOutputs() {
  {
    // A RestartLink since the state was read must not be undone: the link
    // counts as polling only while it is still in the poll state.
    TLockHold hold(DataLock);
    if (State != StateIoPoll) return;
    Polling = true;
  }
  TQr5Msg request, response;
  request.MakeIoRequest();
  TIoWords words;
  if (!Exchange(request, response) || !response.ReadIoWords(words)) {
    Advance(StateIoPoll, StateRecovery);
    return;
  }
  {
    TLockHold hold(DataLock);
    Levels = LevelsFromIoWords(words);
    ApplyIoWords(Status, words);
  }
  // fetch_add keeps a concurrent SyncClock's store from being half lost.
  const std::int32_t polls = PollCounter.fetch_add(1) + 1;
  std::uint8_t next = StateIoPoll;
  if (polls >= PollsPerClockRead)
    next = StateClock;
  else if (polls % PollsPerStatusRead == 0)
    next = StateStatus;
  Advance(StateIoPoll, next);
  MsgQueue.Put(response);
  if (HoldPolling) Advance(next, StateHeld);
}

void TQr5Controller::StayHeld() {
  Pause(HeldSleepMs);
  if (!HoldPolling) Advance(StateHeld, StateStatus);
}

void TQr5Controller::ReadClock() {
  PollCounter = 0;
  TQr5Msg request, response;
  request.MakeReadClockRequest();
  TDateTime clock = 0;
  if (!Exchange(request, response) || !response.ReadClock(clock)) {
    Advance(StateClock, StateRecovery);
    return;
  }
  {
    TLockHold hold(DataLock);
    Clock = clock;
  }
  Advance(StateClock, StateIoPoll);
}

void TQr5Controller::Recover() {
  Polling = false;
  if (!Pause(RecoverySleepMs)) return;
  TQr5Msg request, response;
  request.MakeStatusRequest();
  TDeviceStatus received;
  if (!Exchange(request, response) || !response.ReadStatus(received, static_cast<std::uint8_t>(DeviceCode))) return;
  {
    TLockHold hold(DataLock);
    Status = received;
  }
  Advance(StateRecovery, StateIoPoll);
}

void TQr5Controller::Fail(std::uint8_t from, const std::string& reason, bool final) {
  TLockHold hold(DataLock);
  if (State != from) return;
  if (Reconnecting && !final) {
    if (std::chrono::steady_clock::now() < ReconnectDeadline) {
      State = StateConnect;
      RetryPending = true;
      LogInfo(LogArea, "the board is not answering yet (" + reason + "); trying again");
      return;
    }
    LogWarning(LogArea, "the board did not answer within " + std::to_string(ReconnectWithinMs) + " ms");
  }
  Reconnecting = false;
  Failure = reason;
  State = StateFailed;
  LogWarning(LogArea, "the link failed: " + reason);
}

std::string TQr5Controller::LibraryReason() {
  const std::string reason = ::LibraryReason(Library);
  return reason.empty() ? std::string(_("nessuna risposta dalla scheda")) : reason;
}

bool TQr5Controller::ConnectProgress(std::int32_t& attempt, std::string& lastReason) {
  if (GetLinkState() != StateWaitConnection) return false;
  const std::int32_t attempts = Library.ConnectAttempts();
  if (attempts < 2) return false;
  const std::string reason = ::LibraryReason(Library);
  if (reason.empty()) return false;
  attempt = attempts;
  lastReason = reason;
  return true;
}

std::string TQr5Controller::FailureReason() {
  TLockHold hold(DataLock);
  return Failure;
}

void TQr5Controller::GiveUp() {
  Polling = false;
  // The thread ends for good; deliveries and wrappers stay usable until destruction.
  std::lock_guard<std::mutex> hold(SleepLock);
  Terminated = true;
}

// ---------------------------------------------------------------------------
// Core operations

bool TQr5Controller::Exchange(TQr5Msg& request, TQr5Msg& response) { return ExchangeThen(request, response, {}); }

bool TQr5Controller::ExchangeThen(TQr5Msg& request, TQr5Msg& response, const std::function<void()>& whileLocked) {
  if (!LinkLock.Lock(LinkLockTimeoutMs)) {
    LogWarning(LogArea, std::string("request '") + request.Command() + "' not sent: the link is busy");
    return false;
  }
  request.SetFlags(0);
  request.SetStatus(0);
  const bool answered = Library.ConnectedRequest(request.Data(), response.Data());
  if (answered && whileLocked) whileLocked();
  if (!answered) LogWarning(LogArea, std::string("request '") + request.Command() + "' failed: " + Library.LastErrorText());
  LinkLock.Unlock();
  return answered;
}

bool TQr5Controller::Transact(TQr5Msg& message) { return TransactThen(message, {}); }

bool TQr5Controller::TransactThen(TQr5Msg& message, const std::function<void()>& whileLocked) {
  TQr5Msg response;
  if (!ExchangeThen(message, response, whileLocked)) return false;
  message.CopyFrom(response);
  return true;
}

// ---------------------------------------------------------------------------
// Wrappers

bool TQr5Controller::WriteConfig() {
  TDeviceConfig config;
  {
    TLockHold hold(DataLock);
    config = Config;
  }
  TQr5Msg message;
  message.MakeWriteConfigRequest(config.Bytes.data());
  return Transact(message);
}

bool TQr5Controller::SyncClock() {
  TQr5Msg message;
  message.MakeSetClockRequest(NowDateTime());
  // Set before the link is free again: the very next poll then reads the
  // clock back, even if it starts the moment this request ends.
  return TransactThen(message, [this] { PollCounter = ReadClockSoon; });
}

bool TQr5Controller::ClearEvents() {
  TQr5Msg message;
  message.MakeClearEventsRequest();
  return Transact(message);
}

bool TQr5Controller::StoreConfig() {
  TQr5Msg message;
  message.MakeStoreConfigRequest();
  return Transact(message);
}

bool TQr5Controller::BeginTransfer(std::uint16_t count, std::uint8_t size) {
  TQr5Msg message;
  message.MakeBeginTransferRequest(count, size);
  return Transact(message);
}

bool TQr5Controller::SendBlock(std::uint16_t index, std::size_t size, const std::uint8_t* data) {
  if (size + 2 > TQr5Msg::MaxPayload || (size != 0 && data == nullptr)) return false;
  TQr5Msg message;
  message.MakeBlockRequest(index, size, data);
  return Transact(message);
}

bool TQr5Controller::FinishApplicationTransfer() {
  TQr5Msg message;
  message.MakeEndApplicationRequest();
  return Transact(message);
}

bool TQr5Controller::FinishFirmwareTransfer() {
  TQr5Msg message;
  message.MakeEndFirmwareRequest();
  return Transact(message);
}

bool TQr5Controller::StartAcquisition(const std::uint8_t (&settings)[7]) {
  TQr5Msg message;
  message.MakeScopeStartRequest(settings);
  return Transact(message);
}

bool TQr5Controller::ReadAcquisition(std::uint16_t first, std::uint8_t count, std::uint8_t* destination) {
  TQr5Msg message;
  message.MakeScopeReadRequest(first, count);
  return Transact(message) && message.ReadScopeRecords(count, destination);
}

bool TQr5Controller::TestMemory(std::int32_t address, std::int32_t length, std::int32_t& result) {
  TQr5Msg message;
  message.MakeRamTestRequest(address, length);
  return Transact(message) && message.ReadRamTestResult(result);
}

bool TQr5Controller::DumpMemory(std::int32_t address, std::uint8_t count, std::uint8_t* destination) {
  TQr5Msg message;
  message.MakeDumpRequest(address, count);
  return Transact(message) && message.ReadDump(count, destination);
}

bool TQr5Controller::SendTerminalLine(const std::string& text, char (&reply)[201]) {
  TQr5Msg message;
  message.MakeTerminalRequest(text);
  return Transact(message) && message.ReadTerminalReply(reply);
}

bool TQr5Controller::ReadVersions(std::uint8_t (&destination)[36]) {
  TQr5Msg message;
  message.MakeVersionsRequest();
  return Transact(message) && message.ReadVersions(destination);
}

bool TQr5Controller::ReadFreshStatus() {
  TQr5Msg request, response;
  request.MakeStatusRequest();
  TDeviceStatus received;
  if (!Exchange(request, response) || !response.ReadStatus(received, static_cast<std::uint8_t>(DeviceCode)))
    return false;
  TLockHold hold(DataLock);
  Status = received;
  return true;
}

bool TQr5Controller::ChangeLogin(const std::string& boardPassword) {
  TQr5Msg request, response;
  request.MakeLoginRequest(boardPassword);
  if (!Exchange(request, response) || !response.IsLoginAccepted()) return false;
  TLockHold hold(DataLock);
  BoardPassword = boardPassword;
  return true;
}

bool TQr5Controller::ReadEvents(std::uint16_t first, std::uint8_t count, TQr5Msg& response) {
  TQr5Msg message;
  message.MakeReadEventsRequest(first, count);
  if (!Transact(message)) return false;
  response = message;
  return true;
}

// ---------------------------------------------------------------------------
// Accessors

std::uint8_t TQr5Controller::GetLinkState() {
  TLockHold hold(DataLock);
  return State;
}

void TQr5Controller::SetLinkState(std::uint8_t state) {
  TLockHold hold(DataLock);
  State = state;
}

void TQr5Controller::RestartLink() {
  TLockHold hold(DataLock);
  State = StateConnect;
  Failure.clear();
  Reconnecting = false;
  // Until the new connection polls, nobody may take the link for up.
  Polling = false;
}

void TQr5Controller::RestartLinkWithin(std::int32_t withinMs) {
  TLockHold hold(DataLock);
  State = StateConnect;
  Failure.clear();
  Polling = false;
  Reconnecting = true;
  ReconnectWithinMs = withinMs;
  ReconnectDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(withinMs);
}

TControllerSnapshot TQr5Controller::Snapshot() {
  TLockHold hold(DataLock);
  TControllerSnapshot snapshot;
  snapshot.Status = Status;
  snapshot.Levels = Levels;
  snapshot.Clock = Clock;
  snapshot.LinkState = State;
  snapshot.Polling = Polling;
  return snapshot;
}

TDeviceConfig TQr5Controller::GetConfig() {
  TLockHold hold(DataLock);
  return Config;
}

void TQr5Controller::SetConfig(const TDeviceConfig& config) {
  TLockHold hold(DataLock);
  Config = config;
}

void TQr5Controller::UpdateConfig(const std::function<void(TDeviceConfig&)>& edit) {
  TLockHold hold(DataLock);
  edit(Config);
}

bool TQr5Controller::IsLinkHeld() { return GetLinkState() == StateHeld; }

bool TQr5Controller::IsLinkOk() { return GetLinkState() != StateRecovery; }

bool TQr5Controller::IsLinkFailed() { return GetLinkState() == StateFailed; }

bool TQr5Controller::IsPolling() {
  TLockHold hold(DataLock);
  return Polling;
}

void TQr5Controller::SetPollHold(bool on) {
  TLockHold hold(DataLock);
  HoldPolling = on;
}

std::uint32_t TQr5Controller::GetFirmwareVersion() {
  TLockHold hold(DataLock);
  return FirmwareVersion;
}

TDateTime TQr5Controller::GetDeviceClock() {
  TLockHold hold(DataLock);
  return Clock;
}

TDeviceStatus TQr5Controller::GetStatus() {
  TLockHold hold(DataLock);
  return Status;
}

TLineLevels TQr5Controller::GetLineLevels() {
  TLockHold hold(DataLock);
  return Levels;
}

TDeviceIdentity TQr5Controller::DeviceIdentity() {
  TLockHold hold(DataLock);
  return Status.Identity();
}
