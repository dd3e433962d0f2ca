#pragma once
// Runs ser2net, the serial device server of the field, as a child process for
// a test: one accepter (TCP or UDP) on a free loopback port in front of a
// serial line (the simulator's pseudo-terminal), from a YAML file of the
// test's own. Ended by its PID when the object goes away (SIGTERM, then
// SIGKILL). Header-only, POSIX; every wait is bounded.

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace qr5simtest {

class Ser2NetProcess {
public:
  enum class Kind { Tcp, Udp };

  // Debian puts it in /usr/sbin, which a user's PATH may lack.
  static std::string Program() {
    for (const char* candidate : {"/usr/sbin/ser2net", "/usr/bin/ser2net", "/usr/local/sbin/ser2net"})
      if (::access(candidate, X_OK) == 0) return candidate;
    return {};
  }

  Ser2NetProcess(Kind kind, std::string device, std::filesystem::path dir)
      : Type(kind), Device(std::move(device)), Dir(std::move(dir)) {}
  Ser2NetProcess(const Ser2NetProcess&) = delete;
  Ser2NetProcess& operator=(const Ser2NetProcess&) = delete;
  ~Ser2NetProcess() { Stop(); }

  int Port() const { return PortNumber; }
  const std::string& Error() const { return Problem; }

  // True once ser2net holds its port; false (see Error) when it is missing,
  // ends or never takes the port.
  bool Start(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const std::string program = Program();
    if (program.empty()) return Fail("ser2net is not installed (scripts/install-deps installs it)");
    PortNumber = FreePort();
    if (PortNumber == 0) return Fail("no free port");
    const auto config = Dir / "ser2net.yaml";
    const auto log = Dir / "ser2net.log";
    {
      // kickolduser: a UDP peer that re-opens its socket comes from a new
      // port, and must take over from the old one, as the library expects.
      std::ofstream yaml(config);
      yaml << "connection: &board\n"
           << "  accepter: " << (Type == Kind::Tcp ? "tcp" : "udp") << ",127.0.0.1," << PortNumber << "\n"
           << "  connector: serialdev," << Device << ",38400n81,local\n"
           << "  options:\n"
           << "    kickolduser: true\n";
    }
    const std::string pidFile = (Dir / "ser2net.pid").string();
    std::vector<std::string> args = {program, "-n", "-d", "-c", config.string(), "-P", pidFile};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int rc = ::posix_spawn(&Child, program.c_str(), &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return Fail("cannot start ser2net: " + std::string(std::strerror(rc)));

    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
      int status = 0;
      if (::waitpid(Child, &status, WNOHANG) == Child) {
        Child = -1;
        return Fail("ser2net ended at start: " + ReadAll(log));
      }
      if (PortTaken()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Stop();
    return Fail("ser2net did not take port " + std::to_string(PortNumber) + ": " + ReadAll(log));
  }

  void Stop() {
    if (Child <= 0) return;
    ::kill(Child, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      if (::waitpid(Child, nullptr, WNOHANG) == Child) {
        Child = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(Child, SIGKILL);
    ::waitpid(Child, nullptr, 0);
    Child = -1;
  }

private:
  int SocketType() const { return Type == Kind::Tcp ? SOCK_STREAM : SOCK_DGRAM; }

  static sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
  }

  int FreePort() const {
    const int fd = ::socket(AF_INET, SocketType(), 0);
    sockaddr_in address = Loopback(0);
    socklen_t size = sizeof address;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
      port = ntohs(address.sin_port);
    if (fd >= 0) ::close(fd);
    return port;
  }

  // Taken once a bind to it fails: no connection is made, so the serial line
  // stays closed until the program under test comes.
  bool PortTaken() const {
    const int fd = ::socket(AF_INET, SocketType(), 0);
    if (fd < 0) return false;
    sockaddr_in address = Loopback(PortNumber);
    const bool taken = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno == EADDRINUSE;
    ::close(fd);
    return taken;
  }

  static std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  bool Fail(const std::string& why) {
    Problem = why;
    return false;
  }

  Kind Type;
  std::string Device;
  std::filesystem::path Dir;
  int PortNumber = 0;
  pid_t Child = -1;
  std::string Problem;
};

}  // namespace qr5simtest
