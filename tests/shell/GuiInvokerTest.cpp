/*
 * Checks the invoker that runs work on the GUI thread. Called from a worker thread it blocks until
 * the GUI thread runs the work and then returns true; called on the GUI thread it runs the work at
 * once; if its cancel flag is set while the GUI thread runs no events, it returns false and the
 * work is dropped.
 */
#include <gtest/gtest.h>

#include <QThread>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "ShellTestSupport.h"
#include "connection/GuiInvoker.h"

namespace {

using shelltest::ProcessUntil;
using namespace std::chrono_literals;

TEST(ShellGuiInvoker, RunsTheWorkOnTheGuiThreadAndWaitsForIt) {
  const TGuiInvoker invoke = QtGuiInvoker();
  std::atomic<bool> cancelled{false};
  QThread* ranOn = nullptr;
  auto result = std::async(std::launch::async, [&] { return invoke([&] { ranOn = QThread::currentThread(); }, cancelled); });
  // The worker waits for the GUI thread, so the test pumps events until the result is ready
  // instead of blocking on get().
  ASSERT_TRUE(ProcessUntil([&] { return result.wait_for(0ms) == std::future_status::ready; }));
  EXPECT_TRUE(result.get());
  EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
}

TEST(ShellGuiInvoker, OnTheGuiThreadRunsDirectly) {
  std::atomic<bool> cancelled{false};
  bool ran = false;
  EXPECT_TRUE(QtGuiInvoker()([&] { ran = true; }, cancelled));
  EXPECT_TRUE(ran);
}

TEST(ShellGuiInvoker, CancelledWhileTheGuiIsBusyReturnsAndTheWorkNeverRuns) {
  const TGuiInvoker invoke = QtGuiInvoker();
  std::atomic<bool> cancelled{false};
  std::atomic<bool> ran{false};
  auto result = std::async(std::launch::async, [&] { return invoke([&] { ran = true; }, cancelled); });
  // The GUI thread does not run events here, as when it is destroying the controller.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(result.wait_for(0ms), std::future_status::timeout);
  cancelled = true;
  ASSERT_EQ(result.wait_for(2s), std::future_status::ready);
  EXPECT_FALSE(result.get());
  // Processing the event queue twice would run any work still queued; ran staying false shows that
  // it was discarded.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_FALSE(ran);
}

}  // namespace
