#pragma once
// A tiny board for the library's tests: answers frames over TCP, UDP or a
// pty master (optionally behind a scripted Hayes modem), with knobs to drop,
// delay, garble and disconnect. Password "1234"; commands other than the
// firmware version and the login are refused (length 0) until logged in, and a
// new connection logs out, like the real board.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LinkFrame.h"

namespace fakeboard {

using Bytes = std::vector<std::uint8_t>;

struct SeenFrame {
  int Connection = 0;
  std::uint8_t Seq = 0;
  Bytes Body;
  bool FromCache = false;
};

// A pseudo-terminal whose slave stays open here so the master never sees a
// hang-up while the library has the line closed; this end never reads it.
struct Pty {
  int Master = -1;
  int Keeper = -1;
  std::string SlavePath;
  static Pty Open();
  void CloseKeeper();
};

class FakeBoard {
public:
  enum class Kind { Tcp, Udp, Stream };

  static constexpr const char* Password = "1234";

  explicit FakeBoard(Kind kind, int streamFd = -1, bool modem = false);
  ~FakeBoard();
  FakeBoard(const FakeBoard&) = delete;
  FakeBoard& operator=(const FakeBoard&) = delete;

  int Port() const { return PortNumber; }

  // Knobs, changeable while running.
  std::atomic<int> IgnoreNext{0};          // frames swallowed without a reply
  std::atomic<bool> Silent{false};         // swallow everything
  std::atomic<bool> StaleFirst{false};     // an old reply (other seq) before each reply
  std::atomic<bool> GarbageFirst{false};   // noise, including false starts, before each reply
  std::atomic<int> CloseAfterReplies{-1};  // drop the connection after that many replies
  std::atomic<int> ReplyDelayMs{0};
  std::atomic<bool> DropCarrier{false};    // modem: "NO CARRIER" and back to command mode
  std::atomic<bool> NumericResults{false}; // modem: the carrier loss says "3" instead
  std::atomic<int> PieceSize{0};           // replies (with noise and stale replies) cut into writes or datagrams of this size
  std::atomic<bool> Mirror{false};         // send every request back as it came, like a socket talking to itself
  void SetDialReply(const std::string& reply);  // modem: answer to ATD, "CONNECT 38400" at first

  std::vector<SeenFrame> Seen() const;
  std::vector<std::string> ModemCommands() const;
  int Connections() const { return ConnectionCount; }
  int Executed(char command) const;
  bool WaitForConnections(int count, std::chrono::milliseconds limit) const;

private:
  void Run();
  void OnBytes(const std::uint8_t* data, std::size_t size);
  void OnModemBytes(const std::uint8_t* data, std::size_t size);
  void AnswerFrame(const linkframe::Frame& frame);
  Bytes Execute(const Bytes& body);
  void Write(const Bytes& bytes);
  void WriteText(const std::string& text);
  void NewConnection();
  void CloseConnection();

  Kind Type;
  bool Modem;
  bool ModemOnline = false;
  std::string ModemLine;
  int ListenFd = -1;
  int ConnFd = -1;  // TCP connection, UDP socket or pty master
  int StopPipe[2] = {-1, -1};
  int PortNumber = 0;
  std::vector<std::uint8_t> UdpPeer;  // sockaddr of the last datagram
  linkframe::Decoder Decoder;
  bool LoggedIn = false;
  int Replies = 0;
  bool HaveCache = false;
  std::uint8_t CacheSeq = 0;
  Bytes CacheBody, CacheReply;
  std::atomic<int> ConnectionCount{0};
  mutable std::mutex Mutex;
  std::vector<SeenFrame> Frames;
  std::vector<std::string> Commands;
  std::string DialReply = "CONNECT 38400";
  std::thread Worker;
};

}  // namespace fakeboard
