/*
 * Runs the whole start-up through RunStartup, with the library path and the message loop handed in
 * as hooks, and checks what the command line (-usr, -pwr, -brdpsw, -tcpip, -connect and a bare
 * file name) leaves in the settings, the forms, the dialogs and the settings file. The loop hook
 * runs where the real message loop would, after the forms exist, so checks inside it see the
 * running program. TModalAnswer answers or rejects real modal windows such as the logon, and
 * TBoundedLoop runs the real loop with a backup timer that ends it.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <stdexcept>
#include <string>
#include <vector>

#include "ShellTestSupport.h"
#include "widgets/GetStringListWin.h"
#include "link/NciBinding.h"
#include "app/Forms.h"
#include "shell/IdentificazioneUtenteWin.h"
#include "connection/InputPasswordWin.h"
#include "connection/ReqInfoWin.h"
#include "shell/StartWin.h"
#include "app/Startup.h"
#include "connection/StartupSettings.h"
#include "common/ExecutableDirectory.h"


namespace {

using shelltest::ProcessUntil;
using shelltest::TModalAnswer;
using shelltest::TScratchSettings;
using shelltest::TScriptedScope;


// A library that loads: the scripted fake when it is built, else the real one.
std::string LoadableLibrary() {
  // The fake library is expected beside the test executable.
  return ExecutableDirectory() + "/libqr5_fake_nci.so";
}

// Runs the real message loop; a backup ends it if the program does not end by itself.
class TBoundedLoop {
public:
  // After 8 s the backup closes the start form, if there is one, quits the loop and marks
  // TimedOut, so the test fails instead of hanging.
  int operator()() {
    QTimer backup;
    backup.setSingleShot(true);
    QObject::connect(&backup, &QTimer::timeout, [this] {
      TimedOut = true;
      if (StartFrm) StartFrm->close();
      QCoreApplication::quit();
    });
    backup.start(8000);
    return QApplication::exec();
  }
  bool TimedOut = false;
};

class ShellStartup : public ::testing::Test {
protected:
  // The global settings are cleared on both sides of each test.
  void SetUp() override { StartupSettings() = TStartupSettings{}; }
  void TearDown() override { StartupSettings() = TStartupSettings{}; }

  // RunStartup gets the fake library and the given loop; its result is the program's exit code.
  int Run(const std::vector<std::string>& arguments, std::function<int()> loop) {
    TStartupHooks hooks;
    hooks.LibraryPath = LoadableLibrary();
    hooks.RunMessageLoop = std::move(loop);
    return RunStartup(arguments, hooks);
  }

  TScratchSettings Scratch;
  TScriptedScope Scripted;
};

// With no library one error box is shown and start-up stops before the loop: exit code 0, no start
// form, nothing saved.
TEST_F(ShellStartup, MissingLibraryShowsOneBoxAndEndsWithCodeZero) {
  // Rejects any real modal window within 3 s, so one would show up as Acted instead of blocking
  // the test.
  TModalAnswer unexpectedWindow([](QDialog* dialog) { dialog->reject(); }, 3000);
  bool loopRan = false;
  TStartupHooks hooks;
  hooks.LibraryPath = "/nonexistent/libNevoCoInt13.so";
  hooks.RunMessageLoop = [&] {
    loopRan = true;
    return 0;
  };
  EXPECT_EQ(RunStartup({"-usrULM", "-pwrpekvor"}, hooks), 0);
  ASSERT_EQ(Scripted.Dialogs.Shown.size(), 1u);
  EXPECT_EQ(Scripted.Dialogs.Shown[0].What, TScriptedDialogs::Kind::Error);
  EXPECT_EQ(Scripted.Dialogs.Shown[0].Text, "NevoCoInt13.dll not found!");
  EXPECT_FALSE(loopRan);
  EXPECT_FALSE(unexpectedWindow.Acted());
  EXPECT_FALSE(QFile::exists(Scratch.FileName()));  // no start form, no settings saved
  EXPECT_EQ(StartFrm, nullptr);
}

TEST_F(ShellStartup, AccountOnTheCommandLineSkipsTheLogonAndRunsTheStartForm) {
  TModalAnswer unexpectedWindow([](QDialog* dialog) { dialog->reject(); }, 3000);
  TBoundedLoop loop;
  bool checked = false;
  // The board password follows -brdpsw in the same argument.
  const int code = Run({"-usrULM", "-pwrpekvor", "-brdpsw480917"}, [&] {
    checked = true;
    EXPECT_TRUE(Nci().IsBound());
    EXPECT_EQ(QApplication::applicationName(), "Service Qr5-Corvex");
    // No display name of its own, or Qt would append it to every window title:
    // the display name must follow the application name.
    QApplication::setApplicationName("probe");
    EXPECT_EQ(QApplication::applicationDisplayName(), "probe");
    QApplication::setApplicationName("Service Qr5-Corvex");
    EXPECT_EQ(StartFrm->windowTitle(), "QR5 Corvex Service");
    EXPECT_NE(StartFrm, nullptr);
    EXPECT_NE(GetStringListFrm, nullptr);
    EXPECT_NE(LogonFrm, nullptr);
    EXPECT_NE(InputPasswordFrm, nullptr);
    EXPECT_NE(ReqSuInfoFrm, nullptr);
    EXPECT_NE(MainFrm, nullptr);
    EXPECT_TRUE(StartFrm->isVisible());
    EXPECT_EQ(StartupSettings().UserName, "ULM");
    EXPECT_EQ(StartupSettings().UserPassword, "pekvor");
    EXPECT_EQ(StartupSettings().BoardPassword, "480917");
    EXPECT_EQ(StartupSettings().UserLevel, 99);
    // The click closes the form; loop() then runs until the program quits by itself.
    StartFrm->findChild<QPushButton*>("ChiudiBtn")->click();
    return loop();
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(checked);
  EXPECT_FALSE(loop.TimedOut);
  EXPECT_FALSE(unexpectedWindow.Acted());
  EXPECT_TRUE(Scripted.Dialogs.Shown.empty());
  // Once RunStartup returns, the library is unbound and the start form gone.
  EXPECT_FALSE(Nci().IsBound());
  EXPECT_EQ(StartFrm, nullptr);
  EXPECT_TRUE(QFile::exists(Scratch.FileName()));  // saved when the start form closed
}

// Only a name: the logon window opens with the name field empty, and what is typed there replaces
// the command line.
TEST_F(ShellStartup, OnlyAUserNameAsksForBothWithEmptyFields) {
  QString shownUser = "not shown";
  QString shownTitle;
  TModalAnswer logon([&](QDialog* dialog) {
    shownTitle = dialog->windowTitle();
    shownUser = dialog->findChild<QLineEdit*>("User")->text();
    dialog->findChild<QLineEdit*>("User")->setText("nevo");
    dialog->findChild<QLineEdit*>("Password")->setText("tovak:83");
    dialog->findChild<QPushButton*>("OkBtn")->click();
  });
  TBoundedLoop loop;
  Run({"-usrULM"}, [&] {
    EXPECT_EQ(StartupSettings().UserName, "nevo");
    EXPECT_EQ(StartupSettings().UserPassword, "tovak:83");
    EXPECT_EQ(StartupSettings().UserLevel, 3);
    StartFrm->close();
    return loop();
  });
  EXPECT_TRUE(logon.Acted());
  EXPECT_EQ(shownUser, "");
  EXPECT_EQ(shownTitle, "Identificazione utente");
  EXPECT_FALSE(loop.TimedOut);
}

// Rejecting the logon leaves an empty identity that the start form refuses, closing itself and so
// ending the loop.
TEST_F(ShellStartup, LogonClosedWithoutAnAccountEndsTheProgram) {
  TModalAnswer logon([](QDialog* dialog) { dialog->reject(); });
  TBoundedLoop loop;
  EXPECT_EQ(Run({"-pwrpekvor"}, [&] { return loop(); }), 0);
  EXPECT_TRUE(logon.Acted());
  EXPECT_FALSE(loop.TimedOut);  // the start form closed itself
  EXPECT_EQ(StartupSettings().UserName, "");
  EXPECT_EQ(StartupSettings().UserPassword, "");
  EXPECT_EQ(StartupSettings().UserLevel, 0);
  EXPECT_TRUE(QFile::exists(Scratch.FileName()));
  // The program does not vanish without a word.
  EXPECT_EQ(Scripted.Dialogs.LastText(TScriptedDialogs::Kind::Error), "Nome utente o password non validi");
}

TEST_F(ShellStartup, AutoConnectRunsOneConnectionAndEnds) {
  TBoundedLoop loop;
  std::vector<TConnectionParams> runs;
  Run({"-usrULM", "-pwrpekvor", "-tcpip127.0.0.1:3001", "-connect"}, [&] {
    // The runner is swapped inside the loop hook, before the loop runs; the test expects the auto
    // connect only once the loop is running.
    StartFrm->ConsoleRunner = [&](const TConnectionParams& params) { runs.push_back(params); };
    return loop();
  });
  EXPECT_FALSE(loop.TimedOut);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].TransportCode(), TConnectionParams::TcpIp);
  EXPECT_EQ(runs[0].GetText(TConnectionParams::HostOffset, TConnectionParams::HostMax), "127.0.0.1");
  EXPECT_EQ(runs[0].GetInt(TConnectionParams::TcpPortOffset), 3001);
}

// An exception from the loop is shown once, gives code 0 and still unbinds the library and drops
// the start form.
TEST_F(ShellStartup, AnErrorEscapingTheLoopIsShownAndTheCodeIsZero) {
  EXPECT_EQ(Run({"-usrULM", "-pwrpekvor"}, []() -> int { throw std::runtime_error("Errore di prova"); }), 0);
  ASSERT_EQ(Scripted.Dialogs.Shown.size(), 1u);
  EXPECT_EQ(Scripted.Dialogs.Shown[0].Text, "Errore di prova");
  EXPECT_FALSE(Nci().IsBound());
  EXPECT_EQ(StartFrm, nullptr);
}

TEST_F(ShellStartup, AnErrorInAnEventHandlerIsShownAndTheLoopGoesOn) {
  bool after = false;
  // The application object built in main catches the exception from this handler and shows it; the
  // second timer proves events keep being processed.
  QTimer::singleShot(0, [] { throw std::runtime_error("Gestore guasto"); });
  QTimer::singleShot(20, [&] { after = true; });
  EXPECT_TRUE(ProcessUntil([&] { return after; }));
  ASSERT_EQ(Scripted.Dialogs.Count(TScriptedDialogs::Kind::Error), 1);
  EXPECT_EQ(Scripted.Dialogs.LastText(TScriptedDialogs::Kind::Error), "Gestore guasto");
}

}  // namespace

namespace {

// A double-clicked event file: the program starts with its name and shows it
// in the event view once the user is known. A file that is no event file
// proves the name arrived there without a fixture: the view refuses it.
TEST_F(ShellStartup, AnEventFileOnTheCommandLineGoesToTheEventView) {
  // A file with an event file's name but not its contents.
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("site.fgk"));
  QFile bad(file);
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("not an event file");
  bad.close();
  TBoundedLoop loop;
  // Nothing ends this program by itself, so the form is closed after 1.5 s.
  QTimer::singleShot(1500, [] {
    if (StartFrm) StartFrm->close();
  });
  // std::ref keeps the std::function on this loop object rather than a copy, so the TimedOut read
  // below is the one that was set.
  Run({"-usrULM", "-pwrpekvor", file.toStdString()}, std::ref(loop));
  EXPECT_FALSE(loop.TimedOut);
  bool refused = false;
  for (const auto& shown : Scripted.Dialogs.Shown)
    refused = refused || (shown.What == TScriptedDialogs::Kind::Error && shown.Text == "File NON corretto!");
  EXPECT_TRUE(refused);
}

}  // namespace
