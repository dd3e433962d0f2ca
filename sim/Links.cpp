/*
 * Carries the board's framed traffic over TCP, UDP, a serial line on a pseudo-terminal and a
 * Hayes-style modem on one, all on callbacks and timers of one Reactor. Incoming bytes pass
 * through a linkframe decoder, and each complete frame goes to the FrameSink with its link. The
 * sink also hears of each new connection or hang-up, after which the board forgets its login.
 * Replies are queued by Send with a due time and written by Pump, paced to a baud rate when
 * FaultOptions sets one. Stream links drain their queue before a Disconnect takes effect; UDP just
 * drops input for a while.
 */
#include "Links.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace qr5sim {

namespace {

// How long a disconnected UDP link keeps dropping incoming datagrams.
constexpr std::int64_t UdpSilenceMs = 3000;
constexpr std::int64_t PresencePollMs = 100;
constexpr std::int64_t LinkCheckMs = 1000;
// Caps the reads done per readiness report, so one busy descriptor cannot hold up the loop; data
// left over is reported again by the next poll.
constexpr int ReadsPerWakeUp = 16;
// Upper bound on the size of a datagram merged from several queued pieces.
constexpr std::size_t MaxSharedDatagram = 512;

void SetNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

std::string AddressText(const sockaddr_in& address) {
  char host[INET_ADDRSTRLEN] = "?";
  ::inet_ntop(AF_INET, &address.sin_addr, host, sizeof host);
  return std::string(host) + ":" + std::to_string(ntohs(address.sin_port));
}

bool SameAddress(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

bool ParseAddress(const std::string& address, int port, sockaddr_in& out, std::string& error) {
  out = {};
  out.sin_family = AF_INET;
  out.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::inet_pton(AF_INET, address.c_str(), &out.sin_addr) != 1) {
    error = "not an IPv4 address: " + address;
    return false;
  }
  return true;
}

// Reports the port actually bound, which matters when port 0 let the system pick one; 0 when it
// cannot be read.
int BoundPortOf(int fd) {
  sockaddr_in bound{};
  socklen_t size = sizeof bound;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size) != 0) return 0;
  return ntohs(bound.sin_port);
}

std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

// --- StreamLink ---------------------------------------------------------

StreamLink::~StreamLink() {
  // Detach only stops watching the descriptor; closing it is left to the derived link.
  if (Attached()) Detach();
}

// Only POLLIN is watched at first; Pump adds POLLOUT just while a write would block. The decoder
// and the pacing state start over for each attached descriptor.
void StreamLink::Attach(int fd) {
  Fd = fd;
  SetNonBlocking(fd);
  Loop.Watch(fd, POLLIN, [this](short revents) { OnEvents(revents); });
  ResetDecoder();
  LineFreeAtMs = 0;
  RepliesSent = 0;
  CloseWhenFlushed = false;
}

// Unsent replies and any pending pump timer are dropped along with the descriptor.
void StreamLink::Detach() {
  if (Fd >= 0) Loop.Unwatch(Fd);
  Fd = -1;
  Out.clear();
  WrittenOfFront = 0;
  if (PumpTimer) Loop.Cancel(PumpTimer);
  PumpTimer = 0;
  CloseWhenFlushed = false;
}

void StreamLink::ResetDecoder() {
  Decoder.Reset();
  DiscardedLogged = 0;
}

// Reading comes first, so bytes that arrive together with a hang-up are still decoded. Each step
// may detach the link, hence the checks between them.
void StreamLink::OnEvents(short revents) {
  if (revents & (POLLIN | POLLHUP | POLLERR)) ReadAvailable();
  if (!Attached()) return;
  if (revents & POLLOUT) Pump();
  if (!Attached()) return;
  if (revents & (POLLHUP | POLLERR | POLLNVAL)) OnPeerGone();
}

void StreamLink::ReadAvailable() {
  std::uint8_t buffer[4096];
  for (int i = 0; i < ReadsPerWakeUp && Attached(); ++i) {
    const ssize_t n = ::read(Fd, buffer, sizeof buffer);
    if (n > 0) {
      OnBytes(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    // A zero-byte read is end of file; any other error also counts as the peer gone.
    OnPeerGone();  // end of file, or the line went away (EIO on a pty)
    return;
  }
}

void StreamLink::FeedFrames(const std::uint8_t* data, std::size_t size) {
  Decoder.Feed(data, size);
  linkframe::Frame frame;
  while (Attached() && Decoder.Next(frame)) Sink.OnFrame(*this, frame);
  // The decoder's discard count is cumulative, so only the growth since the last report is logged.
  if (Decoder.Discarded() > DiscardedLogged) {
    Sink.Log("DISCARDED " + std::to_string(Decoder.Discarded() - DiscardedLogged) + " bytes on " + Name());
    DiscardedLogged = Decoder.Discarded();
  }
}

void StreamLink::Send(std::vector<std::uint8_t> bytes, std::int64_t dueMs) {
  if (!Attached() || bytes.empty()) return;
  Out.push_back({std::move(bytes), dueMs});
  Pump();
}

void StreamLink::WakeAt(std::int64_t ms) {
  PumpTimer = Loop.After(ms - Reactor::NowMs(), [this] {
    PumpTimer = 0;
    Pump();
  });
}

void StreamLink::Pump() {
  if (!Attached()) return;
  if (PumpTimer) Loop.Cancel(PumpTimer);
  PumpTimer = 0;
  // Ten bits per byte on the line. At 38400 baud that is 3.84 bytes per ms; each write is then
  // held to 38 bytes (10 ms worth), and LineFreeAtMs moves about 9.9 ms ahead after it.
  const double bytesPerMs = Faults.Baud > 0 ? Faults.Baud / 10.0 / 1000.0 : 0.0;
  while (!Out.empty()) {
    Chunk& chunk = Out.front();
    const std::int64_t now = Reactor::NowMs();
    // Chunks leave strictly in order: a front chunk that is not yet due holds back everything
    // behind it.
    if (chunk.DueMs > now) return WakeAt(chunk.DueMs);
    std::size_t allowed = chunk.Bytes.size() - WrittenOfFront;
    if (bytesPerMs > 0) {
      if (LineFreeAtMs > static_cast<double>(now)) return WakeAt(static_cast<std::int64_t>(std::ceil(LineFreeAtMs)));
      allowed = std::min(allowed, std::max<std::size_t>(1, static_cast<std::size_t>(bytesPerMs * 10)));
    }
    const ssize_t n = ::write(Fd, chunk.Bytes.data() + WrittenOfFront, allowed);
    if (n < 0 && errno == EINTR) continue;
    // The kernel buffer is full: watch for POLLOUT, and OnEvents calls Pump again when the
    // descriptor is writable.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      Loop.SetEvents(Fd, POLLIN | POLLOUT);
      return;
    }
    if (n <= 0) return OnPeerGone();
    WrittenOfFront += static_cast<std::size_t>(n);
    // Measured from now at the latest, so idle time is not banked as extra line capacity.
    if (bytesPerMs > 0) LineFreeAtMs = std::max(LineFreeAtMs, static_cast<double>(now)) + n / bytesPerMs;
    if (WrittenOfFront == chunk.Bytes.size()) {
      Out.pop_front();
      WrittenOfFront = 0;
    }
  }
  // Queue empty: stop watching POLLOUT, which would otherwise report readiness over and over.
  Loop.SetEvents(Fd, POLLIN);
  // The flag is cleared before the disconnect runs, so a Pump reached again from inside it cannot
  // run it twice.
  if (CloseWhenFlushed) {
    CloseWhenFlushed = false;
    OnFlushedDisconnect();
  }
}

// --- TCP ------------------------------------------------------------------

TcpLink::TcpLink(Reactor& loop, FrameSink& sink, const FaultOptions& faults, TcpServer& owner, int fd,
                 std::string peer)
    : StreamLink(loop, sink, faults), Owner(owner), Peer(std::move(peer)) {
  // TCP_NODELAY sends small reply frames at once instead of holding them back under Nagle's
  // algorithm.
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  Attach(fd);
}

TcpLink::~TcpLink() {
  // Closed marks a descriptor that Close has already shut, so it is not closed twice.
  if (!Closed && Attached()) {
    const int fd = Descriptor();
    Detach();
    ::close(fd);
  }
}

void TcpLink::Disconnect(const std::string& why) {
  if (Closed) return;
  Sink.Log("DISCONNECT " + Name() + ": " + why);
  // The link closes only after the replies already queued have been written.
  DisconnectWhenFlushed();
}

void TcpLink::OnPeerGone() { Close(); }
void TcpLink::OnFlushedDisconnect() { Close(); }

void TcpLink::Close() {
  if (Closed) return;
  Closed = true;
  // The descriptor is taken before Detach, which resets it to -1.
  const int fd = Descriptor();
  Detach();
  ::close(fd);
  Sink.Log("CLOSE " + Name());
  Owner.Forget(this);
}

TcpServer::TcpServer(Reactor& loop, FrameSink& sink, const FaultOptions& faults)
    : Loop(loop), Sink(sink), Faults(faults) {}

TcpServer::~TcpServer() {
  // The links go first, so each TcpLink's destructor unwatches and closes its socket while the
  // loop still exists.
  Links.clear();
  if (ListenFd >= 0) {
    Loop.Unwatch(ListenFd);
    ::close(ListenFd);
  }
}

bool TcpServer::Listen(const std::string& address, int port, std::string& error) {
  sockaddr_in local{};
  if (!ParseAddress(address, port, local, error)) return false;
  ListenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  // The comma expression stores the reason and returns false in one statement.
  if (ListenFd < 0) return error = SystemError("tcp socket"), false;
  const int on = 1;
  ::setsockopt(ListenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (::bind(ListenFd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || ::listen(ListenFd, 8) != 0) {
    error = SystemError("tcp " + address + ":" + std::to_string(port));
    return false;
  }
  BoundPort = BoundPortOf(ListenFd);
  Loop.Watch(ListenFd, POLLIN, [this](short) { Accept(); });
  return true;
}

void TcpServer::Accept() {
  for (;;) {
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    // One readiness report can cover several queued connections, so the loop accepts until EAGAIN.
    const int fd = ::accept4(ListenFd, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
      // Out of descriptors or the like: the connection stays queued, so pause
      // listening for a second instead of spinning on it.
      Sink.Log(SystemError("ERROR tcp accept"));
      Loop.SetEvents(ListenFd, 0);
      Loop.After(1000, [this] { Loop.SetEvents(ListenFd, POLLIN); });
      return;
    }
    auto link = std::make_unique<TcpLink>(Loop, Sink, Faults, *this, fd, AddressText(peer));
    TcpLink* raw = link.get();
    // Keyed by the raw pointer, which is all Forget receives.
    Links[raw] = std::move(link);
    Sink.Log("CONNECT " + raw->Name());
    Sink.OnNewConnection(*raw);
  }
}

void TcpServer::DisconnectAll(const std::string& why) {
  std::vector<TcpLink*> open;
  // Pointers are gathered first so the map is not walked while links act on themselves.
  for (auto& [raw, link] : Links) open.push_back(raw);
  for (TcpLink* link : open) link->Disconnect(why);
}

void TcpServer::Forget(TcpLink* link) {
  // Not now: the link may be inside its own callback.
  Loop.After(0, [this, link] { Links.erase(link); });
}

// --- UDP ------------------------------------------------------------------

UdpLink::UdpLink(Reactor& loop, FrameSink& sink, const FaultOptions& faults)
    : Loop(loop), Sink(sink), Faults(faults) {}

UdpLink::~UdpLink() {
  if (PumpTimer) Loop.Cancel(PumpTimer);
  if (Fd >= 0) {
    Loop.Unwatch(Fd);
    ::close(Fd);
  }
}

bool UdpLink::Bind(const std::string& address, int port, std::string& error) {
  sockaddr_in local{};
  if (!ParseAddress(address, port, local, error)) return false;
  Fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (Fd < 0) return error = SystemError("udp socket"), false;
  if (::bind(Fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    error = SystemError("udp " + address + ":" + std::to_string(port));
    return false;
  }
  BoundPort = BoundPortOf(Fd);
  Loop.Watch(Fd, POLLIN, [this](short) { Receive(); });
  return true;
}

std::string UdpLink::Name() const { return HavePeer ? "udp " + AddressText(Peer) : std::string("udp"); }

void UdpLink::Receive() {
  std::uint8_t buffer[2048];
  for (int i = 0; i < ReadsPerWakeUp; ++i) {
    sockaddr_in from{};
    socklen_t size = sizeof from;
    const ssize_t n = ::recvfrom(Fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &size);
    // Any error ends the batch, EAGAIN included.
    if (n < 0) return;
    // Datagrams are still read during the silence, so they are thrown away instead of piling up
    // for later.
    if (Reactor::NowMs() < SilentUntilMs) {
      Sink.Log("SILENT dropped a datagram from " + AddressText(from));
      continue;
    }
    // Only a different sender address counts as a new connection: its decoder starts empty and the
    // board forgets the login.
    if (!HavePeer || !SameAddress(from, Peer)) {
      HavePeer = true;
      Peer = from;
      RepliesSent = 0;
      Incoming.Reset();
      Sink.Log("CONNECT " + Name());
      Sink.OnNewConnection(*this);
    }
    // The peer's datagrams are one byte stream, as a device server sends them.
    const std::size_t discardedBefore = Incoming.Discarded();
    Incoming.Feed(buffer, static_cast<std::size_t>(n));
    linkframe::Frame frame;
    while (Incoming.Next(frame)) Sink.OnFrame(*this, frame);
    if (Incoming.Discarded() > discardedBefore)
      Sink.Log("DISCARDED " + std::to_string(Incoming.Discarded() - discardedBefore) + " bytes on " + Name());
  }
}

void UdpLink::Send(std::vector<std::uint8_t> bytes, std::int64_t dueMs) {
  // Addressed to the current peer at queue time, so a reply queued before a peer change still goes
  // where it was meant to.
  if (!HavePeer || bytes.empty()) return;
  Out.push_back({Peer, std::move(bytes), dueMs});
  Pump();
}

void UdpLink::Pump() {
  if (PumpTimer) Loop.Cancel(PumpTimer);
  PumpTimer = 0;
  while (!Out.empty()) {
    const Datagram& datagram = Out.front();
    const std::int64_t now = Reactor::NowMs();
    if (datagram.DueMs > now) {
      // Only the front entry's due time sets the timer; entries behind it wait their turn.
      PumpTimer = Loop.After(datagram.DueMs - now, [this] {
        PumpTimer = 0;
        Pump();
      });
      return;
    }
    // Pieces of a split reply that are due together share a datagram, as a
    // device server's do: so one frame's end and the next one's start may too.
    std::vector<std::uint8_t> bytes = std::move(Out.front().Bytes);
    // Copied before pop_front, which destroys the element that datagram refers to.
    const sockaddr_in to = datagram.To;
    Out.pop_front();
    // Merging happens only when SplitMax is set. Two due pieces of 100 and 60 bytes go out as one
    // 160-byte datagram; a further 400-byte piece would pass 512 and goes alone.
    while (Faults.SplitMax > 0 && !Out.empty() && Out.front().DueMs <= now && SameAddress(Out.front().To, to) &&
           bytes.size() + Out.front().Bytes.size() <= MaxSharedDatagram) {
      bytes.insert(bytes.end(), Out.front().Bytes.begin(), Out.front().Bytes.end());
      Out.pop_front();
    }
    ::sendto(Fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }
}

void UdpLink::Disconnect(const std::string& why) {
  Sink.Log("DISCONNECT " + Name() + ": " + why + " (silent for " + std::to_string(UdpSilenceMs / 1000) + " s)");
  // Replies already queued still go out; only what comes in is lost.
  // An outage, not a new connection: the same sender is still logged in after it.
  SilentUntilMs = Reactor::NowMs() + UdpSilenceMs;
  // The peer stays as it is; only the reply count starts over.
  RepliesSent = 0;
}

// --- Serial line on a pseudo-terminal -------------------------------------

PtyLink::PtyLink(Reactor& loop, FrameSink& sink, const FaultOptions& faults, std::string linkPath)
    : StreamLink(loop, sink, faults), LinkPath(std::move(linkPath)) {}

PtyLink::~PtyLink() {
  if (DrainTimer) Loop.Cancel(DrainTimer);
  if (PresenceTimer) Loop.Cancel(PresenceTimer);
  if (LinkTimer) Loop.Cancel(LinkTimer);
  if (Attached()) Detach();
  if (Master >= 0) ::close(Master);
  char target[4096];
  const ssize_t n = ::readlink(LinkPath.c_str(), target, sizeof target - 1);
  // readlink does not terminate its result, so its length is used. The link is removed only while
  // it still points to this slave.
  if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == SlavePath) ::unlink(LinkPath.c_str());
}

bool PtyLink::Open(std::string& error) {
  struct stat existing {};
  // A regular file in the way is refused; an existing symbolic link, even a dangling one, is
  // replaced.
  if (::lstat(LinkPath.c_str(), &existing) == 0 && !S_ISLNK(existing.st_mode)) {
    error = LinkPath + " exists and is not a symbolic link; not replacing it";
    return false;
  }
  if (!CreatePty(error) || !PointLinkAtSlave(error)) return false;
  WatchForClient();
  CheckLink();
  return true;
}

bool PtyLink::CreatePty(std::string& error) {
  // grantpt and unlockpt must succeed before the slave can be opened, and ptsname_r yields its
  // path.
  Master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (Master < 0) return error = SystemError("posix_openpt"), false;
  char name[256];
  if (::grantpt(Master) != 0 || ::unlockpt(Master) != 0 || ::ptsname_r(Master, name, sizeof name) != 0) {
    error = SystemError("pseudo-terminal set-up");
    return false;
  }
  SlavePath = name;
  // Raw 38400 8N1 on the slave; the settings stay while the master is open.
  const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) return error = SystemError(SlavePath), false;
  termios tio{};
  ::tcgetattr(slave, &tio);
  ::cfmakeraw(&tio);
  ::cfsetispeed(&tio, B38400);
  ::cfsetospeed(&tio, B38400);
  const bool set = ::tcsetattr(slave, TCSANOW, &tio) == 0;
  ::close(slave);
  if (!set) return error = SystemError("raw mode on " + SlavePath), false;
  // The master is made non-blocking only after the slave is set up, since Attach later reads and
  // writes it.
  SetNonBlocking(Master);
  return true;
}

bool PtyLink::PointLinkAtSlave(std::string& error) {
  // The symbolic link is built under a side name and renamed over LinkPath, so the path switches
  // in one step. Any leftover side name is removed first, because symlink fails on an existing
  // name.
  const std::string fresh = LinkPath + ".new";
  ::unlink(fresh.c_str());
  if (::symlink(SlavePath.c_str(), fresh.c_str()) != 0 || ::rename(fresh.c_str(), LinkPath.c_str()) != 0) {
    error = SystemError("link " + LinkPath + " -> " + SlavePath);
    ::unlink(fresh.c_str());
    return false;
  }
  return true;
}

// Nobody has the slave open while the master reports a hang-up; check for an
// opener every 100 ms instead of spinning on it.
void PtyLink::WatchForClient() {
  ClientPresent = false;
  PresenceTimer = Loop.After(PresencePollMs, [this] {
    PresenceTimer = 0;
    // A zero-timeout poll: POLLHUP on the master means no process holds the slave open yet.
    pollfd probe{Master, POLLIN, 0};
    ::poll(&probe, 1, 0);
    if (probe.revents & POLLHUP) return WatchForClient();
    ClientPresent = true;
    // Only now is the master read, so bytes are never taken before someone has opened the line.
    Attach(Master);
    OnLineOpened();
  });
}

void PtyLink::CheckLink() {
  char target[4096];
  const ssize_t n = ::readlink(LinkPath.c_str(), target, sizeof target - 1);
  // The link is checked again every second for as long as the link object lives. If it is gone or
  // points elsewhere, it is pointed back at the current slave.
  if (n <= 0 || std::string(target, static_cast<std::size_t>(n)) != SlavePath) {
    struct stat existing {};
    std::string error;
    if (::lstat(LinkPath.c_str(), &existing) == 0 && !S_ISLNK(existing.st_mode)) {
      // Someone put a file there; leave it alone.
    } else if (PointLinkAtSlave(error)) {
      Sink.Log("LINK re-created " + LinkPath + " -> " + SlavePath);
    } else {
      Sink.Log("ERROR " + error);
    }
  }
  LinkTimer = Loop.After(LinkCheckMs, [this] {
    LinkTimer = 0;
    CheckLink();
  });
}

// Bytes written just before the program closed the line would greet the next
// opener as a stale reply: empty the slave's input queue.
void PtyLink::DropStaleInput() {
  const int slave = ::open(SlavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave < 0) return;
  ::tcflush(slave, TCIFLUSH);
  ::close(slave);
}

void PtyLink::OnLineOpened() {
  Sink.Log("CONNECT " + Name());
  Sink.OnNewConnection(*this);
}

void PtyLink::OnLineClosed() { Sink.Log("CLOSE " + Name()); }

void PtyLink::OnPeerGone() {
  if (!Attached()) return;
  // The program closed the line while a reply was still draining, so the line is replaced at once.
  if (DrainTimer) {  // pulled while waiting to pull it
    Loop.Cancel(DrainTimer);
    DrainTimer = 0;
    return Recreate();
  }
  Detach();
  // The same master waits for the next opener, so stale bytes are flushed from the slave side
  // first.
  DropStaleInput();
  OnLineClosed();
  WatchForClient();
}

void PtyLink::Disconnect(const std::string& why) {
  if (!Attached()) return;
  Sink.Log("DISCONNECT " + Name() + ": " + why);
  DisconnectWhenFlushed();
}

// Like pulling the cable: the old line dies, a new one appears under the same link.
void PtyLink::OnFlushedDisconnect() {
  // The wait for the program to read the reply is bounded at 2 s.
  const std::int64_t deadlineMs = Reactor::NowMs() + 2000;
  DrainTimer = Loop.After(20, [this, deadlineMs] {
    DrainTimer = 0;
    RecreateOnceRead(deadlineMs);
  });
}

// Closing the master throws away what the program has not read yet; a reply
// already "on the wire" must still arrive, so wait (boundedly) until it is read.
// The first look comes 20 ms after the write: bytes still on their way into
// the slave's queue are not counted there yet.
void PtyLink::RecreateOnceRead(std::int64_t deadlineMs) {
  int unread = 0;
  const int slave = ::open(SlavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave >= 0) {
    // TIOCINQ on the slave counts bytes the master has written and the program has not yet read.
    // If the slave cannot be opened, the count stays 0 and the line is re-created at once.
    if (::ioctl(slave, TIOCINQ, &unread) != 0) unread = 0;
    ::close(slave);
  }
  if (unread == 0 || Reactor::NowMs() >= deadlineMs) return Recreate();
  DrainTimer = Loop.After(20, [this, deadlineMs] {
    DrainTimer = 0;
    RecreateOnceRead(deadlineMs);
  });
}

void PtyLink::Recreate() {
  if (PresenceTimer) Loop.Cancel(PresenceTimer);
  PresenceTimer = 0;
  if (Attached()) Detach();
  ::close(Master);
  Master = -1;
  std::string error;
  if (!CreatePty(error) || !PointLinkAtSlave(error)) {
    Sink.Log("ERROR line not re-created: " + error);
    return;
  }
  Sink.Log("CLOSE " + Name() + " (line re-created at " + SlavePath + ")");
  WatchForClient();
}

// --- Modem on a pseudo-terminal --------------------------------------------

ModemLink::~ModemLink() { CancelTimers(); }

void ModemLink::CancelTimers() {
  if (EscapeTimer) Loop.Cancel(EscapeTimer);
  if (DialTimer) Loop.Cancel(DialTimer);
  EscapeTimer = DialTimer = 0;
}

void ModemLink::OnLineOpened() {
  // Each new opener gets modem defaults: command mode with echo and verbose results. Only a
  // completed dial reports a new connection to the sink.
  State = Mode::Command;
  Echo = true;
  VerboseResults = true;
  LineBuffer.clear();
  PlusCount = 0;
  Sink.Log("OPEN " + Name());
}

void ModemLink::OnLineClosed() {
  // Closing the line during a call drops the carrier, as lowering DTR would.
  if (State == Mode::Online || State == Mode::OnlineCommand) HangUp("line closed (DTR dropped)");
  CancelTimers();
  State = Mode::Command;
  Sink.Log("CLOSE " + Name());
}

void ModemLink::OnBytes(const std::uint8_t* data, std::size_t size) {
  // Online-command mode goes to the command parser too, so typed commands work while the carrier
  // is kept.
  if (State == Mode::Online) OnlineBytes(data, size);
  else CommandBytes(data, size);
}

void ModemLink::CommandBytes(const std::uint8_t* data, std::size_t size) {
  if (State == Mode::Dialling) return;
  // The whole chunk is echoed before it is parsed.
  if (Echo) Send(std::vector<std::uint8_t>(data, data + size), 0);
  for (std::size_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == '\r') {
      const std::string line = LineBuffer;
      LineBuffer.clear();
      RunCommandLine(line);
      // The rest of the chunk is discarded once a dial starts or the call resumes.
      if (State == Mode::Online || State == Mode::Dialling) return;  // the rest belongs to the call
    } else if (c == '\b' || c == 0x7F) {
      if (!LineBuffer.empty()) LineBuffer.pop_back();
    } else if (c != '\n') {
      // A line longer than 256 characters loses its oldest character first.
      if (LineBuffer.size() >= 256) LineBuffer.erase(0, 1);
      LineBuffer.push_back(c);
    }
  }
}

void ModemLink::OnlineBytes(const std::uint8_t* data, std::size_t size) {
  const std::int64_t now = Reactor::NowMs();
  for (std::size_t i = 0; i < size; ++i) {
    // A '+' counts only after silence of at least 4/5 of GuardMs, or when it continues a run.
    // Bytes of one read share the same time, so "+++" read at once after a quiet spell counts as
    // three.
    const bool quietBefore = PlusCount > 0 || now - LastByteMs >= GuardMs * 4 / 5;
    // Any other byte, or a fourth '+', resets the run.
    if (data[i] == '+' && quietBefore && PlusCount < 3) ++PlusCount;
    else PlusCount = 0;
    LastByteMs = now;
  }
  // The escape fires only if GuardMs passes after the third '+' with no byte at all, since every
  // byte cancels the timer.
  if (EscapeTimer) Loop.Cancel(EscapeTimer);
  EscapeTimer = 0;
  if (PlusCount == 3) {
    EscapeTimer = Loop.After(GuardMs, [this] {
      EscapeTimer = 0;
      // The state may have changed while the timer was pending, so it is checked again.
      if (State != Mode::Online || PlusCount != 3) return;
      PlusCount = 0;
      State = Mode::OnlineCommand;
      Sink.Log("MODEM escape: command mode, carrier kept");
      Result("OK");
    });
  }
  // The '+' bytes still reach the frame decoder, which sees the whole online stream.
  FeedFrames(data, size);
}

// Hayes commands: what matters here is dial, hang-up, online and echo; the
// rest (the program's initialisation string among them) is accepted with OK.
void ModemLink::RunCommandLine(const std::string& rawLine) {
  // Like a modem hunting for "AT": whatever came before it on the line (noise,
  // frames sent while offline) is not part of the command.
  std::string upper = rawLine;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  // With several "AT"s on one line the last one counts: "xxATDT123" starts at index 2.
  const std::size_t start = upper.rfind("AT");
  if (start == std::string::npos) return;
  const std::string line = rawLine.substr(start);
  upper.erase(0, start);
  Sink.Log("MODEM command " + line);
  const auto skipDigits = [&upper](std::size_t& i) {
    std::string digits;
    while (i < upper.size() && std::isdigit(static_cast<unsigned char>(upper[i]))) digits.push_back(upper[i++]);
    return digits;
  };
  // Parsing starts after the "AT". D, A and O end the line; the other letters are parsed and the
  // line answers OK.
  for (std::size_t i = 2; i < upper.size();) {
    const char c = upper[i++];
    if (c == ' ') continue;
    // The number is taken from the original-case line, so the logged dial string keeps its case.
    if (c == 'D') return Dial(line.substr(i));
    if (c == 'A') return Result("NO CARRIER");
    if (c == 'O') {
      skipDigits(i);
      if (State != Mode::OnlineCommand) return Result("NO CARRIER");
      State = Mode::Online;
      LastByteMs = Reactor::NowMs();
      return Result("CONNECT 38400");
    }
    // Extended commands such as &F skip one extra letter before their digits.
    if (std::strchr("&\\%+*#", c) && i < upper.size()) ++i;  // extended command letter
    const std::string digits = skipDigits(i);
    if (i < upper.size() && (upper[i] == '=' || upper[i] == '?')) {
      ++i;
      skipDigits(i);
    }
    // A missing number is 0, as on any Hayes modem: "V" alone selects numeric results.
    if (c == 'E') Echo = !digits.empty() && digits != "0";
    if (c == 'V') VerboseResults = !digits.empty() && digits != "0";
    // H and Z hang up without ending the parse; Z also restores echo and verbose results.
    if (c == 'H' || c == 'Z') HangUp(std::string("AT") + c);
    if (c == 'Z') Echo = VerboseResults = true;
  }
  Result("OK");
}

void ModemLink::Result(const std::string& text) {
  if (VerboseResults) return SendNow("\r\n" + text + "\r\n");
  // Numeric results follow the usual Hayes codes: 0 OK, 3 NO CARRIER, 4 ERROR, and 1 for anything
  // else, CONNECT among them.
  const char* code = text == "OK" ? "0" : text == "NO CARRIER" ? "3" : text == "ERROR" ? "4" : "1";
  SendNow(std::string(code) + "\r");
}

void ModemLink::Dial(const std::string& number) {
  // A dial from online-command mode drops the current call first.
  if (State == Mode::OnlineCommand) HangUp("new dial");
  State = Mode::Dialling;
  Sink.Log("MODEM dialling " + number);
  // After DialMs the call is up: the decoder starts empty and the sink hears of a new connection,
  // so the board forgets any login from the previous call.
  DialTimer = Loop.After(DialMs, [this] {
    DialTimer = 0;
    State = Mode::Online;
    PlusCount = 0;
    LastByteMs = Reactor::NowMs();
    RepliesSent = 0;
    ResetDecoder();
    Result("CONNECT 38400");
    Sink.Log("MODEM CONNECT 38400");
    Sink.OnNewConnection(*this);
  });
}

void ModemLink::HangUp(const std::string& why) {
  // The sink hears of the hang-up only when a carrier was up; in command mode this just cancels
  // timers.
  const bool carrier = State == Mode::Online || State == Mode::OnlineCommand;
  CancelTimers();
  State = Mode::Command;
  if (!carrier) return;
  Sink.Log("MODEM hang-up: " + why);
  Sink.OnNewConnection(*this);
}

void ModemLink::Disconnect(const std::string& why) {
  // Without a carrier there is nothing to drop.
  if (State != Mode::Online && State != Mode::OnlineCommand) return;
  Sink.Log("DISCONNECT " + Name() + ": " + why);
  DisconnectWhenFlushed();
}

void ModemLink::OnFlushedDisconnect() {
  // Runs only after the queued replies are written; NO CARRIER follows the hang-up, as it would on
  // a real modem.
  HangUp("carrier dropped");
  Result("NO CARRIER");
}

}  // namespace qr5sim
