#pragma once
// The lines the board is reached through: TCP connections, UDP datagrams,
// a serial line on a pseudo-terminal, and a modem on a pseudo-terminal.
// Each link turns received bytes into frames for its sink and sends what the
// sink gives back, late and slow when the fault options say so.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <vector>

#include "LinkFrame.h"
#include "Options.h"
#include "Reactor.h"

namespace qr5sim {

class Link;

class FrameSink {
public:
  virtual ~FrameSink() = default;
  virtual void OnFrame(Link& from, const linkframe::Frame& frame) = 0;
  virtual void OnNewConnection(Link& link) = 0;  // the board forgets its login
  virtual void Log(const std::string& line) = 0;
};

class Link {
public:
  virtual ~Link() = default;
  virtual std::string Name() const = 0;
  // One reply (one datagram on UDP), sent no earlier than dueMs.
  virtual void Send(std::vector<std::uint8_t> bytes, std::int64_t dueMs) = 0;
  // Ends the connection once what is queued has gone out.
  virtual void Disconnect(const std::string& why) = 0;

  int RepliesSent = 0;  // on the current connection
};

// Bytes in, frames out, with an output queue paced in time.
class StreamLink : public Link {
public:
  void Send(std::vector<std::uint8_t> bytes, std::int64_t dueMs) override;

protected:
  StreamLink(Reactor& loop, FrameSink& sink, const FaultOptions& faults) : Loop(loop), Sink(sink), Faults(faults) {}
  ~StreamLink() override;

  void Attach(int fd);
  void Detach();  // stops watching and forgets unsent bytes; does not close
  void FeedFrames(const std::uint8_t* data, std::size_t size);
  void ResetDecoder();
  void SendNow(const std::string& text) { Send(std::vector<std::uint8_t>(text.begin(), text.end()), 0); }
  bool Attached() const { return Fd >= 0; }
  int Descriptor() const { return Fd; }
  void DisconnectWhenFlushed() { CloseWhenFlushed = true; Pump(); }

  virtual void OnBytes(const std::uint8_t* data, std::size_t size) { FeedFrames(data, size); }
  virtual void OnPeerGone() = 0;           // end of file, hang-up or error
  virtual void OnFlushedDisconnect() = 0;  // a requested disconnect may go ahead now

  Reactor& Loop;
  FrameSink& Sink;
  const FaultOptions& Faults;

private:
  struct Chunk {
    std::vector<std::uint8_t> Bytes;
    std::int64_t DueMs = 0;
  };
  void OnEvents(short revents);
  void ReadAvailable();
  void Pump();
  void WakeAt(std::int64_t ms);

  int Fd = -1;
  linkframe::Decoder Decoder;
  std::size_t DiscardedLogged = 0;
  std::deque<Chunk> Out;
  std::size_t WrittenOfFront = 0;
  double LineFreeAtMs = 0;
  Reactor::TimerId PumpTimer = 0;
  bool CloseWhenFlushed = false;
};

class TcpServer;

class TcpLink : public StreamLink {
public:
  TcpLink(Reactor& loop, FrameSink& sink, const FaultOptions& faults, TcpServer& owner, int fd, std::string peer);
  ~TcpLink() override;
  std::string Name() const override { return "tcp " + Peer; }
  void Disconnect(const std::string& why) override;

private:
  void OnPeerGone() override;
  void OnFlushedDisconnect() override;
  void Close();

  TcpServer& Owner;
  std::string Peer;
  bool Closed = false;
};

class TcpServer {
public:
  TcpServer(Reactor& loop, FrameSink& sink, const FaultOptions& faults);
  ~TcpServer();
  bool Listen(const std::string& address, int port, std::string& error);
  int Port() const { return BoundPort; }
  void DisconnectAll(const std::string& why);
  void Forget(TcpLink* link);  // the link closed itself; it is deleted later

private:
  void Accept();

  Reactor& Loop;
  FrameSink& Sink;
  const FaultOptions& Faults;
  int ListenFd = -1;
  int BoundPort = 0;
  std::map<TcpLink*, std::unique_ptr<TcpLink>> Links;
};

class UdpLink : public Link {
public:
  UdpLink(Reactor& loop, FrameSink& sink, const FaultOptions& faults);
  ~UdpLink() override;
  bool Bind(const std::string& address, int port, std::string& error);
  int Port() const { return BoundPort; }
  std::string Name() const override;
  void Send(std::vector<std::uint8_t> bytes, std::int64_t dueMs) override;
  void Disconnect(const std::string& why) override;  // goes silent for a while

private:
  struct Datagram {
    sockaddr_in To{};
    std::vector<std::uint8_t> Bytes;
    std::int64_t DueMs = 0;
  };
  void Receive();
  void Pump();

  Reactor& Loop;
  FrameSink& Sink;
  const FaultOptions& Faults;
  int Fd = -1;
  int BoundPort = 0;
  bool HavePeer = false;
  sockaddr_in Peer{};
  linkframe::Decoder Incoming;
  std::int64_t SilentUntilMs = 0;
  std::deque<Datagram> Out;
  Reactor::TimerId PumpTimer = 0;
};

// A serial line: the slave of a pseudo-terminal, reachable through a symlink.
// A program opening the line is a new connection; closing it ends one.
class PtyLink : public StreamLink {
public:
  PtyLink(Reactor& loop, FrameSink& sink, const FaultOptions& faults, std::string linkPath);
  ~PtyLink() override;
  bool Open(std::string& error);
  std::string Name() const override { return "pty " + LinkPath; }
  const std::string& Path() const { return LinkPath; }
  void Disconnect(const std::string& why) override;

protected:
  virtual void OnLineOpened();
  virtual void OnLineClosed();
  void OnPeerGone() override;
  void OnFlushedDisconnect() override;

private:
  bool CreatePty(std::string& error);
  bool PointLinkAtSlave(std::string& error);
  void WatchForClient();
  void CheckLink();
  void DropStaleInput();
  void RecreateOnceRead(std::int64_t deadlineMs);
  void Recreate();

  std::string LinkPath;
  std::string SlavePath;
  int Master = -1;
  bool ClientPresent = false;
  Reactor::TimerId PresenceTimer = 0;
  Reactor::TimerId LinkTimer = 0;
  Reactor::TimerId DrainTimer = 0;
};

// A Hayes modem on the pseudo-terminal: AT commands until a dial connects,
// frames while connected, "+++" with guard time back to command mode.
class ModemLink : public PtyLink {
public:
  using PtyLink::PtyLink;
  ~ModemLink() override;
  std::string Name() const override { return "modem " + Path(); }
  void Disconnect(const std::string& why) override;

  static constexpr std::int64_t DialMs = 500;
  // The escape guard time (S12); the silence before "+++" may fall short of it
  // by a fifth, since the two ends measure it apart.
  void SetGuardTime(std::int64_t ms) { GuardMs = ms; }

private:
  enum class Mode { Command, Dialling, Online, OnlineCommand };

  void OnBytes(const std::uint8_t* data, std::size_t size) override;
  void OnLineOpened() override;
  void OnLineClosed() override;
  void OnFlushedDisconnect() override;
  void CommandBytes(const std::uint8_t* data, std::size_t size);
  void OnlineBytes(const std::uint8_t* data, std::size_t size);
  void RunCommandLine(const std::string& line);
  void Result(const std::string& text);
  void Dial(const std::string& number);
  void HangUp(const std::string& why);
  void CancelTimers();

  Mode State = Mode::Command;
  std::int64_t GuardMs = 1000;
  bool Echo = true;
  bool VerboseResults = true;  // V1 words, V0 numbers
  std::string LineBuffer;
  std::int64_t LastByteMs = 0;
  int PlusCount = 0;
  Reactor::TimerId EscapeTimer = 0;
  Reactor::TimerId DialTimer = 0;
};

}  // namespace qr5sim
