// qr5-cli scope acquire against qr5-sim, as a user runs it: acquisitions in a
// row, each with the count asked for, and the version both programs print.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "SimProcess.h"
#include "support/CliRun.h"
#include "support/ScratchDir.h"

namespace {

// Counts lines as getline sees them; a missing file counts 0.
int LineCount(const std::filesystem::path& file) {
  std::ifstream in(file);
  int lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  return lines;
}

// One simulator serves three acquisitions in a row, with different durations, triggers and marks.
TEST(CliScope, AcquisitionsInARowEachCollectTheRequestedCount) {
  qr5simtest::SimProcess sim{{"--tcp", "0", "--password", "480917", "--intrusion-every", "0"}};
  ASSERT_TRUE(sim.Start()) << sim.Error();
  const testsupport::TScratchDir scratch("qr5-cli-scope");
  const std::filesystem::path dir = scratch.Path();
  // The prefix ends with "scope acquire ", so each run only appends its output files and options.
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
    // ++run here numbers both names: the csv line below reuses run, so the two lines must stay in
    // this order.
    const auto fan = dir / ("run" + std::to_string(++run) + ".fan");
    const auto csv = dir / ("run" + std::to_string(run) + ".csv");
    const TRun acquired =
        RunCommand(cli + fan.string() + " --csv " + csv.string() + " " + c.Options, TErrors::Dropped);
    EXPECT_EQ(acquired.Exit, 0) << c.Options;
    EXPECT_EQ(acquired.Output, "samples: " + std::to_string(c.Samples) + "\n") << c.Options;
    // The .fan file has the same size, 64108 bytes, whatever the duration, while the csv has one
    // line more than the samples reported.
    EXPECT_EQ(std::filesystem::file_size(fan), 64108u) << c.Options;
    EXPECT_EQ(LineCount(csv), c.Samples + 1) << c.Options;
  }
}

TEST(CliScope, ABoardThatDiesMidAcquisitionEndsTheWaitWithTheReason) {
  qr5simtest::SimProcess sim{{"--tcp", "0", "--password", "480917", "--intrusion-every", "0"}};
  ASSERT_TRUE(sim.Start()) << sim.Error();
  const testsupport::TScratchDir scratch("qr5-cli-scope-dies");
  const std::filesystem::path fan = scratch.Path() / "dead.fan";
  // Stops the simulator 1.5 s into a 7.5 s acquisition; sim is captured by reference, so the
  // thread is joined before sim leaves scope.
  std::thread killer([&sim] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    sim.Stop();
  });
  const auto start = std::chrono::steady_clock::now();
  const TRun run = RunCli("--tcp 127.0.0.1:" + std::to_string(sim.TcpPort()) +
                          " --board-password 480917 scope acquire " + fan.string() + " --seconds 7.5");
  const auto took = std::chrono::steady_clock::now() - start;
  killer.join();
  EXPECT_EQ(run.Exit, 1) << run.Output;
  EXPECT_LT(took, std::chrono::seconds(15)) << "the wait outlived the link's own time-outs";
  // Exit 1, the Italian communication error with the library's reason appended, and no .fan file
  // left behind are all expected.
  EXPECT_NE(run.Output.find("errore di comunicazione"), std::string::npos) << run.Output;
  EXPECT_NE(run.Output.find("connessione rifiutata"), std::string::npos) << "the library's reason: " << run.Output;
  EXPECT_FALSE(std::filesystem::exists(fan));
}

TEST(CliScope, BothProgramsPrintTheSameVersion) {
  const TRun cliRun = RunCommand(BinaryPath("qr5-cli") + " --version", TErrors::Dropped);
  // No display at all: --version is answered before any window system is needed.
  const TRun serviceRun = RunCommand(
      "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb " + BinaryPath("qr5-service") + " --version",
      TErrors::Dropped);
  EXPECT_EQ(cliRun.Exit, 0);
  EXPECT_EQ(serviceRun.Exit, 0);
  const std::string& cli = cliRun.Output;
  const std::string& service = serviceRun.Output;
  ASSERT_EQ(cli.rfind("qr5-cli ", 0), 0u) << cli;
  // substr(8) drops "qr5-cli " (8 characters), leaving the version and newline that the service
  // must print after its own name.
  EXPECT_EQ(service, "qr5-service " + cli.substr(8));
}

}  // namespace
