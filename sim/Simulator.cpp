/*
 * Wires one board to every transport. Frames arriving on TCP, UDP or a pseudo-terminal reach
 * OnFrame, which applies the stop and restart gates and request drops, asks the session for a
 * reply, and hands it to Deliver for delay, corruption, garbage, splitting and disconnect.
 * Steering lines from standard input and the board's debug terminal both go through one Steering
 * object, whose control calls come back here. Everything runs on the Reactor thread, and Start
 * must succeed before Run. All fault draws come from one generator, so a given --seed repeats its
 * faults for the same order of frames.
 */
#include "Simulator.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include "ConfigStore.h"
#include "DeviceTime.h"
#include "TransferStore.h"

namespace qr5sim {

namespace {

constexpr std::int64_t LinesTickMs = 250;

std::string CommandText(std::uint8_t command) {
  // Printable commands appear quoted and others as two hex digits: 65 gives 'A' and 7 gives 0x07.
  if (std::isprint(command)) return std::string("'") + static_cast<char>(command) + "'";
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", command);
  return text;
}

}  // namespace

// Command-line values replace board defaults only when given. A loaded file whose Found flag is
// false leaves the default configuration. The password is applied after the file, so --password
// wins over a stored one.
bool MakeBoardSettings(const SimOptions& options, BoardSettings& settings, std::string& error) {
  settings.Seed = options.Seed;
  settings.IntrusionEverySeconds = options.IntrusionEverySeconds;
  settings.DeviceTimeAtStart = LocalDeviceSecondsNow();
  if (options.DeviceIdentity) settings.DeviceIdentity = *options.DeviceIdentity;
  if (options.DeviceCode) settings.DeviceCode = *options.DeviceCode;
  if (options.FirmwareVersion) settings.FirmwareVersion = *options.FirmwareVersion;
  settings.NextFirmwareVersion = options.NextFirmwareVersion;
  settings.EventsUnordered = options.EventsUnordered;
  if (!options.ConfigFile.empty()) {
    const auto loaded = LoadConfigFile(options.ConfigFile, error);
    if (!loaded) return false;
    if (loaded->Found) settings.Config = loaded->Config;
  }
  if (options.Password && !SetConfigPassword(settings.Config, *options.Password)) {
    error = "--password: at most 10 characters";
    return false;
  }
  return true;
}

Simulator::Simulator(const SimOptions& options, const BoardSettings& settings)
    : Options(options), TheBoard(settings, [] { return Reactor::NowMs(); }), Session(TheBoard),
      Steer(TheBoard, this), FaultRandom(options.Seed ^ 0x5EED5EEDu) {
  TheBoard.AddEvents(options.Events);
  // Debug-terminal commands use the same interpreter as standard input but are formatted for the
  // terminal, with no trailing OK line.
  TheBoard.SetTerminalInterpreter(
      [this](const std::string& line) { return Steering::ForTerminal(Steer.Execute(line)); });
  if (!options.ConfigFile.empty()) {
    const std::string path = options.ConfigFile;
    // Configuration changes are written back to the file they were loaded from. A failed save is
    // reported on stderr and returned to the board as false.
    TheBoard.SetConfigPersister([this, path](const ConfigBytes& config, std::string& error) {
      if (SaveConfigFile(path, config, error)) return true;
      std::fprintf(stderr, "qr5-sim: configuration not stored: %s\n", error.c_str());
      return false;
    });
  }
  if (!options.TransferDir.empty()) {
    TheBoard.SetTransferObserver([this](const FinishedTransfer& finished) { KeepTransfer(finished); });
  }
}

Simulator::~Simulator() {
  // The transports are released first, while the loop and board they refer to still exist; the
  // signal fd is closed last.
  Line.reset();
  Udp.reset();
  Tcp.reset();
  if (SignalFd >= 0) ::close(SignalFd);
}

bool Simulator::Start(std::string& error) {
  // The transfer directory and signal handling are set up before any transport opens. A failure at
  // any step returns at once, and transports already opened are released by the destructor.
  if (!Options.TransferDir.empty() && !PrepareTransferDir(Options.TransferDir, error)) return false;
  if (!WatchSignals(error)) return false;
  std::string ready = "READY";
  if (Options.TcpPort) {
    Tcp = std::make_unique<TcpServer>(Loop, *this, Options.Faults);
    if (!Tcp->Listen(Options.BindAddress, *Options.TcpPort, error)) return false;
    // The READY line carries the port each transport reports after binding, in the order tcp, udp,
    // pty.
    ready += " tcp=" + std::to_string(Tcp->Port());
  }
  if (Options.UdpPort) {
    Udp = std::make_unique<UdpLink>(Loop, *this, Options.Faults);
    if (!Udp->Bind(Options.BindAddress, *Options.UdpPort, error)) return false;
    ready += " udp=" + std::to_string(Udp->Port());
  }
  if (!Options.PtyLink.empty()) {
    if (Options.Modem) {
      auto modem = std::make_unique<ModemLink>(Loop, *this, Options.Faults, Options.PtyLink);
      modem->SetGuardTime(Options.ModemGuardMs);
      Line = std::move(modem);
    } else {
      Line = std::make_unique<PtyLink>(Loop, *this, Options.Faults, Options.PtyLink);
    }
    if (!Line->Open(error)) return false;
    ready += " pty=" + Options.PtyLink;
  }
  Loop.Watch(STDIN_FILENO, POLLIN, [this](short) { ReadSteering(); });
  // The first Advance happens here and then re-arms itself. READY is printed last, so a reader
  // waiting for it sees every transport already open.
  KeepLinesMoving();
  Print(ready);
  return true;
}

void Simulator::Run() { Loop.Run(); }

bool Simulator::WatchSignals(std::string& error) {
  // Writes to a peer that has gone away then fail with EPIPE instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGHUP);
  // The signals must be blocked before signalfd takes them, or their default action would still
  // end the process; the comma expression sets error and returns false.
  if (::sigprocmask(SIG_BLOCK, &signals, nullptr) != 0) return error = "cannot block signals", false;
  SignalFd = ::signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC);
  if (SignalFd < 0) return error = std::string("signalfd: ") + std::strerror(errno), false;
  Loop.Watch(SignalFd, POLLIN, [this](short) { OnSignal(); });
  return true;
}

void Simulator::OnSignal() {
  signalfd_siginfo info{};
  // A short or failed read, such as EAGAIN on the non-blocking fd, is ignored and the loop keeps
  // running.
  if (::read(SignalFd, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) return;
  Log(std::string("QUIT on signal ") + std::to_string(info.ssi_signo));
  Loop.Stop();
}

void Simulator::KeepLinesMoving() {
  // Advances the board and schedules itself again in 250 ms, so the chain lasts as long as the
  // loop.
  TheBoard.Advance();
  Loop.After(LinesTickMs, [this] { KeepLinesMoving(); });
}

// Standard input at end of file (a background run with </dev/null) is not a
// request to quit: only "quit" or a signal ends the simulator.
void Simulator::ReadSteering() {
  char buffer[1024];
  const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
  // Interrupted or would-block reads wait for the next readiness. A read of zero or any other
  // error stops watching standard input for good.
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) {
    Loop.Unwatch(STDIN_FILENO);
    return;
  }
  SteeringInput.append(buffer, static_cast<std::size_t>(n));
  std::size_t end;
  // Only complete lines run; a partial line stays in SteeringInput for the next read. A trailing
  // carriage return is dropped, and lines of only spaces or tabs are skipped.
  while ((end = SteeringInput.find('\n')) != std::string::npos) {
    std::string line = SteeringInput.substr(0, end);
    SteeringInput.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") != std::string::npos) RunSteeringLine(line);
  }
  // Text of more than 4096 bytes with no newline is discarded: 5000 bytes without one are thrown
  // away, and the next line starts with the next byte read.
  if (SteeringInput.size() > 4096) SteeringInput.clear();
}

void Simulator::RunSteeringLine(const std::string& line) { Print(Steering::ForConsole(Steer.Execute(line))); }

void Simulator::Print(const std::string& text) {
  // Flushed at once, so a process reading stdout through a pipe sees READY and command replies
  // immediately.
  std::fputs((text + "\n").c_str(), stdout);
  std::fflush(stdout);
}

void Simulator::Log(const std::string& line) {
  // Lines starting with ERROR always reach stderr; with --verbose every line, including ERROR
  // lines, also goes to stdout.
  if (line.rfind("ERROR", 0) == 0) {
    std::fprintf(stderr, "qr5-sim: %s\n", line.c_str());
    std::fflush(stderr);
  }
  if (Options.Verbose) Print(line);
}

bool Simulator::Chance(double probability) {
  // A zero probability returns without drawing, so a disabled fault leaves the random sequence of
  // the other faults unchanged.
  if (probability <= 0) return false;
  return std::uniform_real_distribution<double>(0.0, 1.0)(FaultRandom) < probability;
}

std::vector<std::uint8_t> Simulator::Garbage() {
  // Between 1 and 32 random bytes.
  std::uniform_int_distribution<int> length(1, 32), byte(0, 255);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length(FaultRandom)));
  for (auto& b : bytes) b = static_cast<std::uint8_t>(byte(FaultRandom));
  return bytes;
}

void Simulator::OnNewConnection(Link&) { TheBoard.OnNewConnection(); }

void Simulator::OnFrame(Link& from, const linkframe::Frame& frame) {
  // An empty body is logged as command 0.
  const std::uint8_t command = frame.Body.empty() ? 0 : frame.Body[0];
  const std::string what = "seq=" + std::to_string(frame.Seq) + " cmd=" + CommandText(command);
  // While stopped or restarting, frames are neither answered nor passed to the session.
  if (!Answering || Rebooting) {
    Log("IGNORED " + what + (Rebooting ? " (restarting)" : " (stopped)"));
    return;
  }
  // Drop is tested twice with the same probability, once for the request and once for the reply. A
  // dropped request never reaches the session, while a dropped reply has already changed the
  // board.
  if (Chance(Options.Faults.Drop)) {
    Log("DROP request " + what);
    return;
  }
  const SessionAnswer answer = Session.Answer(frame.Seq, frame.Body);
  LogAnswer(frame.Seq, frame.Body, answer);
  if (!answer.Reply.empty()) {
    if (Chance(Options.Faults.Drop)) Log("DROP reply " + what);
    else Deliver(from, frame.Seq, answer.Reply);
  }
  // This is checked after delivery, so the reply to the request that asked for the restart is
  // queued before the connections drop.
  if (TheBoard.RestartRequested()) RestartBoard();
}

// The reply to the request that asked for it goes out first; then every
// connection drops and the board says nothing until it is up again.
void Simulator::RestartBoard() {
  TheBoard.Restart();
  Rebooting = true;
  Log("RESTART firmware " + VersionText(TheBoard.FirmwareVersion()) + ", silent for " +
      std::to_string(Options.RebootMs) + " ms");
  DisconnectAll("board restarting");
  // Frames that arrive before this timer fires are logged as IGNORED (restarting).
  Loop.After(Options.RebootMs, [this] {
    Rebooting = false;
    Log("RESTARTED");
  });
}

void Simulator::KeepTransfer(const FinishedTransfer& finished) {
  std::string error;
  const std::string path = SaveFinishedTransfer(Options.TransferDir, finished, error);
  // SaveFinishedTransfer returns an empty path on failure.
  if (path.empty()) Log("ERROR transfer not kept: " + error);
  else Log("KEPT " + path);
}

void Simulator::LogAnswer(std::uint8_t seq, const std::vector<std::uint8_t>& body, const SessionAnswer& answer) {
  // Returns before building anything unless verbose.
  if (!Options.Verbose) return;
  // len counts the bytes after the command byte: a body of 5 bytes is logged as len=4.
  std::string line = std::string(answer.FromCache ? "DUP" : "REQ") + " seq=" + std::to_string(seq) +
                     " cmd=" + CommandText(body[0]) + " len=" + std::to_string(body.size() - 1) + " -> ";
  line += answer.Reply.empty() ? std::string("no reply") : "len=" + std::to_string(answer.Reply.size() - 1);
  if (answer.FromCache) line += " (answered from cache)";
  else if (!answer.Note.empty()) line += " (" + answer.Note + ")";
  Log(line);
}

void Simulator::Deliver(Link& to, std::uint8_t seq, const std::vector<std::uint8_t>& reply) {
  std::vector<std::uint8_t> frame = linkframe::Encode(seq, reply);
  // Every piece of this reply shares one due time, DelayMs from now; SendInPieces may push later
  // pieces back by a millisecond each.
  const std::int64_t due = Reactor::NowMs() + Options.Faults.DelayMs;
  if (Chance(Options.Faults.Corrupt)) {
    // XOR with 1..255 always changes the chosen byte, which may sit anywhere in the encoded frame.
    std::uniform_int_distribution<std::size_t> where(0, frame.size() - 1);
    std::uniform_int_distribution<int> flip(1, 255);
    const std::size_t at = where(FaultRandom);
    frame[at] ^= static_cast<std::uint8_t>(flip(FaultRandom));
    Log("CORRUPT reply seq=" + std::to_string(seq) + " byte=" + std::to_string(at));
  }
  std::vector<std::uint8_t> noise;
  if (Chance(Options.Faults.Garbage)) {
    noise = Garbage();
    Log("GARBAGE " + std::to_string(noise.size()) + " bytes before reply seq=" + std::to_string(seq));
  }
  // When splitting, garbage and frame are joined first, so one piece may straddle the boundary
  // between them.
  if (Options.Faults.SplitMax > 0) {
    noise.insert(noise.end(), frame.begin(), frame.end());
    SendInPieces(to, noise, due);
  } else {
    if (!noise.empty()) to.Send(std::move(noise), due);
    to.Send(std::move(frame), due);
  }
  // The count lives on the link and counts replies, not pieces. With DisconnectAfter 3, the third
  // reply is queued and then the link is disconnected.
  ++to.RepliesSent;
  if (Options.Faults.DisconnectAfter > 0 && to.RepliesSent >= Options.Faults.DisconnectAfter)
    to.Disconnect("after " + std::to_string(to.RepliesSent) + " replies");
}

// As a serial device server forwards a line: pieces of random size, some a
// millisecond apart, so that a reader gets them in separate reads or datagrams.
void Simulator::SendInPieces(Link& to, const std::vector<std::uint8_t>& bytes, std::int64_t due) {
  // Each piece is 1..SplitMax bytes, the last cut to what remains, and each later piece adds 0 or
  // 1 ms to the due time, cumulatively. For example, 10 bytes with SplitMax 4 may go as 3, 4 and 3
  // bytes due at +0, +1 and +1 ms.
  std::uniform_int_distribution<int> size(1, Options.Faults.SplitMax), pause(0, 1);
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t n = std::min(bytes.size() - at, static_cast<std::size_t>(size(FaultRandom)));
    to.Send(std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                      bytes.begin() + static_cast<std::ptrdiff_t>(at + n)),
            due);
    at += n;
    due += pause(FaultRandom);
  }
}

void Simulator::StopAnswering() {
  Answering = false;
  Log("STOP answering");
}

void Simulator::ResumeAnswering() {
  Answering = true;
  Log("RESUME answering");
}

void Simulator::DisconnectAll() { DisconnectAll("on command"); }

// Deferred: a terminal command must get its own reply out first.
void Simulator::DisconnectAll(const std::string& why) {
  // After(0) runs this in the loop's timer pass after the current handler returns; why is captured
  // by value because the caller's string may be gone by then.
  Loop.After(0, [this, why] {
    if (Tcp) Tcp->DisconnectAll(why);
    if (Udp) Udp->Disconnect(why);
    if (Line) Line->Disconnect(why);
  });
}

void Simulator::Quit() {
  // Deferred like DisconnectAll, so the command's own reply is produced before Stop is set.
  Loop.After(0, [this] {
    Log("QUIT on command");
    Loop.Stop();
  });
}

}  // namespace qr5sim
