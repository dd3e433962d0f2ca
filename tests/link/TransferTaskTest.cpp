/*
 * Checks TTransferTask, which runs a body on its own thread against a request link. The body may
 * hold the link, report progress and finish with an outcome, code and text. The hold is released
 * when the body ends, and the destructor joins the thread and stops a body that is still waiting.
 * A body that throws or never finishes ends as failed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "link/TransferTask.h"
#include "support/FakeRequests.h"
#include "support/LinkSupport.h"

namespace {

using testsupport::WaitForOutcome;

// Polls for up to 5 s until the fake link is no longer released, meaning the body has asked for a
// hold.
bool WaitUntilHoldAsked(const TFakeRequests& link) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (link.Released() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return !link.Released();
}

}  // namespace

TEST(TransferTask, HoldsTheLinkReportsTheVerdictAndReleasesTheHold) {
  TFakeRequests link;
  {
    TTransferTask task(&link, [](TTransferTask& t) {
      ASSERT_TRUE(t.HoldLink());
      t.SetTotal(4);
      t.SetDone(2);
      t.Finish(OutcomeDone, 6, "ok");
    });
    ASSERT_TRUE(WaitForOutcome(task));
    EXPECT_EQ(task.Outcome(), OutcomeDone);
    EXPECT_EQ(task.ErrorCode(), 6);
    EXPECT_EQ(task.StatusText(), "ok");
    // Percent is done over total: 2 of 4 gives 50.
    EXPECT_EQ(task.Percent(), 50);
  }  // joined here
  EXPECT_TRUE(link.Released()) << "released at the end of the body";
}

TEST(TransferTask, ALinkThatNeverParksFailsTheHoldAndTerminationCutsTheWaitShort) {
  TFakeRequests link;
  link.HoldHonoured = false;
  const auto start = std::chrono::steady_clock::now();
  {
    TTransferTask task(&link, [](TTransferTask& t) {
      // With HoldHonoured false the link never parks, so HoldLink keeps waiting until the task is
      // stopped.
      if (!t.HoldLink()) t.Finish(OutcomeFailed, -2, "not held");
    });
    ASSERT_TRUE(WaitUntilHoldAsked(link)) << "the body is waiting for the link to park";
  }  // the destructor asks to stop: no 20 s wait
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_TRUE(link.Released());
}

TEST(TransferTask, AnEscapingErrorOrAMissingVerdictStillEndsTheTaskAsFailed) {
  TFakeRequests link;
  TTransferTask thrower(&link, [](TTransferTask&) { throw std::runtime_error("disk full"); });
  TTransferTask silent(&link, [](TTransferTask&) {});
  ASSERT_TRUE(WaitForOutcome(thrower));
  ASSERT_TRUE(WaitForOutcome(silent));
  EXPECT_EQ(thrower.Outcome(), OutcomeFailed);
  // The exception's message becomes the status text.
  EXPECT_EQ(thrower.StatusText(), "disk full");
  EXPECT_EQ(silent.Outcome(), OutcomeFailed);
}
