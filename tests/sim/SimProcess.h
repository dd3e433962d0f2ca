#pragma once
// Runs qr5-sim as a child process for a test: starts it, waits for its READY
// line, collects its standard output line by line (the --verbose log among
// it), sends steering commands on its standard input, and ends it when the
// object goes away (SIGTERM, then SIGKILL). Header-only, POSIX, no test
// framework needed; every wait is bounded.
//
//   qr5simtest::SimProcess sim({"--tcp", "0", "--verbose"});
//   if (!sim.Start()) FAIL() << sim.Error();
//   ... connect to 127.0.0.1:sim.TcpPort() ...
//   sim.Command("in 0x02");                      // "OK" or "ERROR: ..."
//   sim.WaitForLine([](auto& l) { return l.find("cmd='R'") != l.npos; });

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace qr5simtest {

using namespace std::chrono_literals;

struct SimCommandResult {
  bool Ok = false;
  std::string Reply;   // "OK", "ERROR: ...", or "" when nothing came in time
  std::string Output;  // the line printed just before "OK" (status, counts, ver), if any
};

class SimProcess {
public:
  using Clock = std::chrono::steady_clock;
  using LineMatch = std::function<bool(const std::string&)>;

  // qr5-sim beside the running executable (tests and program share <build>/bin).
  static std::string DefaultPath() {
    char self[PATH_MAX] = {};
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string dir = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string("./x");
    return dir.substr(0, dir.rfind('/')) + "/qr5-sim";
  }

  explicit SimProcess(std::vector<std::string> args, std::string path = DefaultPath())
      : Args(std::move(args)), Path(std::move(path)) {}
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;
  ~SimProcess() { Stop(); }

  // True once the READY line came; false (see Error) if the program ended or stayed silent.
  // SIGPIPE is ignored in the test process from here on: writing to a simulator
  // that has ended must fail, not kill the test.
  bool Start(std::chrono::milliseconds timeout = 5000ms) {
    std::signal(SIGPIPE, SIG_IGN);
    int out[2], in[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return Fail("pipe");
    if (::pipe2(in, O_CLOEXEC) != 0) {
      ::close(out[0]);
      ::close(out[1]);
      return Fail("pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    std::vector<char*> argv{const_cast<char*>(Path.c_str())};
    for (auto& a : Args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int spawned = ::posix_spawn(&Child, Path.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(in[0]);
    ::close(out[1]);
    if (spawned != 0) {
      ::close(in[1]);
      ::close(out[0]);
      Child = -1;
      errno = spawned;
      return Fail("cannot start " + Path);
    }
    StdinFd = in[1];
    Reader = std::thread([this, fd = out[0]] { ReadLines(fd); });
    if (!WaitForLine([](const std::string& l) { return l.rfind("READY", 0) == 0; }, timeout)) {
      ErrorText = Running() ? "no READY line within the time limit" : "qr5-sim ended before it was ready";
      return false;
    }
    const std::string ready = Line(FindLine([](const std::string& l) { return l.rfind("READY", 0) == 0; }));
    Tcp = NumberAfter(ready, " tcp=");
    Udp = NumberAfter(ready, " udp=");
    Pty = TextAfter(ready, " pty=");
    return true;
  }

  const std::string& Error() const { return ErrorText; }
  int TcpPort() const { return Tcp; }
  int UdpPort() const { return Udp; }
  const std::string& PtyPath() const { return Pty; }
  pid_t Pid() const { return Child; }

  // Sends one steering command and waits for its "OK" or "ERROR: ..." line.
  SimCommandResult Command(const std::string& line, std::chrono::milliseconds timeout = 3000ms) {
    SimCommandResult result;
    const std::size_t from = LineCount();
    if (!SendLine(line)) return result;
    const auto isVerdict = [](const std::string& l) { return l == "OK" || l.rfind("ERROR: ", 0) == 0; };
    if (!WaitForLine(isVerdict, timeout, from)) return result;
    const std::size_t at = FindLine(isVerdict, from);
    result.Reply = Line(at);
    result.Ok = result.Reply == "OK";
    if (result.Ok && at > from) result.Output = Line(at - 1);
    return result;
  }

  bool SendLine(const std::string& line) {
    if (StdinFd < 0) return false;
    const std::string text = line + "\n";
    return ::write(StdinFd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }

  // End of file on the simulator's standard input.
  void CloseInput() {
    if (StdinFd >= 0) ::close(StdinFd);
    StdinFd = -1;
  }

  std::vector<std::string> Lines() const {
    std::lock_guard<std::mutex> lock(Mutex);
    return Output;
  }
  std::size_t LineCount() const {
    std::lock_guard<std::mutex> lock(Mutex);
    return Output.size();
  }
  std::size_t CountLines(const LineMatch& match, std::size_t from = 0) const {
    std::lock_guard<std::mutex> lock(Mutex);
    std::size_t count = 0;
    for (std::size_t i = from; i < Output.size(); ++i) count += match(Output[i]) ? 1 : 0;
    return count;
  }
  // Waits for a matching line at index >= from.
  bool WaitForLine(const LineMatch& match, std::chrono::milliseconds timeout = 3000ms, std::size_t from = 0) {
    std::unique_lock<std::mutex> lock(Mutex);
    std::size_t checked = from;
    return Changed.wait_for(lock, timeout, [&] {
      for (; checked < Output.size(); ++checked)
        if (match(Output[checked])) return true;
      return ReaderDone;
    }) && checked < Output.size();
  }

  bool Running() {
    if (Child <= 0) return false;
    int status = 0;
    const pid_t done = ::waitpid(Child, &status, WNOHANG);
    if (done == Child) {
      ExitStatus = status;
      Child = -1;
      return false;
    }
    return true;
  }
  // Waits for the program to end by itself; its wait status, or -1 on time-out.
  int WaitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (Running() && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
    if (Running()) return -1;
    JoinReader();
    return ExitStatus;
  }

  // SIGTERM, a bounded wait, then SIGKILL.
  void Stop() {
    if (Running()) {
      ::kill(Child, SIGTERM);
      if (WaitForExit(3000ms) == -1 && Child > 0) {
        ::kill(Child, SIGKILL);
        int status = 0;
        ::waitpid(Child, &status, 0);
        Child = -1;
      }
    }
    CloseInput();
    JoinReader();
  }

private:
  bool Fail(const std::string& what) {
    ErrorText = what + ": " + std::strerror(errno);
    return false;
  }

  void ReadLines(int fd) {
    std::string partial;
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      partial.append(buffer, static_cast<std::size_t>(n));
      std::size_t end;
      std::lock_guard<std::mutex> lock(Mutex);
      while ((end = partial.find('\n')) != std::string::npos) {
        Output.push_back(partial.substr(0, end));
        partial.erase(0, end + 1);
      }
      Changed.notify_all();
    }
    ::close(fd);
    std::lock_guard<std::mutex> lock(Mutex);
    ReaderDone = true;
    Changed.notify_all();
  }

  void JoinReader() {
    if (Reader.joinable()) Reader.join();
  }

  std::size_t FindLine(const LineMatch& match, std::size_t from = 0) const {
    std::lock_guard<std::mutex> lock(Mutex);
    for (std::size_t i = from; i < Output.size(); ++i)
      if (match(Output[i])) return i;
    return Output.size();
  }
  std::string Line(std::size_t index) const {
    std::lock_guard<std::mutex> lock(Mutex);
    return index < Output.size() ? Output[index] : std::string();
  }
  static std::string TextAfter(const std::string& line, const std::string& key) {
    const auto at = line.find(key);
    if (at == std::string::npos) return {};
    const auto start = at + key.size();
    return line.substr(start, line.find(' ', start) - start);
  }
  static int NumberAfter(const std::string& line, const std::string& key) {
    const std::string text = TextAfter(line, key);
    return text.empty() ? 0 : std::atoi(text.c_str());
  }

  std::vector<std::string> Args;
  std::string Path;
  pid_t Child = -1;
  int ExitStatus = 0;
  int StdinFd = -1;
  std::thread Reader;
  mutable std::mutex Mutex;
  std::condition_variable Changed;
  std::vector<std::string> Output;
  bool ReaderDone = false;
  std::string ErrorText;
  int Tcp = 0, Udp = 0;
  std::string Pty;
};

}  // namespace qr5simtest
