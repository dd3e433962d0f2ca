/*
 * Implements a minimal test client that connects over TCP or UDP to the loopback address, or opens
 * a serial device in raw 38400 mode, and exchanges framed requests and replies or plain text.
 * Every read goes through ReadSome, which polls the descriptor against a deadline, counts the raw
 * bytes and feeds them both to a reply-direction frame decoder and to a text buffer. Receive, Ask,
 * ReadTextUntil and WaitForClose are loops over ReadSome that stop at their own deadline. Once the
 * peer has closed, PeerClosed stays set and every later read returns at once. LoginBody builds a
 * login request body on its own, without a connection.
 */
#pragma once
// A bare framed-protocol client for talking to qr5-sim without the
// communication library: TCP, UDP or a serial line, every wait bounded.

#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "LinkFrame.h"

namespace qr5simtest {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

class WireClient {
public:
  enum class Kind { Stream, Datagram };

  static std::unique_ptr<WireClient> Tcp(int port) { return Connect(SOCK_STREAM, port, Kind::Stream); }
  static std::unique_ptr<WireClient> Udp(int port) { return Connect(SOCK_DGRAM, port, Kind::Datagram); }
  // The port is opened non-blocking without becoming the controlling terminal. It is then switched
  // to raw mode at 38400 in both directions, applied at once.
  static std::unique_ptr<WireClient> Serial(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, B38400);
    ::cfsetospeed(&tio, B38400);
    ::tcsetattr(fd, TCSANOW, &tio);
    return std::unique_ptr<WireClient>(new WireClient(fd, Kind::Stream));
  }
  // The client owns the descriptor and closes it when destroyed.
  ~WireClient() { ::close(Fd); }

  bool SendRaw(const Bytes& bytes) {
    // A single write: a partial write counts as failure, with no retry.
    return ::write(Fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  bool SendText(const std::string& text) { return SendRaw(Bytes(text.begin(), text.end())); }
  // Frames go out in the Request direction, while the decoder only accepts the Reply direction.
  bool SendFrame(std::uint8_t seq, const Bytes& body) { return SendRaw(linkframe::Encode(seq, body, linkframe::Direction::Request)); }

  // The next valid frame, whatever its sequence number.
  std::optional<linkframe::Frame> Receive(std::chrono::milliseconds timeout = 1000ms) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    linkframe::Frame frame;
    // The decoder may already hold a complete frame from an earlier read, so it is asked before
    // any new read.
    while (!Decoder.Next(frame)) {
      if (!ReadSome(deadline)) return std::nullopt;
    }
    return frame;
  }

  // Sends and waits for the reply carrying the same sequence number.
  std::optional<Bytes> Ask(std::uint8_t seq, const Bytes& body, std::chrono::milliseconds timeout = 1000ms) {
    if (!SendFrame(seq, body)) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Frames with another sequence number, such as late replies to earlier requests, are consumed
    // and dropped. The remaining time is recomputed on each pass so the total wait never exceeds
    // `timeout`.
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      auto frame = Receive(left);
      if (!frame) return std::nullopt;
      if (frame->Seq == seq) return frame->Body;
    }
  }

  // Raw text (modem dialogue) until it contains `wanted`; everything read so far.
  std::string ReadTextUntil(const std::string& wanted, std::chrono::milliseconds timeout = 2000ms) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (Text.find(wanted) == std::string::npos && ReadSome(deadline)) {
    }
    std::string all = Text;
    // The buffer is cleared only when `wanted` was found. After a timeout the text stays and is
    // returned again by the next call.
    if (all.find(wanted) != std::string::npos) Text.clear();
    return all;
  }

  // True when the other end closed (end of file or hang-up) within the time.
  bool WaitForClose(std::chrono::milliseconds timeout = 2000ms) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Reads until the deadline or a close. Anything read still reaches the decoder and the text
    // buffer.
    while (ReadSome(deadline)) {
    }
    return PeerClosed;
  }

  std::size_t Discarded() const { return Decoder.Discarded(); }
  std::size_t RawBytesSeen() const { return RawCount; }
  int Descriptor() const { return Fd; }

private:
  WireClient(int fd, Kind kind) : Fd(fd), Type(kind) {}

  static std::unique_ptr<WireClient> Connect(int type, int port, Kind kind) {
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // For UDP, connect only fixes the peer address, so that plain read and write work.
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
      if (fd >= 0) ::close(fd);
      return nullptr;
    }
    return std::unique_ptr<WireClient>(new WireClient(fd, kind));
  }

  bool ReadSome(std::chrono::steady_clock::time_point deadline) {
    if (PeerClosed) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{Fd, POLLIN, 0};
    // A poll timeout or error returns false without marking the peer closed.
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    std::uint8_t buffer[4096];
    const ssize_t n = ::read(Fd, buffer, sizeof buffer);
    // On a connected UDP socket, an earlier datagram refused by the port shows up as ECONNREFUSED.
    // That case is treated like EAGAIN, as "no data yet", rather than as a close.
    if (n < 0 && (errno == EAGAIN || errno == EINTR || (Type == Kind::Datagram && errno == ECONNREFUSED))) return true;
    // A read of 0 bytes (end of file) or any other error marks the peer closed for good.
    if (n <= 0) {
      PeerClosed = true;
      return false;
    }
    RawCount += static_cast<std::size_t>(n);
    Decoder.Feed(buffer, static_cast<std::size_t>(n));
    Text.append(reinterpret_cast<char*>(buffer), static_cast<std::size_t>(n));
    return true;
  }

  int Fd;
  Kind Type;
  linkframe::Decoder Decoder{linkframe::Direction::Reply};
  std::string Text;
  std::size_t RawCount = 0;
  bool PeerClosed = false;
};

// The program's login request body.
inline Bytes LoginBody(const std::string& password) {
  // The body is '#' followed by each of the first 20 password bytes XORed with 0xD3. The
  // terminator 0xD3 (a zero byte XORed) is added only when nothing was cut. For example, "ab"
  // gives '#', 0xB2, 0xB1, 0xD3.
  Bytes body{'#'};
  for (std::size_t i = 0; i < password.size() && i < 20; ++i) body.push_back(static_cast<std::uint8_t>(password[i]) ^ 0xD3);
  if (password.size() <= 20) body.push_back(0xD3);
  return body;
}

}  // namespace qr5simtest
