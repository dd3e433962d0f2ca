/*
 * Carries link bytes over TCP or UDP to one host and port. Open resolves the name (numeric
 * addresses at once, names on a helper thread bounded by the deadline and the cancel signal) and
 * tries each address in turn through ConnectTo until one works, keeping the last failure. A
 * connected socket goes back to blocking mode, and its reads are bounded by SO_RCVTIMEO slices,
 * while sends use MSG_DONTWAIT and wait for POLLOUT when the buffer is full. NoteClosed turns the
 * error that ended the link into Reason text, and Close clears it.
 */
#include "NetTransport.h"

#include <arpa/inet.h>
#include <sys/time.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace nci {
namespace {

// Addresses and Lengths run in parallel, so entry i of one belongs to entry i of the other.
// Hopeless marks a failure that retrying cannot fix, and Code stays HostNotFound unless the
// time-out path replaces it.
struct Resolved {
  bool Ok = false;
  bool Hopeless = false;
  std::string Error;
  std::int32_t Code = ncireason::HostNotFound;
  std::vector<sockaddr_storage> Addresses;
  std::vector<socklen_t> Lengths;
};

// Only EAI_NONAME counts as hopeless; other lookup errors may pass, so they stay retryable. Each
// address is copied into a sockaddr_storage so it survives freeaddrinfo.
Resolved ResolveNow(const std::string& host, int port, bool datagram) {
  Resolved result;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = datagram ? SOCK_DGRAM : SOCK_STREAM;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port);
  const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  if (rc != 0) {
    result.Hopeless = rc == EAI_NONAME;
    result.Error = "cannot find host '" + host + "': " + gai_strerror(rc);
    return result;
  }
  for (addrinfo* a = list; a != nullptr; a = a->ai_next) {
    sockaddr_storage storage{};
    std::memcpy(&storage, a->ai_addr, a->ai_addrlen);
    result.Addresses.push_back(storage);
    result.Lengths.push_back(a->ai_addrlen);
  }
  ::freeaddrinfo(list);
  result.Ok = !result.Addresses.empty();
  if (!result.Ok) result.Error = "host '" + host + "' has no address";
  return result;
}

// An in6_addr is large enough for either result of inet_pton. A literal address needs no lookup,
// so Resolve skips the helper thread for it.
bool IsNumericHost(const std::string& host) {
  in6_addr buffer{};
  return ::inet_pton(AF_INET, host.c_str(), &buffer) == 1 || ::inet_pton(AF_INET6, host.c_str(), &buffer) == 1;
}

// getaddrinfo has no time-out of its own: a name is looked up on a helper
// thread that may outlive the wait and then just finishes on its own.
Resolved Resolve(const std::string& host, int port, bool datagram, Deadline deadline, const CancelSignal& cancel) {
  if (IsNumericHost(host)) return ResolveNow(host, port, datagram);
  struct Shared {
    std::mutex Mutex;
    std::condition_variable Done;
    bool Finished = false;
    Resolved Result;
  };
  // The thread holds its own shared_ptr and its own copy of host, so it can finish safely after
  // Resolve has already returned on a time-out.
  auto shared = std::make_shared<Shared>();
  std::thread([shared, host, port, datagram] {
    Resolved result = ResolveNow(host, port, datagram);
    std::lock_guard<std::mutex> lock(shared->Mutex);
    shared->Result = std::move(result);
    shared->Finished = true;
    shared->Done.notify_all();
  }).detach();
  std::unique_lock<std::mutex> lock(shared->Mutex);
  // Waits in slices of at most 50 ms so a raised cancel is seen quickly. A late answer is dropped,
  // and the time-out result is not Hopeless, so Open treats it as retryable.
  while (!shared->Finished) {
    if (cancel.IsRaised() || Clock::now() >= deadline) {
      Resolved late;
      late.Error = "looking up host '" + host + "' took too long";
      late.Code = ncireason::HostLookupTooLong;
      return late;
    }
    shared->Done.wait_for(lock, std::min<Milliseconds>(Remaining(deadline), Milliseconds(50)));
  }
  return shared->Result;
}

std::string ErrnoText(int error) { return std::strerror(error); }

}  // namespace

// A TCP connect can end up joined to its own local port, leaving local and peer addresses equal.
// If either name cannot be read, it answers false.
bool IsConnectedToItself(int fd) {
  sockaddr_storage local{}, peer{};
  socklen_t localSize = sizeof local, peerSize = sizeof peer;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
      ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0)
    return false;
  return localSize == peerSize && std::memcmp(&local, &peer, localSize) == 0;
}

SocketTransport::SocketTransport(std::string host, int port, bool datagram, const CancelSignal& cancel)
    : Host(std::move(host)), Port(port), Datagram(datagram), Cancel(cancel) {}

SocketTransport::~SocketTransport() { Close(false); }

std::string SocketTransport::Describe() const {
  return std::string(Datagram ? "UDP " : "TCP ") + Host + ":" + std::to_string(Port);
}

// For a host with several addresses, such as one IPv6 and one IPv4, each is tried in order; if all
// fail, the result from the last one is returned.
OpenResult SocketTransport::Open(Deadline deadline) {
  Close(false);
  const Resolved resolved = Resolve(Host, Port, Datagram, deadline, Cancel);
  if (!resolved.Ok)
    return resolved.Hopeless ? OpenResult::Final(resolved.Error, resolved.Code, {Host})
                             : OpenResult::Retryable(resolved.Error, resolved.Code, {Host});
  OpenResult last = OpenResult::Retryable(Describe() + ": no address to try");
  for (std::size_t i = 0; i < resolved.Addresses.size(); ++i) {
    last = ConnectTo(reinterpret_cast<const sockaddr*>(&resolved.Addresses[i]), resolved.Lengths[i], deadline);
    if (last.Ok) return last;
  }
  return last;
}

OpenResult SocketTransport::ConnectTo(const sockaddr* address, socklen_t length, Deadline deadline) {
  // The socket is made non-blocking so that connect returns at once with EINPROGRESS and the wait
  // is bounded by the deadline through WaitFor.
  const int fd = ::socket(address->sa_family, (Datagram ? SOCK_DGRAM : SOCK_STREAM) | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    const int error = errno;
    return OpenResult::Retryable(Describe() + ": cannot create a socket: " + ErrnoText(error), ncireason::SocketError,
                                 {Describe(), std::to_string(error)});
  }
  // TCP_NODELAY sends small frames at once instead of holding them back to merge; a failure of
  // this setsockopt is ignored.
  if (!Datagram) {
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  // For UDP, connect only fixes the peer address, so no wait follows; a refusal shows up later on
  // send or recv.
  if (::connect(fd, address, length) != 0 && errno != EINPROGRESS) {
    const int error = errno;
    ::close(fd);
    return SocketFailure(error);
  }
  if (!Datagram) {
    const WaitResult waited = WaitFor(fd, POLLOUT, deadline, Cancel);
    int error = 0;
    socklen_t size = sizeof error;
    // SO_ERROR holds the outcome of the non-blocking connect, and it is read only when poll
    // reported the socket ready or hung up.
    if (waited == WaitResult::Ready || waited == WaitResult::Hangup)
      ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
    if (waited == WaitResult::TimedOut || waited == WaitResult::Cancelled || error != 0) {
      ::close(fd);
      if (waited == WaitResult::TimedOut)
        return OpenResult::Retryable(Describe() + ": no answer to connect", ncireason::NoAnswerToConnect, {Describe()});
      if (waited == WaitResult::Cancelled)
        return OpenResult::Retryable(Describe() + ": connect abandoned", ncireason::Abandoned, {});
      return SocketFailure(error);
    }
  }
  if (IsConnectedToItself(fd)) {
    ::close(fd);
    return OpenResult::Retryable(Describe() + ": the socket got connected to itself (nobody listens on that port) - closed it",
                                 ncireason::ConnectionRefused, {Describe()});
  }
  // Replies are waited for with blocking reads in short slices: one system
  // call per reply instead of a wait and a read.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  Fd = fd;
  // Resetting the remembered value to 0 makes the following SetReceiveTimeout really set
  // SO_RCVTIMEO on the new descriptor.
  CurrentReceiveTimeout = Milliseconds(0);
  SetReceiveTimeout(ReceiveSlice);
  return OpenResult::Success();
}

// A refusal gets its own OpenResult::Refusal kind so callers can treat it apart from other socket
// errors; for other errors the errno number goes along as an argument.
OpenResult SocketTransport::SocketFailure(int error) const {
  if (error == ECONNREFUSED)
    return OpenResult::Refusal(Describe() + ": " + ErrnoText(error) + " - is the board or bridge listening on that port?",
                               ncireason::ConnectionRefused, {Describe()});
  return OpenResult::Retryable(Describe() + ": " + ErrnoText(error), ncireason::SocketError,
                               {Describe(), std::to_string(error)});
}

// Skips the system call when the limit has not changed. For example, 1500 ms becomes tv_sec 1 and
// tv_usec 500000.
void SocketTransport::SetReceiveTimeout(Milliseconds limit) {
  if (limit == CurrentReceiveTimeout) return;
  timeval value{};
  value.tv_sec = static_cast<time_t>(limit.count() / 1000);
  value.tv_usec = static_cast<suseconds_t>((limit.count() % 1000) * 1000);
  ::setsockopt(Fd, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value);
  CurrentReceiveTimeout = limit;
}

// The graceful flag is ignored. Clearing Reason here means it must be read before the next Close,
// and Open calls Close first.
void SocketTransport::Close(bool) {
  if (Fd >= 0) ::close(Fd);
  Fd = -1;
  Reason.clear();
}

// For UDP, ECONNREFUSED reports an ICMP port unreachable; any error other than refused or reset
// leaves Reason empty.
void SocketTransport::NoteClosed(int error) {
  if (error == ECONNREFUSED && Datagram)
    Reason = "the port refused the request (ICMP port unreachable) - is the board or bridge listening on that port?";
  else if (error == ECONNREFUSED || error == ECONNRESET)
    Reason = std::string("the connection was ") + (error == ECONNREFUSED ? "refused" : "reset");
  else
    Reason.clear();
}

// Partial sends resume at the offset already sent. MSG_NOSIGNAL makes a closed peer show up as an
// error instead of SIGPIPE. A zero-byte send, or a wait result other than ready, time-out or
// cancel, falls through and is reported as Closed.
IoResult SocketTransport::Send(const std::vector<std::uint8_t>& bytes, Deadline deadline) {
  if (Fd < 0) return IoResult::Closed;
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // A bridge passes each datagram on to its serial line; some take no more
    // than 64 bytes at once (ser2net on a pseudo-terminal sends the start of
    // a longer one twice), and the board reads one stream anyway.
    const std::size_t slice = Datagram ? std::min(bytes.size() - sent, MaxDatagram) : bytes.size() - sent;
    const ssize_t n = ::send(Fd, bytes.data() + sent, slice, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const WaitResult waited = WaitFor(Fd, POLLOUT, deadline, Cancel);
      if (waited == WaitResult::Ready) continue;
      if (waited == WaitResult::TimedOut) return IoResult::TimedOut;
      if (waited == WaitResult::Cancelled) return IoResult::Cancelled;
    }
    // A refused datagram (nobody listening) is reported by the next send or
    // receive; for the link it is the same as a closed connection.
    NoteClosed(n < 0 ? errno : 0);
    return IoResult::Closed;
  }
  return IoResult::Ok;
}

// Each recv blocks for at most ReceiveSlice, so Cancel is checked between slices and a SO_RCVTIMEO
// expiry (EAGAIN) just loops. For TCP, 0 bytes means the peer closed; for UDP, an empty datagram
// counts as nothing yet.
IoResult SocketTransport::Receive(ReceiveBuffer& into, Deadline deadline) {
  if (Fd < 0) return IoResult::Closed;
  for (;;) {
    if (Cancel.IsRaised()) return IoResult::Cancelled;
    const Milliseconds left = Remaining(deadline);
    // With no time left, only what is already there is taken.
    const bool lastLook = left.count() == 0;
    if (!lastLook) SetReceiveTimeout(std::min(left, ReceiveSlice));
    const ssize_t n = ::recv(Fd, into.Data, ReceiveBuffer::Capacity, lastLook ? MSG_DONTWAIT : 0);
    if (n > 0) {
      into.Size = static_cast<std::size_t>(n);
      return IoResult::Ok;
    }
    if (n == 0 && !Datagram) {
      NoteClosed(0);
      return IoResult::Closed;
    }
    // errno is consulted only when recv returned a negative value; with n == 0 the check ends
    // before errno is read.
    const bool nothingYet = n == 0 || errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK;
    // For UDP an error (refused) means nobody listens at the other end.
    if (!nothingYet) {
      NoteClosed(errno);
      return IoResult::Closed;
    }
    if (lastLook) return IoResult::TimedOut;
  }
}

}  // namespace nci
