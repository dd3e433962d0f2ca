/*
 * Tests the link dialogs: the board password prompt, the label that names the board's network
 * address, and the window that waits on a TQr5Controller until the link polls, fails or is
 * cancelled. The controller tests use a fake NCI library that is reset around each test, and
 * fakeNciSet changes its answers, such as making "create" fail or "answer" stop. TWaitGuard
 * rejects the waiting window after ten seconds, so a hang fails the test instead of blocking the
 * run; every test then checks that it never fired.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <memory>
#include <string>

#include "ShellTestSupport.h"
#include "link/Qr5Controller.h"
#include "connection/GuiInvoker.h"
#include "connection/InputPasswordWin.h"
#include "connection/ReqInfoWin.h"
#include "connection/StartupSettings.h"

#include <unistd.h>

#include "FakeNci.h"
#include "common/ExecutableDirectory.h"
#include "support/LinkSupport.h"

namespace {

using testsupport::FakeLibrary;

using shelltest::ProcessUntil;
using shelltest::TModalAnswer;

struct TPasswordCase {
  const char* Name;
  std::string Typed;
};

class ShellBoardPassword : public ::testing::TestWithParam<TPasswordCase> {};

// The edit is cleared before the prompt shows, so stale text is never seen, and whatever is typed,
// even nothing, replaces the old password.
TEST_P(ShellBoardPassword, IsCopiedBackFromAClearedEdit) {
  TInputPasswordFrm form;
  form.Psw->setText("left from before");
  QString shownText = "not shown";
  TModalAnswer answer([&](QDialog* dialog) {
    auto* edit = dialog->findChild<QLineEdit*>("Psw");
    shownText = edit->text();
    edit->setText(QString::fromStdString(GetParam().Typed));
    dialog->findChild<QPushButton*>("OkBtn")->click();
  });
  std::string password = "old";
  form.AskBoardPassword(password);
  EXPECT_TRUE(answer.Acted());
  EXPECT_EQ(shownText, "");
  EXPECT_EQ(password, GetParam().Typed);
  EXPECT_EQ(form.windowTitle(), "Password");
  EXPECT_EQ(form.Psw->echoMode(), QLineEdit::Password);
}

// Each Name becomes the suffix of its test's name.
const TPasswordCase PasswordCases[] = {{"Typed", "480917"}, {"NothingTyped", ""}};
INSTANTIATE_TEST_SUITE_P(Table, ShellBoardPassword, ::testing::ValuesIn(PasswordCases),
                         [](const ::testing::TestParamInfo<TPasswordCase>& info) { return info.param.Name; });

// The prompt says whose password it wants: the board's, at the address the
// connection goes to when that is a network address.
struct TBoardLabelCase {
  const char* Name;
  TStartupSettings Settings;
  const char* Label;
};

// Builds settings that differ only in the transport fields the label depends on.
TStartupSettings Transport(bool tcpIp, bool bridgeTcp, bool online, const char* address) {
  TStartupSettings settings;
  settings.TcpIp = tcpIp;
  settings.BridgeTcp = bridgeTcp;
  settings.Online = online;
  settings.RemoteAddress = address;
  return settings;
}

class ShellBoardPasswordLabel : public ::testing::TestWithParam<TBoardLabelCase> {};

TEST_P(ShellBoardPasswordLabel, NamesTheBoard) {
  // StartupSettings() is shared by the whole program, so the saved copy is put back before the
  // check, while the assertion could still fail.
  const TStartupSettings saved = StartupSettings();
  StartupSettings() = GetParam().Settings;
  TInputPasswordFrm form;
  QString shown;
  TModalAnswer answer([&](QDialog* dialog) {
    auto* label = dialog->findChild<QLabel*>("BoardLb");
    // Reads "no label" when the label is missing or hidden, so a serial line that hides it still
    // compares as text.
    shown = label && label->isVisible() ? label->text() : QString("no label");
    dialog->findChild<QPushButton*>("OkBtn")->click();
  });
  std::string password;
  form.AskBoardPassword(password);
  StartupSettings() = saved;
  EXPECT_EQ(shown, QString::fromUtf8(GetParam().Label));
}

// The address is shown for TCP/IP, with or without a port, and for a bridge only when the address
// has a port; an online (modem) link and a serial line show none.
const TBoardLabelCase BoardLabelCases[] = {
    {"SerialLine", Transport(false, false, false, ""), "Password della scheda"},
    {"TcpIp", Transport(true, false, false, "10.0.0.5:3001"), "Password della scheda (10.0.0.5:3001)"},
    {"TcpIpDefaultPort", Transport(true, false, false, "scheda.local"), "Password della scheda (scheda.local)"},
    {"Bridge", Transport(false, true, false, "10.0.0.9:4001"), "Password della scheda (10.0.0.9:4001)"},
    {"BridgeWithoutPortIsSerial", Transport(false, true, false, "10.0.0.9"), "Password della scheda"},
    {"ModemKeepsTheAddressOut", Transport(false, false, true, "10.0.0.5"), "Password della scheda"},
};
INSTANTIATE_TEST_SUITE_P(Table, ShellBoardPasswordLabel, ::testing::ValuesIn(BoardLabelCases),
                         [](const ::testing::TestParamInfo<TBoardLabelCase>& info) { return info.param.Name; });

// Rejects the waiting window if a broken test would otherwise wait for ever.
class TWaitGuard {
public:
  // The lambda holds a reference to the form, so the guard must be destroyed first; each test
  // declares it after the form.
  explicit TWaitGuard(TReqSuInfoFrm& form) {
    Backup.setSingleShot(true);
    QObject::connect(&Backup, &QTimer::timeout, [&form, this] {
      Fired = true;
      form.reject();
    });
    Backup.start(10000);
  }
  bool Fired = false;

private:
  QTimer Backup;
};

TEST(ShellWaitForLink, WithoutAControllerCancels) {
  TReqSuInfoFrm form;
  TWaitGuard guard(form);
  // With no controller the wait returns false at once, starts no timer and leaves the default
  // label text.
  EXPECT_FALSE(form.WaitForLink(nullptr));
  EXPECT_FALSE(guard.Fired);
  EXPECT_FALSE(form.Timer->isActive());
  EXPECT_EQ(form.Label->text(), "Attendere prego..");
}

TEST(ShellWaitForLink, TheCancelButtonGivesUpWaiting) {
  TReqSuInfoFrm form;
  TWaitGuard guard(form);
  // A controller that never runs: only the button can end the wait.
  TNciBinding unbound;
  TConnectionParams params;
  TQr5Controller idle(params, 20, "1234", 0, unbound, DirectInvoker());
  // The unbound controller never runs, and its state is set to waiting, so only the Cancel button
  // can end the wait.
  idle.SetLinkState(TQr5Controller::StateWaitConnection);
  bool visible = false;
  // The timer fires inside WaitForLink's own event loop, 300 ms after the wait starts.
  QTimer::singleShot(300, [&] {
    visible = form.CancelBtn->isVisible();
    form.CancelBtn->click();
  });
  EXPECT_FALSE(form.WaitForLink(&idle));
  EXPECT_FALSE(guard.Fired);
  EXPECT_TRUE(visible);
  EXPECT_EQ(form.CancelBtn->text(), "Annulla");
}



class ShellWaitForLinkOnController : public ::testing::Test {
protected:
  void SetUp() override {
    // The fixture stops when the fake library did not load, printing the load error.
    ASSERT_TRUE(FakeLibrary().IsBound()) << FakeLibrary().LoadError();
    fakeNciReset();
    TConnectionParams params;
    params.SetTransportCode(TConnectionParams::TcpIp);
    Controller = std::make_unique<TQr5Controller>(params, 20, "1234", 0, FakeLibrary(), QtGuiInvoker());
  }
  void TearDown() override {
    // The controller is destroyed before the fake is reset, so the next test starts from a fresh
    // fake.
    Controller.reset();
    fakeNciReset();
  }
  std::unique_ptr<TQr5Controller> Controller;
};

TEST_F(ShellWaitForLinkOnController, PollingControllerGivesOk) {
  Controller->Resume();
  TReqSuInfoFrm form;
  TWaitGuard guard(form);
  // The wait returns true once the controller reaches polling.
  EXPECT_TRUE(form.WaitForLink(Controller.get()));
  EXPECT_FALSE(guard.Fired);
  EXPECT_TRUE(Controller->IsPolling());
}

TEST_F(ShellWaitForLinkOnController, FailedLinkGivesCancel) {
  // Setting "create" to 0 makes the link fail, so the wait returns false and the controller
  // reports the failure.
  fakeNciSet("create", 0);
  Controller->Resume();
  TReqSuInfoFrm form;
  TWaitGuard guard(form);
  EXPECT_FALSE(form.WaitForLink(Controller.get()));
  EXPECT_FALSE(guard.Fired);
  EXPECT_TRUE(Controller->IsLinkFailed());
}

// Once answers stop, the link leaves the OK state; a wait begun then returns false, even though
// restoring answers brings the link back to polling afterwards.
TEST_F(ShellWaitForLinkOnController, RecoveringLinkGivesCancelEvenIfItComesBack) {
  Controller->Resume();
  ASSERT_TRUE(ProcessUntil([&] { return Controller->IsPolling(); }));
  fakeNciSet("answer", 0);
  ASSERT_TRUE(ProcessUntil([&] { return !Controller->IsLinkOk(); }));
  TReqSuInfoFrm form;
  TWaitGuard guard(form);
  EXPECT_FALSE(form.WaitForLink(Controller.get()));
  EXPECT_FALSE(guard.Fired);
  fakeNciSet("answer", 1);
  EXPECT_TRUE(ProcessUntil([&] { return Controller->IsLinkOk() && Controller->IsPolling(); }));
}


}  // namespace
