/*
 * Runs the one process-wide LinkSession that Session() returns: it owns the transport built from a
 * parsed connection record, the frame decoder, the trace, the last error and the reply and error
 * notifications. Create, Delete, WaitToConnect, Request, SendWithoutReply, Suspend and Resume each
 * hold OperationGate, so only one of them runs at a time; Create and Delete raise Cancel first so
 * a running operation's waits end and the gate frees quickly. Request turns the message record
 * into a body, and Exchange sends it under a fresh sequence number up to MaxAttempts times within
 * the request's deadline, reopening a lost link with growing back-off and replaying the last
 * accepted login first. AwaitReply accepts only the frame carrying the request's sequence number.
 */
#include "LinkSession.h"

#include <algorithm>
#include <cstdlib>
#include <random>

#include "ModemTransport.h"
#include "NetTransport.h"
#include "SerialTransport.h"

namespace nci {
namespace {

constexpr std::int32_t DefaultTxTimeoutMs = 1500;
constexpr std::int32_t ModemTxTimeoutMs = 3000;
constexpr Milliseconds ReopenPause(100);
constexpr Milliseconds ConnectRetryPause(500);
// A board on TCP/IP that refuses is not listening, and will not start to
// within a minute: say so after a couple of quick tries. A bridge may be
// restarting, so it is waited for.
constexpr int RefusalsTcpIpTakes = 3;
// Least time any attempt waits for its reply, whatever share of the time-out it would otherwise
// get.
constexpr Milliseconds MinimumAttemptWindow(100);
// MarkBroken's reopen back-off: 50, 100, 200, 400, 800, then 1000 ms, until an exchange succeeds.
constexpr Milliseconds FirstReopenBackoff(50), LongestReopenBackoff(1000);

// Sets the flag for the life of the scope and clears it on every return path, so the flag reads
// true while the operation that created it runs.
class BusyScope {
public:
  explicit BusyScope(std::atomic<bool>& flag) : Flag(flag) { Flag = true; }
  ~BusyScope() { Flag = false; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

private:
  std::atomic<bool>& Flag;
};

Deadline Earlier(Deadline a, Deadline b) { return a < b ? a : b; }

// A login counts as accepted only when the reply body is two bytes, command and one payload byte,
// and that byte is nonzero.
bool IsAcceptedLogin(const Bytes& reply) { return reply.size() == 2 && reply[1] != 0; }

// Values from 1 to 5000 ms are taken; unset, unparsable, zero, negative or larger values give 1000
// ms.
Milliseconds ModemGuardTime() {
  const char* text = std::getenv("QR5_MODEM_GUARD_MS");
  const long value = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
  return Milliseconds(value > 0 && value <= 5000 ? value : 1000);
}

// Wire time in ms of a full request and a full reply on a slow line.
std::int64_t RoundTripWireMs(int bytesPerSecond) {
  // An unknown rate (0 or less) adds no wire time.
  if (bytesPerSecond <= 0) return 0;
  return static_cast<std::int64_t>(2 * linkframe::MaxFrame) * 1000 / bytesPerSecond;
}

}  // namespace

// The unsynchronised handler runs at once on the calling thread; the pending flag lets RunPending
// call the other handler later.
void Notifications::Replied() {
  RxPending = true;
  if (NotifyHandler handler = UnsyncRx.load()) handler();
}

void Notifications::Failed() {
  ErrorPending = true;
  if (NotifyHandler handler = UnsyncError.load()) handler();
}

// exchange() clears each flag as it reads it, so several Replied calls before one RunPending give
// a single Rx call; a pending flag with no handler is cleared without a call.
bool Notifications::RunPending() {
  bool ran = false;
  if (RxPending.exchange(false))
    if (NotifyHandler handler = Rx.load()) {
      handler();
      ran = true;
    }
  if (ErrorPending.exchange(false))
    if (NotifyHandler handler = Error.load()) {
      handler();
      ran = true;
    }
  return ran;
}

LinkSession::LinkSession() {
  // A new program run must not reuse the number of the board's cached
  // request, or its first request could be answered from that cache.
  std::random_device random;
  // random() % 255 gives 0..254 and NextSeq adds one, so the first sequence number is 1..255.
  LastSeq = static_cast<std::uint8_t>(random() % 255);
  // Kept so LinkEndedByStrayBytes can show the transport bytes that were not frames, such as a
  // modem's result codes.
  Decoder.KeepDiscardedBytes(true);
  if (const char* path = std::getenv("QR5_NCI_LOG"); path != nullptr && *path != '\0') Log.Open(path);
}

LinkSession::~LinkSession() { CloseLink(false); }

// A function-local static, built once on the first call even when several threads call at the same
// time.
LinkSession& Session() {
  static LinkSession session;
  return session;
}

bool LinkSession::Fail(const std::string& text) { return Fail(ncireason::Other, {}, text); }

bool LinkSession::Fail(const Failure& why) { return Fail(why.Code, why.Arguments, why.Text); }

// Always returns false so callers can write return Fail(...); every failure is also written to the
// trace.
bool LinkSession::Fail(std::int32_t code, std::vector<std::string> arguments, const std::string& text) {
  Error.Set(text, code, std::move(arguments));
  Log.Write("ERROR " + text);
  return false;
}

// Cycles through 1..255 and skips 0: 7 gives 8, and 255 gives 255 % 255 + 1 = 1.
std::uint8_t LinkSession::NextSeq() {
  LastSeq = static_cast<std::uint8_t>(LastSeq % 255 + 1);
  return LastSeq;
}

bool LinkSession::SetProtocol(std::int32_t protocol) {
  if (protocol == 1) return true;
  return Fail("protocol " + std::to_string(protocol) + " is not supported (only 1)");
}

std::int32_t LinkSession::DefaultTxTimeout(const ConnectionSettings& settings) {
  if (settings.Kind == TransportKind::Modem) return ModemTxTimeoutMs;
  if (settings.Kind == TransportKind::Serial) {
    // Each attempt needs at least 100 ms plus the round trip at Baud/10 bytes per second; at 9600
    // baud that rate is 960, so the round trip is 2 × MaxFrame × 1000 / 960 ms. The total over
    // MaxAttempts is used only when it exceeds 1500 ms.
    const auto slowLine = MaxAttempts * (MinimumAttemptWindow.count() + RoundTripWireMs(settings.Baud / 10));
    return static_cast<std::int32_t>(std::max<std::int64_t>(DefaultTxTimeoutMs, slowLine));
  }
  return DefaultTxTimeoutMs;
}

// The larger of an equal share of the time-out and 100 ms plus the round-trip wire time at the
// link's rate, so a short time-out does not cut a slow line off in the middle of a reply.
Milliseconds LinkSession::AttemptWindow() const {
  const Milliseconds share(TxTimeoutMs / MaxAttempts);
  const int bytesPerSecond = Link ? Link->BytesPerSecond() : 0;
  const Milliseconds floor = MinimumAttemptWindow + Milliseconds(RoundTripWireMs(bytesPerSecond));
  return std::max(share, floor);
}

// A modem wraps its own serial transport; TcpIp and BridgeTcp both use a stream socket, and only
// BridgeUdp a datagram one. A kind outside these gives null.
std::unique_ptr<Transport> LinkSession::MakeTransport(const ConnectionSettings& s) {
  switch (s.Kind) {
    case TransportKind::Serial: return std::make_unique<SerialTransport>(s.PortNumber, s.Baud, s.DataBits, Cancel);
    case TransportKind::Modem:
      return std::make_unique<ModemTransport>(std::make_unique<SerialTransport>(s.PortNumber, s.Baud, s.DataBits, Cancel),
                                              s.InitString, s.Dial, s.PhoneNumber, Cancel, ModemGuardTime());
    case TransportKind::TcpIp:
    case TransportKind::BridgeTcp: return std::make_unique<SocketTransport>(s.Host, s.TcpPort, false, Cancel);
    case TransportKind::BridgeUdp: return std::make_unique<SocketTransport>(s.Host, s.TcpPort, true, Cancel);
  }
  return nullptr;
}

bool LinkSession::Create(const std::uint8_t* record) {
  std::string error;
  const auto parsed = ParseConnectionRecord(record, error);
  // Parsing happens before the gate is taken. Cancel is raised so a running operation's waits end
  // and it frees the gate, then lowered so the new connection's waits are not cut short. The old
  // connection is forgotten even when the record is bad, which leaves none.
  Cancel.Raise();
  std::lock_guard<RequestGate> lock(OperationGate);
  Cancel.Lower();
  ForgetConnection();
  if (!parsed) return Fail(ncireason::BadRecord, {error}, error);

  Settings = *parsed;
  Link = MakeTransport(*parsed);
  TxTimeoutMs = DefaultTxTimeout(*parsed);
  Valid = true;
  Error.Clear();
  Log.Write(std::string("CREATE ") + TransportName(parsed->Kind) + ": " + Link->Describe() +
            ", request time-out " + std::to_string(TxTimeoutMs) + " ms");
  return true;
}

// Closes the link and drops everything known about it, the remembered login too.
void LinkSession::ForgetConnection() {
  // Closed gracefully while Link still exists; only then is the transport destroyed.
  CloseLink(true);
  Link.reset();
  Settings.reset();
  StoredLogin.reset();
  LoginReplayNeeded = ReopenNeeded = Suspended = false;
  Valid = false;
}

bool LinkSession::Delete() {
  Cancel.Raise();
  std::lock_guard<RequestGate> lock(OperationGate);
  Cancel.Lower();
  // The return value says whether there was a connection to delete.
  const bool existed = Settings.has_value();
  ForgetConnection();
  if (existed) Log.Write("DELETE connection");
  return existed;
}

bool LinkSession::SetTxTimeout(std::int32_t timeoutMs) {
  // Takes no gate; an out-of-range value leaves the current time-out as it was.
  if (timeoutMs < 1 || timeoutMs > MaxTxTimeoutMs)
    return Fail("request time-out " + std::to_string(timeoutMs) + " ms is outside 1.." + std::to_string(MaxTxTimeoutMs));
  TxTimeoutMs = timeoutMs;
  Log.Write("TIMEOUT request time-out " + std::to_string(timeoutMs) + " ms");
  return true;
}

// Connected is cleared even when the link was already closed; only a link that was open is traced
// and has the modem's hang-up note recorded as the last error.
void LinkSession::CloseLink(bool graceful) {
  if (!Link) return;
  const bool wasOpen = Link->IsOpen();
  Link->Close(graceful);
  Connected = false;
  if (!wasOpen) return;
  Log.Write("CLOSE " + Link->Describe());
  if (auto* modem = dynamic_cast<ModemTransport*>(Link.get()); modem != nullptr && !modem->HangUpNote().empty())
    Fail(modem->HangUpNote());
}

// Closes without the graceful steps and doubles the back-off before the next reopen: 50 ms after
// the first loss, then 100, 200 and so on up to 1000.
void LinkSession::MarkBroken(const std::string& why) {
  if (Link) Link->Close(false);
  Connected = false;
  ReopenBackoff = ReopenBackoff.count() == 0 ? FirstReopenBackoff : std::min(ReopenBackoff * 2, LongestReopenBackoff);
  NextReopenAllowed = Clock::now() + ReopenBackoff;
  Log.Write("LOST " + why);
}

// True only once the allowed time has come; false when Cancel or the request's deadline comes
// first.
bool LinkSession::WaitForReopenTurn(Deadline deadline) {
  if (Clock::now() >= NextReopenAllowed) return true;
  return SleepUntil(Earlier(NextReopenAllowed, deadline), Cancel) && Clock::now() >= NextReopenAllowed;
}

// A negative timeout counts as 0. Clears Suspended, and returns at once when the link is open and
// no reopen is pending. A failed open is retried every 500 ms until the deadline, a hopeless
// result or Cancel; on TcpIp three refusals in a row also end it, and any other kind of failure
// resets that count.
bool LinkSession::WaitToConnect(std::int32_t timeoutMs) {
  const Deadline deadline = Clock::now() + Milliseconds(std::max<std::int32_t>(timeoutMs, 0));
  std::unique_lock<RequestGate> lock(OperationGate, std::defer_lock);
  if (!lock.try_lock_until(deadline)) return Fail(ncireason::Busy, {}, "the library is busy with another request");
  BusyScope busy(Busy);
  if (!Settings) return Fail(ncireason::NoConnection, {}, "no connection - create one first");
  Suspended = false;
  ConnectAttempts = 0;
  if (Link->IsOpen() && !ReopenNeeded) return true;
  int refusals = 0;
  for (;;) {
    ++ConnectAttempts;
    const OpenResult opened = Link->Open(deadline);
    if (opened.Ok) {
      Decoder.Reset();
      DiscardedReported = 0;
      ReopenNeeded = false;
      // The stored login is then replayed before the next request that is not itself a login.
      LoginReplayNeeded = StoredLogin.has_value();
      Connected = true;
      Error.Clear();
      Log.Write("OPEN " + Link->Describe());
      return true;
    }
    Fail(opened.Why());
    if (opened.Hopeless || Cancel.IsRaised()) return false;
    refusals = opened.Refused ? refusals + 1 : 0;
    if (Settings->Kind == TransportKind::TcpIp && refusals >= RefusalsTcpIpTakes) return false;
    if (!SleepUntil(Earlier(Clock::now() + ConnectRetryPause, deadline), Cancel) || Clock::now() >= deadline)
      return false;
  }
}

// deadline is passed by reference: after an open that used extra time from ExtraReopenTime, such
// as a re-dial, the request gets TxTimeoutMs afresh. TryAgain means wait and retry; GiveUp means
// stop this request.
LinkSession::Readiness LinkSession::EnsureOpen(Deadline& deadline, bool allowLoginReplay) {
  if (!Link->IsOpen() || ReopenNeeded) {
    Link->Close(false);
    Connected = false;
    if (!WaitForReopenTurn(deadline)) return Readiness::TryAgain;
    ReopenNeeded = false;
    const Milliseconds extra = Link->ExtraReopenTime();
    const OpenResult opened = Link->Open(deadline + extra);
    if (!opened.Ok) {
      Fail(opened.Why());
      return opened.Hopeless ? Readiness::GiveUp : Readiness::TryAgain;
    }
    Log.Write("REOPEN " + Link->Describe());
    Decoder.Reset();
    DiscardedReported = 0;
    Connected = true;
    LoginReplayNeeded = StoredLogin.has_value();
    // A re-dial may have used up the request's time: give the request its own again.
    if (extra.count() > 0) deadline = std::max(deadline, Clock::now() + Milliseconds(TxTimeoutMs));
  }
  if (LoginReplayNeeded && allowLoginReplay) return ReplayLogin(deadline);
  return Readiness::Ready;
}

// Exchange is called with login replay disallowed, so it cannot start another replay inside this
// one. A refusal leaves LoginReplayNeeded set.
LinkSession::Readiness LinkSession::ReplayLogin(Deadline& deadline) {
  Log.Write("REPLAY last accepted login on the new connection");
  Bytes reply;
  const Bytes login = *StoredLogin;
  if (!Exchange(NextSeq(), login, deadline, false, reply)) return Readiness::GiveUp;
  if (!IsAcceptedLogin(reply)) {
    Fail(ncireason::LoginLost, {}, "the board refused the stored login on the new connection - log in again");
    return Readiness::GiveUp;
  }
  LoginReplayNeeded = false;
  return Readiness::Ready;
}

// Retries EnsureOpen every 100 ms until it gives Ready or GiveUp; the deadline or Cancel turns a
// TryAgain into GiveUp.
LinkSession::Readiness LinkSession::OpenWithin(Deadline& deadline, bool allowLoginReplay) {
  for (;;) {
    const Readiness ready = EnsureOpen(deadline, allowLoginReplay);
    if (ready != Readiness::TryAgain) return ready;
    if (!SleepUntil(Earlier(Clock::now() + ReopenPause, deadline), Cancel) || Clock::now() >= deadline)
      return Readiness::GiveUp;
  }
}

void LinkSession::FeedDecoder(const ReceiveBuffer& chunk) {
  // Every received byte counts, noise included; Exchange compares the count before and after to
  // tell total silence from a garbled reply.
  BytesHeard += chunk.Size;
  // Datagrams too are a byte stream: a serial device server forwards bytes as
  // they come, so a frame may span datagrams and several may share one. The
  // CRC and the resynchronisation keep a broken datagram from spoiling the next.
  Decoder.Feed(chunk.Data, chunk.Size);
}

// Traces only the growth since the last report; each open resets both counts to 0.
void LinkSession::TraceDiscarded() {
  const std::size_t discarded = Decoder.Discarded();
  if (discarded > DiscardedReported)
    Log.Write("DISCARD " + std::to_string(discarded - DiscardedReported) + " bytes that were not a valid frame");
  DiscardedReported = discarded;
}

// Re-encodes the decoded body as a reply frame to show its wire bytes, and only when the trace is
// open, since encoding builds a new vector.
void LinkSession::TraceFrame(const char* direction, const linkframe::Frame& frame) {
  if (Log.IsOpen())
    Log.Frame(direction, frame.Seq, frame.Body, linkframe::Encode(frame.Seq, frame.Body, linkframe::Direction::Reply));
}

// A modem back in command mode speaks between the frames.
bool LinkSession::LinkEndedByStrayBytes() {
  // Taking the bytes clears the kept store, so the transport sees each stray byte once.
  const Bytes stray = Decoder.TakeDiscardedBytes();
  return !stray.empty() && Link->LinkEndedIn(stray);
}

// Frames already decoded are drained before reading more, and each one, matching or not, is
// reported through FrameReceived. A receive result other than Ok (a time-out at `until`, a close,
// a cancel) is returned as it is.
IoResult LinkSession::AwaitReply(std::uint8_t seq, Deadline until, Bytes& reply) {
  linkframe::Frame frame;
  for (;;) {
    while (Decoder.Next(frame)) {
      if (LinkEndedByStrayBytes()) return IoResult::Closed;
      Link->FrameReceived();
      if (frame.Seq == seq) {
        TraceFrame("RX", frame);
        TraceDiscarded();
        reply = std::move(frame.Body);
        return IoResult::Ok;
      }
      // An answer to an earlier request or attempt, or a duplicate.
      TraceFrame("STALE", frame);
    }
    TraceDiscarded();
    if (LinkEndedByStrayBytes()) return IoResult::Closed;
    const IoResult got = Link->Receive(Incoming, until);
    if (got != IoResult::Ok) return got;
    FeedDecoder(Incoming);
  }
}

bool LinkSession::Exchange(std::uint8_t seq, const Bytes& body, Deadline& deadline, bool allowLoginReplay,
                           Bytes& reply) {
  // The same frame, sequence number included, is resent on each attempt, so a late reply to an
  // earlier attempt still matches.
  const Bytes frame = linkframe::Encode(seq, body, linkframe::Direction::Request);
  int attempts = 0;
  std::string trouble;  // why the link failed during this request, if it did
  const std::uint64_t heardBefore = BytesHeard;
  // Rounds in which EnsureOpen says TryAgain do not count as attempts; the loop ends after
  // MaxAttempts sends or at the deadline.
  while (attempts < MaxAttempts && Clock::now() < deadline) {
    if (Cancel.IsRaised()) return Fail(ncireason::Abandoned, {}, "request abandoned: the connection is being closed");
    const Readiness ready = EnsureOpen(deadline, allowLoginReplay);
    if (ready == Readiness::GiveUp) return false;
    if (ready == Readiness::TryAgain) {
      trouble = Error.Get();
      // The sleep's result is ignored: a cancel is caught at the top of the loop.
      SleepUntil(Earlier(Clock::now() + ReopenPause, deadline), Cancel);
      continue;
    }
    ++attempts;
    if (attempts > 1) Log.Write("RETRY seq=" + std::to_string(seq) + " attempt " + std::to_string(attempts));
    Log.Frame("TX", seq, body, frame);
    const IoResult sent = Link->Send(frame, deadline);
    IoResult got = sent;
    // Each attempt waits at most AttemptWindow, and never past the request's deadline.
    if (sent == IoResult::Ok) got = AwaitReply(seq, Earlier(Clock::now() + AttemptWindow(), deadline), reply);
    if (got == IoResult::Ok) {
      // A success resets the reopen back-off, so the next loss starts again at 50 ms.
      ReopenBackoff = Milliseconds(0);
      return true;
    }
    if (got == IoResult::Cancelled) return Fail(ncireason::Abandoned, {}, "request abandoned: the connection is being closed");
    if (got == IoResult::Closed) {
      const std::string reason = Link->ClosedReason();
      trouble = Link->Describe() + (!reason.empty()       ? ": " + reason
                                    : sent == IoResult::Ok ? " was closed by the other side"
                                                           : " could not be written to");
      MarkBroken(trouble);
      // Nobody listens: waiting out the time-out would only hide that.
      if (Link->IsDatagram() && !reason.empty() && BytesHeard == heardBefore)
        return Fail(ncireason::ConnectionRefused, {Link->Describe()}, trouble);
    }
  }
  // Silence on a link that looks open: it may be dead without saying so
  // (a bridge restarted, a UDP peer gone). Start afresh next time.
  if (BytesHeard == heardBefore && trouble.empty() && Link->ReopenAfterSilence()) ReopenNeeded = true;
  if (attempts == 0) return false;  // the reason the link could not be opened is already told
  // The arguments carry the time-out, the attempt count and the link description for the caller's
  // own message.
  return Fail(ncireason::NoReply, {std::to_string(TxTimeoutMs), std::to_string(attempts), Link->Describe()},
              "no reply from the board within " + std::to_string(TxTimeoutMs) + " ms (" + std::to_string(attempts) +
              (attempts == 1 ? " attempt" : " attempts") + ") on " + Link->Describe() +
              (trouble.empty() ? std::string() : " - " + trouble));
}

// Stored only when accepted; the replay flag is cleared either way because this connection has
// just had a login.
void LinkSession::RememberLogin(const Bytes& request, const Bytes& reply) {
  if (IsAcceptedLogin(reply)) {
    StoredLogin = request;
  } else {
    StoredLogin.reset();  // never log in behind the program's back with a password it no longer uses
    Fail(ncireason::PasswordRefused, {}, "the board refused the password - check the board's password");  // the request itself succeeded
  }
  LoginReplayNeeded = false;
}

bool LinkSession::Request(const std::uint8_t* request, std::uint8_t* response) {
  // The records are checked before the gate is taken, so bad input fails at once; the wait for the
  // gate uses up the request's own deadline.
  if (request == nullptr || response == nullptr) return Fail("request or response record missing (null pointer)");
  Bytes body;
  if (!linkframe::MessageToBody(request, body))
    return Fail("request length " + std::to_string(request[linkframe::LengthOffset]) + " is more than " +
                std::to_string(linkframe::MaxPayload));
  Deadline deadline = Clock::now() + Milliseconds(TxTimeoutMs);
  std::unique_lock<RequestGate> lock(OperationGate, std::defer_lock);
  if (!lock.try_lock_until(deadline)) return Fail(ncireason::Busy, {}, "another request is still running");
  BusyScope busy(Busy);
  if (!Settings) return Fail(ncireason::NoConnection, {}, "no connection - create one and wait for it first");
  if (Suspended) return Fail(ncireason::Suspended, {}, "the connection is suspended");

  // A login is not preceded by a replay of the stored one, and its reply decides what is stored
  // next.
  const bool isLogin = body[0] == '#';
  Bytes reply;
  if (!Exchange(NextSeq(), body, deadline, !isLogin, reply)) {
    Notices.Failed();
    return false;
  }
  if (isLogin) RememberLogin(body, reply);
  // The response record is zeroed and filled from the reply body before the reply notification
  // runs.
  linkframe::BodyToMessage(reply, response);
  Notices.Replied();
  return true;
}

// Opens the link, replaying the stored login unless this is a login, then sends the frame once
// under a fresh sequence number without retrying or waiting for a reply; a closed link is marked
// broken so the next operation reopens it after the back-off.
bool LinkSession::SendWithoutReply(const std::uint8_t* request) {
  if (request == nullptr) return Fail("request record missing (null pointer)");
  Bytes body;
  if (!linkframe::MessageToBody(request, body)) return Fail("request length is more than 231");
  Deadline deadline = Clock::now() + Milliseconds(TxTimeoutMs);
  std::unique_lock<RequestGate> lock(OperationGate, std::defer_lock);
  if (!lock.try_lock_until(deadline)) return Fail(ncireason::Busy, {}, "another request is still running");
  BusyScope busy(Busy);
  if (!Settings) return Fail(ncireason::NoConnection, {}, "no connection - create one and wait for it first");
  if (Suspended) return Fail(ncireason::Suspended, {}, "the connection is suspended");
  if (OpenWithin(deadline, body[0] != '#') != Readiness::Ready) return false;
  const std::uint8_t seq = NextSeq();
  const Bytes frame = linkframe::Encode(seq, body, linkframe::Direction::Request);
  Log.Frame("TX", seq, body, frame);
  const IoResult sent = Link->Send(frame, deadline);
  if (sent == IoResult::Closed) MarkBroken(Link->Describe() + " could not be written to");
  return sent == IoResult::Ok ? true
                              : Fail(ncireason::LinkLost, {Link->Describe()}, "the request could not be sent on " + Link->Describe());
}

// Waits up to the request time-out for the gate and closes gracefully; Suspended then makes
// Request and SendWithoutReply fail until Resume or WaitToConnect clears it.
bool LinkSession::Suspend() {
  std::unique_lock<RequestGate> lock(OperationGate, std::defer_lock);
  if (!lock.try_lock_for(Milliseconds(TxTimeoutMs))) return Fail(ncireason::Busy, {}, "another request is still running");
  if (!Settings) return Fail(ncireason::NoConnection, {}, "no connection to suspend");
  CloseLink(true);
  Suspended = true;
  Log.Write("SUSPEND");
  return true;
}

// Clears Suspended and reopens within one request time-out, replaying the stored login if there is
// one.
bool LinkSession::Resume() {
  Deadline deadline = Clock::now() + Milliseconds(TxTimeoutMs);
  std::unique_lock<RequestGate> lock(OperationGate, std::defer_lock);
  if (!lock.try_lock_until(deadline)) return Fail(ncireason::Busy, {}, "another request is still running");
  BusyScope busy(Busy);
  if (!Settings) return Fail(ncireason::NoConnection, {}, "no connection to resume");
  Suspended = false;
  Log.Write("RESUME");
  return OpenWithin(deadline, true) == Readiness::Ready;
}

}  // namespace nci
