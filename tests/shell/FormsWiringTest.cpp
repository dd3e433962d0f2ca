// The form registry hands the main form's connection to the oscilloscope and
// the debug console, and takes it back when the connection ends.

#include <gtest/gtest.h>

#include <QTimer>

#include "app/Forms.h"
#include "support/FakeRequests.h"

namespace {

TEST(FormRegistry, AnEndedConnectionEndsTheScopeWaitAndTheDebugLink) {
  CreateForms();
  TFakeRequests board;
  ScopeFrm->Prepare(&board);
  DebugFrm->Prepare(&board);
  ScopeFrm->StartAcqBtnClick();
  ASSERT_TRUE(ScopeFrm->Timer->isActive());

  ASSERT_TRUE(MainFrm->Services.ConnectionEnded);
  MainFrm->Services.ConnectionEnded();
  EXPECT_TRUE(ScopeFrm->IsIdle());
  const auto calls = board.Calls().size();
  ScopeFrm->TimerTimer();
  DebugFrm->TermInpLbEnter();
  EXPECT_EQ(board.Calls().size(), calls);
  DestroyForms();
}

}  // namespace
