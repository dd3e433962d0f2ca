#pragma once
// The library's one connection: opening it, numbering and retrying requests,
// dropping stale replies, re-opening a broken link and replaying the login.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ConnectionRecord.h"
#include "Diagnostics.h"
#include "FdWait.h"
#include "LinkFrame.h"
#include "RequestGate.h"
#include "Transport.h"

namespace nci {

using NotifyHandler = void (*)();
using Bytes = std::vector<std::uint8_t>;

// Rx / error notifications: "unsync" handlers run at once on the requesting
// thread, the others wait for the program's CheckSynchronize call.
class Notifications {
public:
  void SetRx(NotifyHandler handler) { Rx = handler; }
  void SetError(NotifyHandler handler) { Error = handler; }
  void SetUnsyncRx(NotifyHandler handler) { UnsyncRx = handler; }
  void SetUnsyncError(NotifyHandler handler) { UnsyncError = handler; }
  NotifyHandler GetRx() const { return Rx; }
  NotifyHandler GetError() const { return Error; }

  void Replied();
  void Failed();
  bool RunPending();

private:
  std::atomic<NotifyHandler> Rx{nullptr}, Error{nullptr}, UnsyncRx{nullptr}, UnsyncError{nullptr};
  std::atomic<bool> RxPending{false}, ErrorPending{false};
};

class LinkSession {
public:
  static constexpr int MaxAttempts = 4;
  static constexpr std::int32_t MaxTxTimeoutMs = 600000;

  LinkSession();
  ~LinkSession();
  LinkSession(const LinkSession&) = delete;
  LinkSession& operator=(const LinkSession&) = delete;

  bool SetProtocol(std::int32_t protocol);
  bool Create(const std::uint8_t* record);
  bool IsValid() const { return Valid; }
  bool WaitToConnect(std::int32_t timeoutMs);
  bool SetTxTimeout(std::int32_t timeoutMs);
  std::int32_t TxTimeout() const { return TxTimeoutMs; }
  bool Request(const std::uint8_t* request, std::uint8_t* response);
  bool SendWithoutReply(const std::uint8_t* request);
  bool Delete();
  bool IsBusy() const { return Busy; }
  bool IsConnected() const { return Connected; }
  // Attempts to open the transport made by the current (or last) WaitToConnect.
  std::int32_t ConnectAttemptCount() const { return ConnectAttempts; }
  bool Suspend();
  bool Resume();

  Notifications& Notify() { return Notices; }
  TraceLog& Trace() { return Log; }
  const char* LastErrorText() const { return Error.Text(); }
  std::int32_t LastErrorCode() const { return Error.Code(); }
  const char* LastErrorArgument(std::int32_t index) const { return Error.Argument(index); }
  bool Fail(const std::string& text);
  bool Fail(const Failure& why);
  bool Fail(std::int32_t code, std::vector<std::string> arguments, const std::string& text);

private:
  enum class Readiness { Ready, TryAgain, GiveUp };

  std::unique_ptr<Transport> MakeTransport(const ConnectionSettings& settings);
  static std::int32_t DefaultTxTimeout(const ConnectionSettings& settings);
  Milliseconds AttemptWindow() const;
  std::uint8_t NextSeq();

  bool Exchange(std::uint8_t seq, const Bytes& body, Deadline& deadline, bool allowLoginReplay, Bytes& reply);
  IoResult AwaitReply(std::uint8_t seq, Deadline until, Bytes& reply);
  Readiness EnsureOpen(Deadline& deadline, bool allowLoginReplay);
  Readiness OpenWithin(Deadline& deadline, bool allowLoginReplay);
  Readiness ReplayLogin(Deadline& deadline);
  void RememberLogin(const Bytes& request, const Bytes& reply);
  void MarkBroken(const std::string& why);
  void CloseLink(bool graceful);
  void ForgetConnection();
  void TraceDiscarded();
  void TraceFrame(const char* direction, const linkframe::Frame& frame);
  void FeedDecoder(const ReceiveBuffer& chunk);
  bool LinkEndedByStrayBytes();
  bool WaitForReopenTurn(Deadline deadline);

  RequestGate OperationGate;  // one request, wait or change at a time
  CancelSignal Cancel;
  Notifications Notices;
  TraceLog Log;
  LastError Error;

  // Guarded by OperationGate.
  std::optional<ConnectionSettings> Settings;
  std::unique_ptr<Transport> Link;
  linkframe::Decoder Decoder{linkframe::Direction::Reply};
  ReceiveBuffer Incoming;
  std::size_t DiscardedReported = 0;
  std::uint8_t LastSeq = 0;
  std::optional<Bytes> StoredLogin;
  bool LoginReplayNeeded = false;
  bool ReopenNeeded = false;
  bool Suspended = false;
  std::uint64_t BytesHeard = 0;
  // After a broken link, the next open waits this long (doubling up to a
  // limit while the link keeps breaking) instead of spinning through sockets.
  Milliseconds ReopenBackoff{0};
  Deadline NextReopenAllowed{};

  std::atomic<std::int32_t> TxTimeoutMs{1500};
  std::atomic<std::int32_t> ConnectAttempts{0};
  std::atomic<bool> Valid{false}, Busy{false}, Connected{false};
};

LinkSession& Session();

}  // namespace nci
