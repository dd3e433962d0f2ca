// The working configuration is shared between the GUI, which edits it, and
// the link thread, which reads it again from the board whenever the link
// comes back. Edits run here while the link restarts over and over; run it
// in a ThreadSanitizer build (QR5_TSAN) to see that every access is locked.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "ControllerTestSupport.h"
#include "FakeNci.h"
#include "link/Qr5Controller.h"
#include "support/LinkSupport.h"

using namespace controllertest;

namespace {

using testsupport::FakeLibrary;

// A controller polling the fake board, as each case starts.
class ConfigRace : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FakeLibrary().IsBound()) << FakeLibrary().LoadError();
    fakeNciReset();
    Controller = std::make_unique<TQr5Controller>(TcpParams(TConnectionParams::TcpIp, "fake", 1), 20, "1234", 0,
                                                  FakeLibrary(), DirectInvoker());
    Controller->Resume();
    ASSERT_TRUE(WaitUntil([&] { return Controller->IsPolling(); }));
  }
  std::unique_ptr<TQr5Controller> Controller;
};

TEST_F(ConfigRace, EditsWhileTheLinkRestartsAreNeverTornNorLost) {
  TQr5Controller& controller = *Controller;
  constexpr int Restarts = 8;
  std::atomic<bool> restarting{true};
  std::atomic<int> restartsDone{0};
  std::thread restarter([&] {
    for (int i = 0; i < Restarts; ++i) {
      controller.RestartLink();
      if (!WaitUntil([&] { return !controller.IsPolling(); }, 2000) ||
          !WaitUntil([&] { return controller.IsPolling(); }, 10000))
        break;
      ++restartsDone;
    }
    restarting = false;
  });

  // The GUI's side: both levels always written together, so a torn record
  // shows as two different levels.
  int edits = 0;
  int torn = 0;
  while (restarting) {
    const auto level = static_cast<std::uint8_t>(1 + edits % 200);
    controller.UpdateConfig([level](TDeviceConfig& config) {
      config.SetLevelHf(level);
      config.SetLevelLf(level);
    });
    const TDeviceConfig seen = controller.GetConfig();
    if (seen.LevelHf() != seen.LevelLf()) ++torn;
    const TControllerSnapshot snapshot = controller.Snapshot();
    (void)snapshot;
    ++edits;
    // A person edits far slower; without a pause the loop can starve the link thread on a loaded machine.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  restarter.join();
  EXPECT_EQ(restartsDone, Restarts);
  EXPECT_EQ(torn, 0);
  EXPECT_GT(edits, 0);

}

// Edits made at known points of a restart: one before the board's record is
// read again is replaced by that record whole; one after it stays.
TEST_F(ConfigRace, AnEditDuringARestartIsReplacedByTheBoardsRecordOrKept) {
  TQr5Controller& controller = *Controller;
  const TDeviceConfig boards = controller.GetConfig();
  ASSERT_NE(boards.LevelHf(), 222);

  auto editDuring = [&](char heldRequest, std::uint8_t level) {
    fakeNciHold(heldRequest, 1);
    controller.RestartLink();
    const bool reached = WaitUntil([] { return fakeNciHeldWaiting() == 1; }, 10000);
    controller.UpdateConfig([level](TDeviceConfig& config) {
      config.SetLevelHf(level);
      config.SetLevelLf(level);
    });
    fakeNciHold(heldRequest, 0);
    return reached && WaitUntil([&] { return controller.IsPolling(); }, 10000);
  };

  ASSERT_TRUE(editDuring('S', 222)) << "the configuration read of the restart";
  EXPECT_EQ(controller.GetConfig().Bytes, boards.Bytes);

  ASSERT_TRUE(editDuring('@', 111)) << "the status read that follows the configuration read";
  EXPECT_EQ(controller.GetConfig().LevelHf(), 111);
  EXPECT_EQ(controller.GetConfig().LevelLf(), 111);
}

}  // namespace
