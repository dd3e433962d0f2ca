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

#include <unistd.h>

#include "FakeNci.h"

namespace {

using shelltest::ProcessUntil;
using shelltest::TModalAnswer;

struct TPasswordCase {
  const char* Name;
  std::string Typed;
};

class ShellBoardPassword : public ::testing::TestWithParam<TPasswordCase> {};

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

const TPasswordCase PasswordCases[] = {{"Typed", "480917"}, {"NothingTyped", ""}};
INSTANTIATE_TEST_SUITE_P(Table, ShellBoardPassword, ::testing::ValuesIn(PasswordCases),
                         [](const ::testing::TestParamInfo<TPasswordCase>& info) { return info.param.Name; });

// Rejects the waiting window if a broken test would otherwise wait for ever.
class TWaitGuard {
public:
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
  EXPECT_FALSE(form.WaitForLink(nullptr));
  EXPECT_FALSE(guard.Fired);
  EXPECT_FALSE(form.Timer->isActive());
  EXPECT_EQ(form.Label->text(), "Attendere prego..");
}


std::string ExecutableDirectory() {
  char path[4096] = {};
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  std::string text(path, length > 0 ? static_cast<std::size_t>(length) : 0);
  return text.substr(0, text.rfind('/'));
}

TNciBinding& FakeLibrary() {
  static TNciBinding binding;
  if (!binding.IsBound()) binding.Bind(ExecutableDirectory() + "/libqr5_fake_nci.so");
  return binding;
}

class ShellWaitForLinkOnController : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FakeLibrary().IsBound()) << FakeLibrary().LoadError();
    fakeNciReset();
    TConnectionParams params;
    params.SetTransportCode(TConnectionParams::TcpIp);
    Controller = std::make_unique<TQr5Controller>(params, 20, "1234", 0, FakeLibrary(), QtGuiInvoker());
  }
  void TearDown() override {
    Controller.reset();
    fakeNciReset();
  }
  std::unique_ptr<TQr5Controller> Controller;
};

TEST_F(ShellWaitForLinkOnController, PollingControllerGivesOk) {
  Controller->Resume();
  TReqSuInfoFrm form;
  TWaitGuard guard(form);
  EXPECT_TRUE(form.WaitForLink(Controller.get()));
  EXPECT_FALSE(guard.Fired);
  EXPECT_TRUE(Controller->IsPolling());
}

TEST_F(ShellWaitForLinkOnController, FailedLinkGivesCancel) {
  fakeNciSet("create", 0);
  Controller->Resume();
  TReqSuInfoFrm form;
  TWaitGuard guard(form);
  EXPECT_FALSE(form.WaitForLink(Controller.get()));
  EXPECT_FALSE(guard.Fired);
  EXPECT_TRUE(Controller->IsLinkFailed());
}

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
