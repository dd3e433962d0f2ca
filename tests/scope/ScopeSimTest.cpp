// Acquisitions and the debug requests through the real controller, the real
// communication library and the board simulator over loopback TCP.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ControllerTestSupport.h"
#include "SimProcess.h"
#include "link/Qr5Controller.h"
#include "scope/Acquisition.h"
#include "scope/DebugFormat.h"
#include "support/LinkSupport.h"

using namespace controllertest;

namespace {

using testsupport::RealLibrary;

// Given to both the simulator and the controller, so the two agree on the board password.
constexpr const char* BoardPassword = "1234";

class TArmedFlag : public TWaitTimer {
public:
  void Start() override { Armed = true; }
  void Stop() override { Armed = false; }
  bool Armed = false;
};

class ScopeSim : public ::testing::Test {
protected:
  void SetUp() override {
    // Without the real library bound, the test stops here and reports why it failed to load.
    ASSERT_TRUE(RealLibrary().IsBound()) << RealLibrary().LoadError();
    // The simulator is started on TCP port 0, and TcpPort() then gives the port the controller
    // connects to.
    Sim = std::make_unique<qr5simtest::SimProcess>(
        std::vector<std::string>{"--tcp", "0", "--password", BoardPassword, "--intrusion-every", "0"});
    ASSERT_TRUE(Sim->Start()) << Sim->Error();
    RealLibrary().SetProtocol(1);
    Controller = std::make_unique<TQr5Controller>(TcpParams(TConnectionParams::TcpIp, "127.0.0.1", Sim->TcpPort()),
                                                  20, BoardPassword, 0, RealLibrary(), DirectInvoker());
    Controller->Resume();
    // Allows up to 30000 ms for the controller to reach its polling loop before any request is
    // made.
    ASSERT_TRUE(WaitUntil([this] { return Controller->IsPolling(); }, 30000));
  }

  void TearDown() override {
    // The controller is destroyed before the simulator it talks to.
    Controller.reset();
    Sim.reset();
  }

  // Ticks while the timer is armed, faster than the form's 500 ms.
  TTickOutcome WaitForCollection(TAcquisition& acquisition, TArmedFlag& timer) {
    TTickOutcome outcome = TTickOutcome::Waiting;
    // The wait is bounded at 20 s. If the end bit never comes, the last outcome, Waiting, is
    // returned; if the timer was never armed, no tick runs and Waiting also comes back.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (timer.Armed && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      outcome = acquisition.Tick();
    }
    return outcome;
  }

  std::unique_ptr<qr5simtest::SimProcess> Sim;
  std::unique_ptr<TQr5Controller> Controller;
};

}  // namespace

TEST_F(ScopeSim, ThreeAcquisitionsInARowEachCollectTheRequestedCount) {
  TArmedFlag timer;
  TAcquisition acquisition(timer);
  for (int run = 0; run < 3; ++run) {
    // The same acquisition is started again after each collection. Every run must yield 249
    // samples, the count for 2.0 s, and keep mark 100.
    ASSERT_TRUE(acquisition.Start(*Controller, ScopeParamsFrom(2.0, 0, 0, 100))) << run;
    EXPECT_EQ(WaitForCollection(acquisition, timer), TTickOutcome::Collected) << run;
    EXPECT_EQ(acquisition.Record.Count(), 249u) << run;
    EXPECT_EQ(acquisition.MarkIndex, 100);
  }
  // The hold was released: the poll loop leaves its parked state.
  EXPECT_TRUE(WaitUntil([this] { return !Controller->IsLinkHeld(); }));
}

TEST_F(ScopeSim, DebugRequestsDumpTestAndTalkToTheInterpreter) {
  std::uint8_t status[8] = {};
  ASSERT_TRUE(Controller->DumpMemory(0x1000, sizeof status, status));
  // Only the address and the first byte of the first dump line are checked.
  EXPECT_EQ(DumpLines(0x1000, status, sizeof status).front().substr(0, 12), "00001000 14 ");

  std::int32_t result = 1;
  ASSERT_TRUE(Controller->TestMemory(0x20000, RamTestSize(64), result));
  EXPECT_EQ(RamTestLine(0x20000, RamTestSize(64), result), "Test RAM at 0x00020000 bytes: 65536 OK");

  char reply[201] = {};
  ASSERT_TRUE(Controller->SendTerminalLine("status", reply));
  const auto lines = TerminalReplyLines(reply);
  ASSERT_FALSE(lines.empty());
  // rfind at position 0 checks that the first reply line starts with login=yes.
  EXPECT_EQ(lines.front().rfind("login=yes", 0), 0u) << reply;
}
