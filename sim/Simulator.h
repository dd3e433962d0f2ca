#pragma once
// qr5-sim put together: one board shared by every transport, the duplicate
// cache, fault injection, steering from standard input, and the log.

#include <memory>
#include <random>
#include <string>

#include "Board.h"
#include "BoardSession.h"
#include "Links.h"
#include "Options.h"
#include "Reactor.h"
#include "Steering.h"

namespace qr5sim {

// Settings of the board from the command line and the configuration file.
bool MakeBoardSettings(const SimOptions& options, BoardSettings& settings, std::string& error);

class Simulator : public FrameSink, public SimControl {
public:
  Simulator(const SimOptions& options, const BoardSettings& settings);
  ~Simulator() override;

  // Opens every transport and prints the READY line; false with a message if one cannot be opened.
  bool Start(std::string& error);
  void Run();  // until "quit", SIGTERM, SIGINT or SIGHUP

  void OnFrame(Link& from, const linkframe::Frame& frame) override;
  void OnNewConnection(Link& link) override;
  void Log(const std::string& line) override;

  void StopAnswering() override;
  void ResumeAnswering() override;
  void DisconnectAll() override;
  void Quit() override;

private:
  bool Chance(double probability);
  std::vector<std::uint8_t> Garbage();
  void Deliver(Link& to, std::uint8_t seq, const std::vector<std::uint8_t>& reply);
  void SendInPieces(Link& to, const std::vector<std::uint8_t>& bytes, std::int64_t due);
  void DisconnectAll(const std::string& why);
  void RestartBoard();
  void KeepTransfer(const FinishedTransfer& finished);
  void LogAnswer(std::uint8_t seq, const std::vector<std::uint8_t>& body, const SessionAnswer& answer);
  bool WatchSignals(std::string& error);
  void OnSignal();
  void ReadSteering();
  void RunSteeringLine(const std::string& line);
  void KeepLinesMoving();
  void Print(const std::string& text);

  SimOptions Options;
  Reactor Loop;
  Board TheBoard;
  BoardSession Session;
  Steering Steer;
  std::mt19937 FaultRandom;
  std::unique_ptr<TcpServer> Tcp;
  std::unique_ptr<UdpLink> Udp;
  std::unique_ptr<PtyLink> Line;
  bool Answering = true;
  bool Rebooting = false;  // after a firmware update, for --reboot-ms
  int SignalFd = -1;
  std::string SteeringInput;
};

}  // namespace qr5sim
