/*
 * A fake board for link tests, served by a worker thread that polls a stop pipe, a loopback TCP
 * listener and the connection, which may be a loopback UDP socket or a given stream descriptor
 * such as a pty, optionally behind a simulated modem. Incoming bytes go either to the modem's
 * command mode or to the frame decoder. Each decoded request is recorded under Mutex for Seen and
 * Executed, then executed and answered. The last reply is cached by sequence number and body, so a
 * resend is answered again without running twice, and per-reply settings can silence, delay, split
 * or garble replies.
 */
#include "FakeBoard.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace fakeboard {
namespace {

// Each login byte after the command is XORed with this before it is compared with Password.
constexpr std::uint8_t LoginMask = 0xD3;

// Binds to loopback with port zero, so the system picks a free port, read back with getsockname;
// throws if the socket cannot be made or bound.
int BoundSocket(int type, int& port) {
  const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket");
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) throw std::runtime_error("bind");
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  port = ntohs(address.sin_port);
  return fd;
}

// Raw mode passes bytes unchanged, with no echo or line editing; a descriptor that is not a
// terminal is left as it is.
void MakeRaw(int fd) {
  termios tty{};
  if (::tcgetattr(fd, &tty) != 0) return;
  ::cfmakeraw(&tty);
  ::tcsetattr(fd, TCSANOW, &tty);
}

}  // namespace

Pty Pty::Open() {
  Pty pty;
  pty.Master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (pty.Master < 0 || ::grantpt(pty.Master) != 0 || ::unlockpt(pty.Master) != 0)
    throw std::runtime_error("posix_openpt");
  pty.SlavePath = ::ptsname(pty.Master);
  // Keeper holds the slave side open, in raw mode, until CloseKeeper.
  pty.Keeper = ::open(pty.SlavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  MakeRaw(pty.Keeper);
  return pty;
}

void Pty::CloseKeeper() {
  if (Keeper >= 0) ::close(Keeper);
  Keeper = -1;
}

// All descriptors are set before the worker starts; a UDP socket serves as the connection itself,
// and a plain stream counts as connected at once while a modem waits for a dial.
FakeBoard::FakeBoard(Kind kind, int streamFd, bool modem) : Type(kind), Modem(modem) {
  if (::pipe2(StopPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  if (kind == Kind::Tcp) {
    ListenFd = BoundSocket(SOCK_STREAM, PortNumber);
    ::listen(ListenFd, 4);
  } else if (kind == Kind::Udp) {
    ConnFd = BoundSocket(SOCK_DGRAM, PortNumber);
  } else {
    ConnFd = streamFd;
    if (!Modem) NewConnection();
  }
  Worker = std::thread([this] { Run(); });
}

FakeBoard::~FakeBoard() {
  const char stop = 'x';
  // One byte on the stop pipe wakes the worker's poll and ends Run; the join comes before the
  // closes so the worker never uses a closed descriptor.
  [[maybe_unused]] auto written = ::write(StopPipe[1], &stop, 1);
  Worker.join();
  for (int fd : {ListenFd, ConnFd, StopPipe[0], StopPipe[1]})
    if (fd >= 0) ::close(fd);
}

std::vector<SeenFrame> FakeBoard::Seen() const {
  std::lock_guard<std::mutex> lock(Mutex);
  return Frames;
}

void FakeBoard::SetDialReply(const std::string& reply) {
  std::lock_guard<std::mutex> lock(Mutex);
  DialReply = reply;
}

std::vector<std::string> FakeBoard::ModemCommands() const {
  std::lock_guard<std::mutex> lock(Mutex);
  return Commands;
}

int FakeBoard::Executed(char command) const {
  std::lock_guard<std::mutex> lock(Mutex);
  int count = 0;
  for (const auto& frame : Frames)
    if (!frame.FromCache && !frame.Body.empty() && frame.Body[0] == static_cast<std::uint8_t>(command)) ++count;
  return count;
}

bool FakeBoard::WaitForConnections(int count, std::chrono::milliseconds limit) const {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (ConnectionCount < count) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Clears login, the partial modem line and the decoder so nothing from the previous peer carries
// over.
void FakeBoard::NewConnection() {
  LoggedIn = false;
  ModemLine.clear();
  Decoder.Reset();
  ++ConnectionCount;
}

void FakeBoard::CloseConnection() {
  if (Type == Kind::Udp) return;
  if (ConnFd >= 0) ::close(ConnFd);
  ConnFd = -1;
}

void FakeBoard::Run() {
  std::uint8_t buffer[4096];
  for (;;) {
    pollfd fds[3] = {{StopPipe[0], POLLIN, 0}, {ListenFd, POLLIN, 0}, {ConnFd, POLLIN, 0}};
    // The 20 ms limit lets a DropCarrier request take effect even without input; poll skips
    // descriptors of -1, such as ListenFd when not on TCP.
    if (::poll(fds, 3, 20) < 0 && errno != EINTR) return;
    if (fds[0].revents != 0) return;
    if (Modem && ModemOnline && DropCarrier.exchange(false)) {
      WriteText(NumericResults ? "3\r" : "\r\nNO CARRIER\r\n");
      ModemOnline = false;
      LoggedIn = false;
    }
    if (ListenFd >= 0 && (fds[1].revents & POLLIN)) {
      const int fd = ::accept4(ListenFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        // A new client replaces the current one; only one is served at a time.
        CloseConnection();
        ConnFd = fd;
        NewConnection();
      }
    }
    if (ConnFd < 0 || fds[2].revents == 0) continue;
    if (Type == Kind::Udp) {
      sockaddr_storage peer{};
      socklen_t size = sizeof peer;
      const ssize_t n = ::recvfrom(ConnFd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&peer), &size);
      if (n <= 0) continue;
      const auto* raw = reinterpret_cast<const std::uint8_t*>(&peer);
      Bytes address(raw, raw + size);
      // The peer address, as raw bytes, identifies the client; a datagram from another address
      // resets the session like a new connection.
      if (address != UdpPeer) {
        UdpPeer = address;
        NewConnection();
      }
      OnBytes(buffer, static_cast<std::size_t>(n));  // one stream, as a bridge's serial line
      continue;
    }
    const ssize_t n = ::read(ConnFd, buffer, sizeof buffer);
    if (n > 0) {
      Modem ? OnModemBytes(buffer, static_cast<std::size_t>(n)) : OnBytes(buffer, static_cast<std::size_t>(n));
    } else if (Type == Kind::Tcp) {
      CloseConnection();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));  // pty without a reader on the other side
    }
  }
}

void FakeBoard::OnModemBytes(const std::uint8_t* data, std::size_t size) {
  if (ModemOnline) {
    // "+++" is seen only when it arrives alone as one three-byte read; otherwise the bytes are
    // taken as frames.
    if (size == 3 && std::memcmp(data, "+++", 3) == 0) {
      {
        std::lock_guard<std::mutex> lock(Mutex);
        Commands.push_back("+++");
      }
      ModemOnline = false;
      WriteText("\r\nOK\r\n");
      return;
    }
    OnBytes(data, size);
    return;
  }
  Write(Bytes(data, data + size));  // command mode echoes, as a modem does by default
  for (std::size_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == '\n') continue;
    if (c != '\r') {
      ModemLine += c;
      continue;
    }
    // Like a real modem, a command starts at "AT"; noise before it is ignored.
    const auto at = ModemLine.find("AT");
    const std::string line = at == std::string::npos ? std::string() : ModemLine.substr(at);
    ModemLine.clear();
    if (line.empty()) continue;
    std::string dialReply;
    {
      std::lock_guard<std::mutex> lock(Mutex);
      Commands.push_back(line);
      dialReply = DialReply;
    }
    // Only a dial reply starting with CONNECT puts the modem online and counts as a new
    // connection; any other reply leaves it in command mode.
    if (line.rfind("ATD", 0) == 0) {
      WriteText("\r\n" + dialReply + "\r\n");
      if (dialReply.rfind("CONNECT", 0) == 0) {
        NewConnection();
        ModemOnline = true;
      }
    } else if (line.rfind("AT", 0) == 0) {
      WriteText("\r\nOK\r\n");
    }
  }
}

void FakeBoard::OnBytes(const std::uint8_t* data, std::size_t size) {
  Decoder.Feed(data, size);
  // The decoder keeps a partial frame between reads; every complete frame is answered in order.
  linkframe::Frame frame;
  while (Decoder.Next(frame)) AnswerFrame(frame);
}

void FakeBoard::AnswerFrame(const linkframe::Frame& frame) {
  // A request with the same sequence number and body as the last executed one is a resend and is
  // answered from CacheReply without running again.
  const bool fromCache = HaveCache && frame.Seq == CacheSeq && frame.Body == CacheBody;
  {
    std::lock_guard<std::mutex> lock(Mutex);
    // Recorded before any setting applies, so Seen also shows requests that got no reply.
    Frames.push_back({ConnectionCount, frame.Seq, frame.Body, fromCache});
  }
  if (Mirror) {
    Write(linkframe::Encode(frame.Seq, frame.Body, linkframe::Direction::Request));
    return;
  }
  if (Silent) return;
  if (IgnoreNext > 0) {
    --IgnoreNext;
    if (!fromCache) {
      // Executed, but the reply is lost on the way.
      HaveCache = true;
      CacheSeq = frame.Seq;
      CacheBody = frame.Body;
      // The client's resend then matches the cache and gets this reply, without a second
      // execution.
      CacheReply = Execute(frame.Body);
    }
    return;
  }
  if (!fromCache) {
    HaveCache = true;
    CacheSeq = frame.Seq;
    CacheBody = frame.Body;
    CacheReply = Execute(frame.Body);
  }
  // Decided before the reply leaves, so a test that changes the knob after
  // seeing a reply never affects that same reply.
  const bool closeAfterThis = CloseAfterReplies.load() > 0 && CloseAfterReplies.fetch_sub(1) == 1;
  if (ReplyDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ReplyDelayMs.load()));
  std::vector<Bytes> parts;
  if (GarbageFirst) parts.push_back({0x00, 0xA5, 0x5A, 0x07, 0xFF, 0x13, 0xA5, 0x5A, 0x01, 0x02, 0xA5, 0xC3, 0x05, 0xE0});
  if (StaleFirst)
    parts.push_back(linkframe::Encode(static_cast<std::uint8_t>(frame.Seq == 1 ? 255 : frame.Seq - 1), {CacheReply[0], 0xEE}));
  parts.push_back(linkframe::Encode(frame.Seq, CacheReply));
  const std::size_t piece = static_cast<std::size_t>(std::max(0, PieceSize.load()));
  if (piece == 0) {
    for (const Bytes& part : parts) Write(part);
  } else {
    // As a device server forwards a serial line: the bytes in pieces, each
    // its own write or datagram, one frame's end sharing a piece with the next.
    Bytes stream;
    for (const Bytes& part : parts) stream.insert(stream.end(), part.begin(), part.end());
    // For example a piece of 7 and a 20-byte stream go out as 7, 7 and 6 bytes.
    for (std::size_t at = 0; at < stream.size(); at += piece)
      Write(Bytes(stream.begin() + static_cast<std::ptrdiff_t>(at),
                  stream.begin() + static_cast<std::ptrdiff_t>(std::min(stream.size(), at + piece))));
  }
  if (closeAfterThis) CloseConnection();
}

Bytes FakeBoard::Execute(const Bytes& body) {
  const std::uint8_t command = body[0];
  if (command == '#') {
    std::string text;
    for (std::size_t i = 1; i < body.size(); ++i) {
      // The name ends at the first byte that XORs to zero or at the end of the body; LoggedIn is
      // set on every login, so a wrong password logs out.
      const char c = static_cast<char>(body[i] ^ LoginMask);
      if (c == '\0') break;
      text += c;
    }
    LoggedIn = text == Password;
    return {'#', static_cast<std::uint8_t>(LoggedIn ? 1 : 0)};
  }
  if (command == '"') return {'"', 4, 3, 2, 1};
  // Before a login, any other command gets just its command byte back.
  if (!LoggedIn) return {command};
  if (command == 'T') return {'T', 1, 2, 3, 4, 5, 6, 7, 8};
  if (command == 'E' && body.size() == 4) {
    // The reply holds the command byte and 14 bytes per count in the fourth body byte: a count of
    // 2 gives 29 bytes.
    Bytes reply(1 + body[3] * 14u, 0x45);
    reply[0] = 'E';
    return reply;
  }
  return body;  // anything else is echoed
}

void FakeBoard::Write(const Bytes& bytes) {
  if (ConnFd < 0) return;
  if (Type == Kind::Udp) {
    ::sendto(ConnFd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(UdpPeer.data()),
             static_cast<socklen_t>(UdpPeer.size()));
    return;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL keeps a closed TCP peer from raising SIGPIPE; on a pty send fails with ENOTSOCK
    // and write is used instead.
    const ssize_t n = ::send(ConnFd, bytes.data() + done, bytes.size() - done, Type == Kind::Tcp ? MSG_NOSIGNAL : 0);
    if (n < 0 && errno == ENOTSOCK) {
      const ssize_t w = ::write(ConnFd, bytes.data() + done, bytes.size() - done);
      if (w <= 0) return;
      done += static_cast<std::size_t>(w);
      continue;
    }
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

void FakeBoard::WriteText(const std::string& text) { Write(Bytes(text.begin(), text.end())); }

}  // namespace fakeboard
