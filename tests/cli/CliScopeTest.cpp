// qr5-cli scope acquire against qr5-sim, as a user runs it: acquisitions in a
// row, each with the count asked for, and the version both programs print.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "SimProcess.h"
#include "support/ScratchDir.h"

namespace {

std::string BinaryPath(const std::string& name) {
  const std::string sim = qr5simtest::SimProcess::DefaultPath();
  return sim.substr(0, sim.rfind('/')) + "/" + name;
}

// Standard output only; the exit status in `exit`.
std::string RunCommand(const std::string& command, int& exit) {
  std::string output;
  FILE* pipe = ::popen((command + " 2>/dev/null </dev/null").c_str(), "r");
  if (pipe == nullptr) return output;
  std::array<char, 4096> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe)) output += buffer.data();
  const int status = ::pclose(pipe);
  exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return output;
}

int LineCount(const std::filesystem::path& file) {
  std::ifstream in(file);
  int lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  return lines;
}

TEST(CliScope, AcquisitionsInARowEachCollectTheRequestedCount) {
  qr5simtest::SimProcess sim{{"--tcp", "0", "--password", "480917", "--intrusion-every", "0"}};
  ASSERT_TRUE(sim.Start()) << sim.Error();
  const testsupport::TScratchDir scratch("qr5-cli-scope");
  const std::filesystem::path dir = scratch.Path();
  const std::string cli = BinaryPath("qr5-cli") + " --quiet --tcp 127.0.0.1:" + std::to_string(sim.TcpPort()) +
                          " --board-password 480917 scope acquire ";
  struct TCase {
    const char* Options;
    int Samples;
  };
  const TCase runs[] = {{"--seconds 2 --mark 100", 249}, {"--seconds 2.5 --trigger lf --level 3", 312},
                        {"--seconds 2 --trigger hf --mark -5", 249}};
  int run = 0;
  for (const TCase& c : runs) {
    const auto fan = dir / ("run" + std::to_string(++run) + ".fan");
    const auto csv = dir / ("run" + std::to_string(run) + ".csv");
    int exit = -1;
    const std::string output = RunCommand(cli + fan.string() + " --csv " + csv.string() + " " + c.Options, exit);
    EXPECT_EQ(exit, 0) << c.Options;
    EXPECT_EQ(output, "samples: " + std::to_string(c.Samples) + "\n") << c.Options;
    EXPECT_EQ(std::filesystem::file_size(fan), 64108u) << c.Options;
    EXPECT_EQ(LineCount(csv), c.Samples + 1) << c.Options;
  }
}

TEST(CliScope, BothProgramsPrintTheSameVersion) {
  int cliExit = -1, serviceExit = -1;
  const std::string cli = RunCommand(BinaryPath("qr5-cli") + " --version", cliExit);
  // No display at all: --version is answered before any window system is needed.
  const std::string service = RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb " +
                                  BinaryPath("qr5-service") + " --version", serviceExit);
  EXPECT_EQ(cliExit, 0);
  EXPECT_EQ(serviceExit, 0);
  ASSERT_EQ(cli.rfind("qr5-cli ", 0), 0u) << cli;
  EXPECT_EQ(service, "qr5-service " + cli.substr(8));
}

}  // namespace
