// The program as a process: a termination signal ends it like closing its
// windows, within 2 s, whatever the link is doing.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/ScratchDir.h"
#include "SimProcess.h"

// posix_spawn is handed this process's environment, so the variables StartProgram sets with setenv
// reach the child.
extern char** environ;

namespace {

using namespace std::chrono_literals;

// Keeps the simulator's path up to its last slash and appends the program's name, e.g.
// "/b/tests/qr5-sim" becomes "/b/tests/qr5-service", so both binaries must share a directory.
std::string ProgramPath() {
  const std::string sim = qr5simtest::SimProcess::DefaultPath();
  return sim.substr(0, sim.rfind('/')) + "/qr5-service";
}

// Waits up to `limit` for the child; -1 when it is still running.
int WaitForExit(pid_t pid, std::chrono::milliseconds limit, std::chrono::milliseconds& took) {
  // Polls waitpid without blocking every 10 ms; a reaped child gives its exit status, or 128 plus
  // the signal number (SIGKILL, 9, gives 137), and its elapsed time in `took`.
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < limit) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(10ms);
  }
  return -1;
}

class ShutdownTest : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    ASSERT_TRUE(Sim.Start()) << Sim.Error();
  }
  // Kills and reaps a program that a failed assertion left running; Program is -1 when it was
  // never spawned or is already reaped.
  void TearDown() override {
    if (Program > 0) {
      ::kill(Program, SIGKILL);
      ::waitpid(Program, nullptr, 0);
    }
  }

  // The variables are set in the test process and inherited by the child: the offscreen platform
  // needs no display, and the settings and port map stay inside the scratch directory.
  void StartProgram() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("QR5_SETTINGS_FILE", (Dir / "settings.ini").c_str(), 1);
    ::setenv("QR5_PORTMAP", (Dir / "ports").c_str(), 1);
    const std::vector<std::string> arguments = {ProgramPath(), "-tcpip127.0.0.1:" + std::to_string(Sim.TcpPort()),
                                                "-usrULM", "-pwrpekvor", "-brdpsw480917", "-connect"};
    std::vector<char*> argv;
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // argv[0] is a full path, which posix_spawn uses as given, and `arguments` still owns the
    // strings argv points into.
    ASSERT_EQ(::posix_spawn(&Program, argv[0], nullptr, nullptr, argv.data(), environ), 0);
  }

  // --verbose makes the simulator log each command, which WaitForLine matches; its password equals
  // the digits the program gets after -brdpsw.
  qr5simtest::SimProcess Sim{{"--tcp", "0", "--password", "480917", "--verbose"}};
  testsupport::TScratchDir Scratch{"qr5-shutdown"};
  const std::filesystem::path Dir = Scratch.Path();
  pid_t Program = -1;
};

TEST_P(ShutdownTest, EndsWithinTwoSecondsAndSavesTheSettings) {
  StartProgram();
  ASSERT_TRUE(Sim.WaitForLine([](const std::string& l) { return l.find("cmd='T'") != l.npos; }, 15000ms))
      << "the console never polled";
  // The signal comes while the program waits on the board: a request the
  // stopped board ignores, or a poll in flight on a healthy one.
  const std::size_t from = Sim.LineCount();
  if (std::string(GetParam()) == "silent board") {
    ASSERT_TRUE(Sim.Command("stop").Ok);
    // An "IGNORED " line shows the stopped board has just dropped a request, so the signal arrives
    // while the program waits for a reply.
    ASSERT_TRUE(Sim.WaitForLine([](const std::string& l) { return l.rfind("IGNORED ", 0) == 0; }, 15000ms, from));
  } else {
    ASSERT_TRUE(Sim.WaitForLine([](const std::string& l) { return l.find("cmd='T'") != l.npos; }, 15000ms, from));
  }
  ::kill(Program, SIGTERM);
  std::chrono::milliseconds took{0};
  const int exitCode = WaitForExit(Program, 2000ms, took);
  ASSERT_NE(exitCode, -1) << "still running 2 s after SIGTERM";
  Program = -1;
  EXPECT_EQ(exitCode, 0);
  // The settings file must exist after the exit, so settings were written on the way out.
  EXPECT_TRUE(std::filesystem::exists(Dir / "settings.ini"));
  std::printf("[ measured ] %s: ended %lld ms after SIGTERM\n", GetParam(), static_cast<long long>(took.count()));
}

// The name generator turns each label into an identifier without spaces, as test names require.
INSTANTIATE_TEST_SUITE_P(While, ShutdownTest, ::testing::Values("polling", "silent board"),
                         [](const auto& info) { return std::string(info.param) == "polling" ? "Polling" : "SilentBoard"; });

}  // namespace
