// The controller through the real communication library against the board
// simulator over loopback TCP; the simulator's request log is the witness.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ControllerTestSupport.h"
#include "SimProcess.h"
#include "link/Qr5Controller.h"
#include "support/LinkSupport.h"

using namespace controllertest;
using namespace std::chrono_literals;

namespace {

using testsupport::RealLibrary;

constexpr const char* BoardPassword = "1234";

// The command characters of the requests the board answered or ignored, in
// order; retries that the board answered from its cache are left out.
std::string BoardRequests(const qr5simtest::SimProcess& sim) {
  std::string commands;
  for (const auto& line : sim.Lines()) {
    if (line.rfind("REQ ", 0) != 0 && line.rfind("IGNORED ", 0) != 0) continue;
    const auto at = line.find("cmd='");
    if (at != std::string::npos && at + 5 < line.size()) commands += line[at + 5];
  }
  return commands;
}

std::size_t Count(const std::string& text, char c) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), c));
}

class ControllerSim : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(RealLibrary().IsBound()) << RealLibrary().LoadError();
    Sim = std::make_unique<qr5simtest::SimProcess>(std::vector<std::string>{
        "--tcp", "0", "--verbose", "--password", BoardPassword, "--intrusion-every", "0"});
    ASSERT_TRUE(Sim->Start()) << Sim->Error();
  }

  void TearDown() override {
    Controller.reset();
    Sim.reset();
  }

  void StartController(const std::string& password = BoardPassword) {
    RealLibrary().SetProtocol(1);
    Controller = std::make_unique<TQr5Controller>(TcpParams(TConnectionParams::TcpIp, "127.0.0.1", Sim->TcpPort()),
                                                  20, password, 0, RealLibrary(), DirectInvoker());
    Controller->Resume();
  }

  bool WaitForBoardRequests(std::size_t count, int limitMs = 30000) {
    return WaitUntil([&] { return BoardRequests(*Sim).size() >= count; }, limitMs);
  }

  bool Steer(const std::string& command) { return Sim->Command(command).Ok; }

  // No request can follow once the controller's thread is joined; a steering
  // round trip then makes sure every line the board logged has been read.
  void EndControllerAndFlushTheLog() {
    Controller.reset();
    ASSERT_TRUE(Steer("status"));
  }

  std::unique_ptr<qr5simtest::SimProcess> Sim;
  std::unique_ptr<TQr5Controller> Controller;
};

TEST_F(ControllerSim, OpensInOrderReadsTheClockAtOnceThenPollsWithStatusAndClockOnCounts) {
  StartController();
  ASSERT_TRUE(WaitForBoardRequests(900)) << BoardRequests(*Sim).substr(0, 40);
  EXPECT_TRUE(Controller->IsPolling());
  EXPECT_EQ(BoardRequests(*Sim).substr(0, 900), ExpectedRequests(900));
  ExpectHandCountedRequests(BoardRequests(*Sim));
}

TEST_F(ControllerSim, WrongBoardPasswordGivesUpAfterExactlyOneLogin) {
  StartController("wrong");
  ASSERT_TRUE(WaitUntil([&] { return Controller->IsLinkFailed(); }, 10000));
  EXPECT_FALSE(Controller->IsPolling());
  EndControllerAndFlushTheLog();
  EXPECT_EQ(BoardRequests(*Sim), "\"#");
}

TEST_F(ControllerSim, AnotherDeviceCodeEndsTheOpening) {
  ASSERT_TRUE(Steer("devicecode 21"));
  StartController();
  ASSERT_TRUE(WaitUntil([&] { return Controller->IsLinkFailed(); }, 10000));
  EndControllerAndFlushTheLog();
  EXPECT_EQ(BoardRequests(*Sim), "\"#S@");
}

struct TSimBreak {
  const char* Name;
  std::vector<std::string> Break;
  std::vector<std::string> Mend;  // empty: the library mends it by connecting anew
  bool MustRecover;               // the link must pass through state 11
  std::size_t MinConnections;     // TCP connections the board accepted in all, at least
};

void PrintTo(const TSimBreak& c, std::ostream* os) { *os << c.Name; }

class ControllerSimBreak : public ControllerSim, public ::testing::WithParamInterface<TSimBreak> {};

TEST_P(ControllerSimBreak, RecoversToPollingWithoutTheProgramLoggingInAgain) {
  const TSimBreak c = GetParam();
  StartController();
  ASSERT_TRUE(WaitUntil([&] { return Controller->IsPolling(); }, 10000));
  ASSERT_TRUE(WaitForBoardRequests(20));
  const std::size_t breakAt = BoardRequests(*Sim).size();
  for (const auto& command : c.Break) ASSERT_TRUE(Steer(command)) << command;

  if (c.MustRecover) {
    ASSERT_TRUE(WaitUntil([&] { return !Controller->IsLinkOk(); }, 10000));
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(Controller->IsLinkOk()) << "stays in recovery while the board is broken";
    EXPECT_EQ(Controller->GetLinkState(), TQr5Controller::StateRecovery);
    EXPECT_FALSE(Controller->IsPolling());
  }
  for (const auto& command : c.Mend) ASSERT_TRUE(Steer(command)) << command;

  const std::size_t mendAt = BoardRequests(*Sim).size();
  ASSERT_TRUE(WaitForBoardRequests(mendAt + 50, 15000));
  ASSERT_TRUE(WaitUntil([&] { return Controller->IsPolling() && Controller->IsLinkOk(); }, 10000));
  const std::string after = BoardRequests(*Sim).substr(breakAt);
  // The program's opening would show as a firmware-version and a configuration
  // read; logins after the break come without them: they are the library
  // replaying the last login on a new connection.
  EXPECT_EQ(Count(after, '"'), 0u) << after.substr(0, 80);
  EXPECT_EQ(Count(after, 'S'), 0u);
  EXPECT_EQ(Count(BoardRequests(*Sim).substr(0, breakAt), '#'), 1u);
  EXPECT_GE(Sim->CountLines([](const std::string& l) { return l.rfind("CONNECT ", 0) == 0; }), c.MinConnections);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, ControllerSimBreak,
    ::testing::Values(TSimBreak{"StopsAnswering", {"stop"}, {"resume"}, true, 1},
                      TSimBreak{"OtherDeviceCode", {"devicecode 21"}, {"devicecode 20"}, true, 1},
                      // The library reconnects within the failing request's time-out.
                      TSimBreak{"DropsTheConnection", {"disconnect"}, {}, false, 2},
                      TSimBreak{"DropsTheConnectionAndStaysSilent", {"stop", "disconnect"}, {"resume"}, true, 2}),
    [](const ::testing::TestParamInfo<TSimBreak>& info) { return std::string(info.param.Name); });

TEST_F(ControllerSim, DestructionDuringAnUnansweredRequestIsPrompt) {
  StartController();
  ASSERT_TRUE(WaitUntil([&] { return Controller->IsPolling(); }, 10000));
  ASSERT_TRUE(Steer("stop"));
  ASSERT_TRUE(Sim->WaitForLine([](const std::string& l) { return l.rfind("IGNORED ", 0) == 0; }, 5000ms));
  const double seconds = SecondsTaken([&] { Controller.reset(); });
  std::printf("destruction during an unanswered request (real library): %.3f s\n", seconds);
  EXPECT_LT(seconds, 3.0);
}

TEST_F(ControllerSim, SyncClockIsFollowedByAClockReadAtTheNextPoll) {
  StartController();
  ASSERT_TRUE(WaitUntil([&] { return Controller->IsPolling(); }, 10000));
  ASSERT_TRUE(WaitForBoardRequests(20));
  ASSERT_TRUE(Controller->SyncClock());
  ASSERT_TRUE(WaitForBoardRequests(BoardRequests(*Sim).size() + 10));
  const std::string requests = BoardRequests(*Sim);
  const std::size_t set = requests.find('D');
  ASSERT_NE(set, std::string::npos);
  const std::string after = requests.substr(set + 1);
  const std::size_t clock = after.find('J');
  ASSERT_NE(clock, std::string::npos);
  EXPECT_LE(Count(after.substr(0, clock), 'T'), 1u);
}

}  // namespace
