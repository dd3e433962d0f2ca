// The transfer progress window against a real task thread.
#include <gtest/gtest.h>

#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>

#include "ShellTestSupport.h"
#include "link/TransferTask.h"
#include "widgets/ProgressDialog.h"

namespace {

using shelltest::ProcessUntil;

// Ends the window if a broken test would otherwise wait for ever.
class TDialogGuard {
public:
  // If the dialog has not closed after 10 seconds, ends it with -1 and sets Fired, so a test can
  // check Fired to show that the dialog closed on its own. The lambda holds a reference to the
  // dialog, so the guard must be destroyed before it.
  explicit TDialogGuard(TProgressDialog& dialog) {
    Backup.setSingleShot(true);
    QObject::connect(&Backup, &QTimer::timeout, [&dialog, this] {
      Fired = true;
      dialog.done(-1);
    });
    Backup.start(10000);
  }
  bool Fired = false;

private:
  QTimer Backup;
};

TEST(ProgressDialog, FollowsTheTaskAndClosesWithItsOutcome) {
  // Shared between the task thread and the GUI thread, hence atomic.
  std::atomic<bool> halfway{false}, goOn{false};
  TTransferTask task(nullptr, [&](TTransferTask& self) {
    self.SetTotal(4);
    self.SetDone(2);
    halfway = true;
    while (!goOn) self.Pause(10);
    self.SetDone(4);
    self.Finish(OutcomeDone, 0, "fatto");
  });
  TProgressDialog dialog("Prelievo eventi", "&Interrompi");
  TDialogGuard guard(dialog);
  int shownPercent = -1;
  // Runs once the event loop inside Follow is going; 2 done out of 4 must show as 50.
  QTimer::singleShot(0, [&] {
    ProcessUntil([&] { return halfway.load() && dialog.ProgressPb->value() == 50; });
    shownPercent = dialog.ProgressPb->value();
    goOn = true;
  });
  EXPECT_EQ(dialog.Follow(task), OutcomeDone);
  EXPECT_FALSE(guard.Fired);
  EXPECT_EQ(shownPercent, 50);
  EXPECT_EQ(dialog.ProgressPb->value(), 100);
  EXPECT_EQ(dialog.windowTitle(), "Prelievo eventi");
  EXPECT_EQ(dialog.AbortBtn->text(), "&Interrompi");
  // The dialog's timer is stopped once the outcome is in.
  EXPECT_FALSE(dialog.Timer->isActive());
}

// Abort, Esc and the close box all ask the task to stop; the window waits for
// the task's own verdict rather than leaving a worker behind.
enum class TAbortBy { Button, Escape, CloseBox };

class ProgressDialogAbort : public ::testing::TestWithParam<TAbortBy> {};

TEST_P(ProgressDialogAbort, AsksTheTaskToStopAndWaitsForItsOutcome) {
  std::atomic<bool> stopSeen{false};
  TTransferTask task(nullptr, [&](TTransferTask& self) {
    // Loops while Pause returns true; once a stop is asked the loop ends and stopSeen records it.
    while (self.Pause(1000)) {
    }
    stopSeen = true;
    self.Finish(OutcomeAborted, 0, "interrotto");
  });
  TProgressDialog dialog("Download");
  TDialogGuard guard(dialog);
  bool stillOpenAfterAsking = false;
  QTimer::singleShot(50, [&] {
    switch (GetParam()) {
      case TAbortBy::Button: dialog.AbortBtn->click(); break;
      case TAbortBy::Escape: QTest::keyClick(&dialog, Qt::Key_Escape); break;
      case TAbortBy::CloseBox: dialog.close(); break;
    }
    // Read right after the request: a window that is still visible is waiting for the task's
    // verdict.
    stillOpenAfterAsking = dialog.isVisible();
  });
  EXPECT_EQ(dialog.Follow(task), OutcomeAborted);
  EXPECT_FALSE(guard.Fired);
  EXPECT_TRUE(stopSeen);
  EXPECT_TRUE(stillOpenAfterAsking);
  // This dialog was built without a button text, so the expected caption is "&Abort".
  EXPECT_EQ(dialog.AbortBtn->text(), "&Abort");
  EXPECT_FALSE(dialog.AbortBtn->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Table, ProgressDialogAbort,
                         ::testing::Values(TAbortBy::Button, TAbortBy::Escape, TAbortBy::CloseBox));

TEST(ProgressDialog, ABodyWithoutAVerdictStillClosesTheWindow) {
  // The body returns without calling Finish, and Follow reports that as OutcomeFailed.
  TTransferTask task(nullptr, [](TTransferTask&) {});
  TProgressDialog dialog("Upload");
  TDialogGuard guard(dialog);
  EXPECT_EQ(dialog.Follow(task), OutcomeFailed);
  EXPECT_FALSE(guard.Fired);
}

}  // namespace
