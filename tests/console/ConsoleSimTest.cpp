// The console against the simulated board: real controller, the real
// communication library loaded at run time, qr5-sim over TCP.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QTabWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <algorithm>

#include "ConsoleTestSupport.h"
#include "console/ConsoleCommands.h"
#include "console/FullScreenWin.h"
#include "widgets/LineChart.h"
#include "common/Ut.h"
#include "widgets/Controls.h"
#include "widgets/Led.h"
#include "connection/InputPasswordWin.h"
#include "connection/ReqInfoWin.h"
#include "sim/SimProcess.h"
#include "console/LivelliWin.h"
#include "events/UpLoadEventWin.h"
#include "widgets/GetPasswordWin.h"
#include "support/LinkSupport.h"
#include "transfer/TransferFixtures.h"
#include "transfer/FirmwareUploadWin.h"

#include <QTemporaryDir>
#include <fstream>

using consoletest::ProcessFor;
using consoletest::ProcessUntil;
using qr5simtest::SimProcess;

namespace {

using testsupport::SerialParams;
using testsupport::TcpParams;

// The simulator logs on with this password unless it is started with --password. The "Default"
// test shows the factory record carries the same one.
constexpr const char* FactoryPassword = "480917";
constexpr const char* SimIdentityText = "0E.CBA.987.654.321";  // the simulator's default board

// Questions stay open for a while, as a technician reading them would keep
// them, so that status keeps arriving underneath.
class TSlowQuestions : public TScriptedDialogs {
public:
  // The question stays open for 800 ms while events run, counting how many are open at once. A
  // MostOpen above 1 means a second question was raised from inside the first one's event loop.
  bool Question(QWidget* parent, const QString& text) override {
    ++Open;
    MostOpen = std::max(MostOpen, Open);
    ProcessFor(800);
    --Open;
    return TScriptedDialogs::Question(parent, text);
  }
  int Open = 0;
  int MostOpen = 0;
};

// Every test runs one or more connections to a freshly started simulator. Auto-connect is off, the
// board password is preset, and ConnectionsEnded counts each time the console reports its
// connection over.
class ConsoleSimTest : public ::testing::Test, public consoletest::TConsoleFixture {
protected:
  static void SetUpTestSuite() {
    // The communication library is bound once for the suite. If binding fails, SetUp fails each
    // test with the load error.
    if (!Nci().IsBound()) Nci().Bind();
  }

  void SetUp() override {
    ASSERT_TRUE(Nci().IsBound()) << Nci().LoadError();
    ASSERT_TRUE(StartSim());
    StartupSettings().BoardPassword = FactoryPassword;
    StartupSettings().AutoConnect = false;
    Form->Services.ConnectionEnded = [this] { ++ConnectionsEnded; };
  }

  // Runs one connection; `inside` runs once the console is the modal window,
  // and the console is closed afterwards if it is still open. Whatever is
  // modal after `limitMs` is rejected, so a broken test fails, never hangs.
  void RunConsoleWith(const TConnectionParams& params, const std::function<void()>& inside, int limitMs = 45000) {
    QElapsedTimer clock;
    clock.start();
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      // FormShown lets `inside` run only once per run, even if the console becomes the modal
      // window again later.
      if (!FormShown && QApplication::activeModalWidget() == Form.get()) {
        FormShown = true;
        // The watch stops while `inside` runs its own event loops, so its time-limit branch cannot
        // fire in the middle of a step. It restarts afterwards, so the limit still covers the
        // closing.
        watch.stop();
        inside();
        // close() lets the console run its own closing steps, such as asking about an unstored
        // record. done() forces the end if the close was refused.
        if (Form->isVisible()) Form->close();
        if (Form->isVisible()) Form->done(QDialog::Rejected);
        watch.start();
        return;
      }
      if (clock.elapsed() > limitMs) {
        TimedOut = true;
        // Only the topmost modal dialog is rejected on each tick. A nested dialog goes first, then
        // the console itself on a later tick.
        if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) modal->done(QDialog::Rejected);
      }
    });
    watch.start();
    // RunConsole returns only once the console and its connection have ended. The checks after it
    // therefore see the final state.
    Form->RunConsole(params);
    EXPECT_FALSE(TimedOut) << "the console did not finish in time";
    EXPECT_EQ(Form->Controller, nullptr) << "the controller outlived its connection";
    EXPECT_FALSE(Form->Timer->isActive());
  }

  // The lamps that are lit, by name.
  QStringList LitLamps() const {
    QStringList lit;
    // The link lamp is left out. Tests check it on its own: it is lit red while the board is
    // silent.
    for (TALed* led : Form->findChildren<TALed*>())
      if (led != Form->Status->LinkLed && led->Lit()) lit << led->objectName();
    lit.sort();
    return lit;
  }

  bool SimSaw(char command, std::size_t from) {
    const std::string needle = std::string("cmd='") + command + "'";
    // The simulator's log lines count from index `from`. A line matches when it starts with "REQ"
    // and names the command, as "cmd='R'" does.
    return Sim().CountLines([&](const std::string& l) { return l.rfind("REQ", 0) == 0 && l.find(needle) != l.npos; },
                          from) > 0;
  }

  bool SimSawAtLeast(char command, std::size_t from, std::size_t count) {
    const std::string needle = std::string("cmd='") + command + "'";
    // This is the same count as SimSaw, but it needs at least `count` matching requests rather
    // than one.
    return Sim().CountLines([&](const std::string& l) { return l.rfind("REQ", 0) == 0 && l.find(needle) != l.npos; },
                            from) >= count;
  }

  // A fresh board with no random intrusions, logging every request.
  bool StartSim(const std::vector<std::string>& extra = {}) {
    // The previous simulator is released before the new one is built, so only one runs at a time.
    SimHolder.reset();
    std::vector<std::string> args{"--tcp", "0", "--verbose", "--intrusion-every", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    SimHolder = std::make_unique<SimProcess>(args);
    const bool started = SimHolder->Start();
    EXPECT_TRUE(started) << SimHolder->Error();
    return started;
  }

  // Drops the board's connection and waits until the console polls it again.
  bool ComesBackAfterADisconnect() {
    // Lines logged before the disconnect are ignored, so an earlier CONNECT cannot satisfy the
    // wait.
    const std::size_t from = Sim().LineCount();
    if (!Sim().Command("disconnect").Ok) return false;
    const auto reconnected = [&] {
      return Sim().CountLines([](const std::string& l) { return l.rfind("CONNECT", 0) == 0; }, from) > 0;
    };
    if (!ProcessUntil(reconnected, 20000)) return false;
    const std::size_t again = Sim().LineCount();
    // Reconnecting is not enough: a 'T' request must follow, and the controller must report the
    // link as good.
    return ProcessUntil([&] { return SimSaw('T', again) && Form->Controller->IsLinkOk(); }, 20000);
  }

  // Answers the password dialog as soon as it shows.
  void AnswerPasswordDialog(const char* current, const char* fresh) {
    // The timer is a member, so it keeps polling after this method returns. It stops before
    // filling in the fields, so the dialog is answered only once. The two passwords are kept as
    // pointers, so they must outlive the wait; callers pass literals.
    Answer = std::make_unique<QTimer>();
    Answer->setInterval(10);
    QObject::connect(Answer.get(), &QTimer::timeout, [this, current, fresh] {
      auto* dialog = qobject_cast<TGetPasswordFrm*>(QApplication::activeModalWidget());
      if (!dialog) return;
      Answer->stop();
      dialog->PasswordEB->setText(QString::fromLatin1(current));
      dialog->NewPasswordEB->setText(QString::fromLatin1(fresh));
      dialog->VerificaEB->setText(QString::fromLatin1(fresh));
      dialog->accept();
    });
    Answer->start();
  }

  std::unique_ptr<QTimer> Answer;
  std::unique_ptr<SimProcess> SimHolder;
  SimProcess& Sim() { return *SimHolder; }
  bool FormShown = false;
  bool TimedOut = false;
  int ConnectionsEnded = 0;
};

TEST_F(ConsoleSimTest, ConsoleFollowsTheBoardAndTearsDownOnClose) {
  RunConsoleWith(TcpParams(Sim().TcpPort()), [&] {
    // The title carries the board's identity followed by a trailing space.
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Qr5-Corvex Service %1 ").arg(SimIdentityText));
    EXPECT_EQ(Form->PageControl->currentIndex(), 0);
    EXPECT_EQ(Form->Editor->TrkLine1A->SliderName(), QStringLiteral("LINE HF"));
    EXPECT_EQ(Form->Editor->TrkLine1B->SliderName(), QStringLiteral("LINE LF"));
    EXPECT_TRUE(Form->Charts->StopRb->isChecked());
    EXPECT_FALSE(Form->Editor->StoreBtn->isEnabled());
    EXPECT_TRUE(Form->Controller->HasOnRx());

    struct TCase {
      std::vector<const char*> Commands;
      QStringList Lit;
    };
    // Each row sets the board's inputs, outputs or cable through simulator commands and lists the
    // lamps that must then be lit. The first and last rows leave every lamp dark.
    const TCase cases[] = {
        {{"in 0x00", "out 0x10", "cable off"}, {}},
        {{"out 0x00"}, {"Oc2Led"}},  // battery bit clear: LOW BAT
        {{"in 0x0F", "out 0x3B"},
         {"AllarmeLed", "ArmLed", "AtmLed", "InpResetLed", "ManomLed", "Oc1Led", "Oc3Led", "TamperLed"}},
        {{"in 0x04", "out 0x11", "cable on"}, {"AllarmeLed", "AtmLed", "ManomCavoLed"}},
        {{"in 0x00", "out 0x10", "cable off"}, {}},
    };
    for (const TCase& c : cases) {
      for (const char* command : c.Commands) ASSERT_TRUE(Sim().Command(command).Ok) << command;
      QStringList expected = c.Lit;
      expected.sort();
      // Lamps change only after the console's next poll, so the test waits up to 5 s for each row.
      EXPECT_TRUE(ProcessUntil([&] { return LitLamps() == expected; }, 5000))
          << c.Commands.front() << ": lit " << LitLamps().join(',').toStdString() << ", expected "
          << expected.join(',').toStdString();
    }

    // The count shown before the events are added. The seven added events must then show on top of
    // it.
    const int before = Form->Status->NumeroEventiLb->text().toInt();
    ASSERT_TRUE(Sim().Command("addevents 7").Ok);
    EXPECT_TRUE(ProcessUntil([&] { return Form->Status->NumeroEventiLb->text() == QString::number(before + 7); }, 5000))
        << Form->Status->NumeroEventiLb->text().toStdString();

    // The board's clock started at the PC's time and was read right after connecting.
    const auto nearNow = [&] {
      const QString shown = Form->Status->DataOraSt->text();
      // The previous minute (1/1440 of a day) is also accepted, in case the minute turned between
      // the board's reading and now.
      return shown == ClockToText(NowDateTime()) || shown == ClockToText(NowDateTime() - 1.0 / 1440);
    };
    EXPECT_TRUE(ProcessUntil(nearNow, 3000)) << Form->Status->DataOraSt->text().toStdString();

    // The charts are set to continuous first, so the test can see the clock sync switch them back
    // to Stop before the 'D' request goes out.
    Form->Charts->ContinuoRb->setChecked(true);
    const std::size_t beforeSync = Sim().LineCount();
    Form->Commands->SincroOraBtn->click();
    EXPECT_TRUE(Form->Charts->StopRb->isChecked());
    EXPECT_TRUE(ProcessUntil([&] { return SimSaw('D', beforeSync); }, 3000)) << "clock set request";

    // While the simulator is stopped, the board is silent. Within 15 s the link lamp must light
    // red, then go back to lime once the board resumes.
    ASSERT_TRUE(Sim().Command("stop").Ok);
    EXPECT_TRUE(ProcessUntil([&] { return Form->Status->LinkLed->Lit(); }, 15000)) << "link lamp red while the board is silent";
    EXPECT_EQ(Form->Status->LinkLed->CurrentColor(), QColor(255, 0, 0));
    ASSERT_TRUE(Sim().Command("resume").Ok);
    EXPECT_TRUE(ProcessUntil([&] { return !Form->Status->LinkLed->Lit(); }, 15000)) << "link lamp lime again";
    EXPECT_EQ(Form->Status->LinkLed->CurrentColor(), QColor(0, 255, 0));
  });
  EXPECT_TRUE(FormShown);
  EXPECT_EQ(Dialogs.Count(TScriptedDialogs::Kind::Question), 0);
  EXPECT_EQ(Dialogs.Count(TScriptedDialogs::Kind::Error), 0) << Dialogs.LastText(TScriptedDialogs::Kind::Error).toStdString();
}

TEST_F(ConsoleSimTest, AnotherBoardOnTheLinkClosesTheConsoleWithoutAQuestionWhenNothingIsUnstored) {
  bool closedByItself = false;
  RunConsoleWith(TcpParams(Sim().TcpPort()), [&] {
    // The simulator now reports another board's identity. With nothing unstored, the console must
    // close by itself within 8 s and ask nothing.
    ASSERT_TRUE(Sim().Command("identity 00112233445566").Ok);
    closedByItself = ProcessUntil([&] { return !Form->isVisible(); }, 8000);
  });
  EXPECT_TRUE(closedByItself);
  EXPECT_EQ(Dialogs.Count(TScriptedDialogs::Kind::Question), 0);
}

TEST_F(ConsoleSimTest, AnotherBoardOnTheLinkAsksExactlyOnceWhenAConfigurationIsUnstored) {
  TSlowQuestions slow;
  slow.AnswerQuestion(true);
  SetDialogs(&slow);
  bool closedByItself = false;
  RunConsoleWith(TcpParams(Sim().TcpPort()), [&] {
    // Enabling the store button marks the record as unstored, without any edit having to reach the
    // board.
    Form->Editor->StoreBtn->setEnabled(true);
    ASSERT_TRUE(Sim().Command("identity 00112233445566").Ok);
    closedByItself = ProcessUntil([&] { return !Form->isVisible(); }, 10000);
  });
  SetDialogs(&Dialogs);
  EXPECT_TRUE(closedByItself);
  EXPECT_EQ(slow.Count(TScriptedDialogs::Kind::Question), 1);
  // Status keeps arriving while the slow question is open. MostOpen of 1 shows that none of it
  // raised a second question.
  EXPECT_EQ(slow.MostOpen, 1);
  EXPECT_EQ(slow.LastText(TScriptedDialogs::Kind::Question),
            QStringLiteral("La configurazione deve essere salvata.\rSi vuole uscire comunque?"));
}

TEST_F(ConsoleSimTest, BoardPasswordIsAskedBeforeAnyConnectionAttempt) {
  // With no saved password, the console has to ask for one before connecting.
  StartupSettings().BoardPassword.clear();
  struct TCase {
    const char* Typed;
    bool Connects;
  };
  for (const TCase& c : {TCase{"wrong", false}, TCase{FactoryPassword, true}}) {
    FormShown = false;
    const int errorsBefore = Dialogs.Count(TScriptedDialogs::Kind::Error);
    bool prompted = false;
    bool quietWhilePrompting = false;
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
      // The timer acts only once the password dialog is the modal window.
      if (QApplication::activeModalWidget() != InputPasswordFrm) return;
      answer.stop();
      prompted = true;
      // At the moment of the prompt, there must be no controller yet and no request in the
      // simulator's log.
      quietWhilePrompting = Form->Controller == nullptr && Sim().CountLines([](const std::string& l) {
                              return l.rfind("REQ", 0) == 0;
                            }) == 0;
      InputPasswordFrm->Psw->setText(QString::fromLatin1(c.Typed));
      InputPasswordFrm->accept();
    });
    answer.start();
    RunConsoleWith(TcpParams(Sim().TcpPort()), [] {});
    EXPECT_TRUE(prompted) << c.Typed;
    EXPECT_TRUE(quietWhilePrompting) << c.Typed;
    // LinkPassword keeps whatever was typed, even a wrong password.
    EXPECT_EQ(Form->LinkPassword, c.Typed);
    EXPECT_EQ(FormShown, c.Connects) << c.Typed;
    const int newErrors = Dialogs.Count(TScriptedDialogs::Kind::Error) - errorsBefore;
    EXPECT_EQ(newErrors, c.Connects ? 0 : 1) << c.Typed;
    if (!c.Connects) {
      EXPECT_EQ(Dialogs.LastText(TScriptedDialogs::Kind::Error), QStringLiteral("Impossibile effettuare il collegamento"));
    }
    // Next round on a fresh board, so that "no request yet" means something.
    ASSERT_TRUE(StartSim());
  }
}

TEST_F(ConsoleSimTest, AWrongBoardPasswordEndsTheRunWithNothingOfTheLastBoardShown) {
  StartupSettings().BoardPassword = "wrong";
  // Stale values from an earlier board are planted before the run. A failed logon must clear all
  // of them, lamps, clock text and event count alike.
  Form->Status->LinkLed->SetLit(true);
  Form->Status->AllarmeLed->SetLit(true);
  Form->Status->DataOraSt->setText(QStringLiteral("01-01-2000 00:00"));
  Form->Status->NumeroEventiLb->setText(QStringLiteral("42"));
  RunConsoleWith(TcpParams(Sim().TcpPort()), [] {});
  EXPECT_FALSE(FormShown);
  EXPECT_EQ(Dialogs.LastText(TScriptedDialogs::Kind::Error), QStringLiteral("Impossibile effettuare il collegamento"));
  // After the failed run, Updating stays true.
  EXPECT_TRUE(Form->Updating);
  EXPECT_EQ(LitLamps(), QStringList());
  EXPECT_FALSE(Form->Status->LinkLed->Lit());
  EXPECT_TRUE(Form->Status->DataOraSt->text().isEmpty());
  EXPECT_TRUE(Form->Status->NumeroEventiLb->text().isEmpty());
}

TEST_F(ConsoleSimTest, ARefusedPortIsReportedWithinSecondsWithItsReason) {
  // The port is taken from the running simulator, which is then stopped, so a connection to it is
  // refused.
  const int deadPort = Sim().TcpPort();
  Sim().Stop();
  QElapsedTimer clock;
  clock.start();
  RunConsoleWith(TcpParams(deadPort), [] {}, 10000);
  // The refusal must be reported within 5 s, well inside the 10 s limit.
  EXPECT_LT(clock.elapsed(), 5000);
  EXPECT_FALSE(FormShown);
  ASSERT_EQ(Dialogs.Count(TScriptedDialogs::Kind::Error), 1);
  EXPECT_EQ(Dialogs.LastText(TScriptedDialogs::Kind::Error), QStringLiteral("Impossibile effettuare il collegamento"));
  EXPECT_TRUE(Dialogs.LastDetail(TScriptedDialogs::Kind::Error).contains(QStringLiteral("connessione rifiutata")))
      << Dialogs.LastDetail(TScriptedDialogs::Kind::Error).toStdString();
}

TEST_F(ConsoleSimTest, WaitingForABridgeShowsTheAttemptAndWhyTheLastOneFailed) {
  const int deadPort = Sim().TcpPort();
  Sim().Stop();
  TConnectionParams params = TcpParams(deadPort);
  // With a bridge, refused attempts are repeated rather than ending the run.
  params.SetTransportCode(TConnectionParams::BridgeTcp);  // a bridge may be restarting: it is waited for
  QString shown;
  QTimer watch;
  watch.setInterval(20);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    // The attempt text is copied while the info window shows it. On the third attempt the window
    // is rejected, which ends the wait.
    if (ReqSuInfoFrm->isVisible() && ReqSuInfoFrm->AttemptLb->isVisible()) shown = ReqSuInfoFrm->AttemptLb->text();
    if (shown.startsWith(QStringLiteral("tentativo 3:"))) ReqSuInfoFrm->reject();
  });
  watch.start();
  RunConsoleWith(params, [] {}, 15000);
  EXPECT_FALSE(FormShown);
  EXPECT_TRUE(shown.startsWith(QStringLiteral("tentativo 3: ")) && shown.contains(QStringLiteral("connessione rifiutata")))
      << shown.toStdString();
}

TEST_F(ConsoleSimTest, AnEditReachesTheBoardAndAStoreSurvivesARestartOfTheBoard) {
  QTemporaryDir flash;
  const std::string flashFile = flash.filePath(QStringLiteral("flash.bin")).toStdString();
  // The flash file keeps stored records across a restart of the simulator.
  ASSERT_TRUE(StartSim({"--config-file", flashFile}));
  RunConsoleWith(TcpParams(Sim().TcpPort()), [&] {
    const std::size_t from = Sim().LineCount();
    Form->Editor->TrkLine1A->SetPosition(201);
    Form->Editor->CanCallCb->click();
    // The 'R' request shows the edited record reached the board. It is not yet stored, so the
    // store button opens.
    ASSERT_TRUE(ProcessUntil([&] { return SimSaw('R', from); }, 5000)) << "the record is sent";
    EXPECT_TRUE(Form->Editor->StoreBtn->isEnabled());

    // The link reads the board's working record again when it comes back.
    Form->Controller->RestartLink();
    // The test first waits for polling to stop, so the check after it sees a link that really came
    // back and reread the board's record.
    ASSERT_TRUE(ProcessUntil([&] { return !Form->Controller->IsPolling(); }, 5000));
    ASSERT_TRUE(ProcessUntil([&] { return Form->Controller->IsPolling(); }, 20000));
    EXPECT_EQ(Form->Controller->GetConfig().LevelHf(), 201);
    EXPECT_TRUE(Form->Controller->GetConfig().Option(TDeviceConfig::CanCall));

    Form->Editor->StoreBtn->click();
    // The 'U' request is the store. Once it is sent, there is nothing left to store.
    EXPECT_TRUE(ProcessUntil([&] { return SimSaw('U', from); }, 3000));
    EXPECT_FALSE(Form->Editor->StoreBtn->isEnabled());
  });
  EXPECT_EQ(Dialogs.Count(TScriptedDialogs::Kind::Error), 0) << Dialogs.LastText(TScriptedDialogs::Kind::Error).toStdString();

  // A new simulator starts on the same flash file. The console must load the stored edit from it.
  ASSERT_TRUE(StartSim({"--config-file", flashFile}));
  FormShown = false;
  RunConsoleWith(TcpParams(Sim().TcpPort()), [&] {
    EXPECT_EQ(Form->Editor->TrkLine1A->Position(), 201);
    EXPECT_TRUE(Form->Editor->CanCallCb->isChecked());
  });
  EXPECT_TRUE(FormShown);
}

TEST_F(ConsoleSimTest, AnEditClosedWithinTheSendDelayStillReachesTheBoard) {
  Dialogs.AnswerQuestion(true);  // leave without storing
  std::size_t from = 0;
  RunConsoleWith(TcpParams(Sim().TcpPort()), [&] {
    from = Sim().LineCount();
    Form->Editor->CanCallCb->click();
    // The close comes straight after the click, before the send delay has passed. The edit must
    // still reach the board before the console ends.
    Form->close();
  });
  EXPECT_TRUE(SimSaw('R', from)) << "the edit was sent before the close";
  EXPECT_EQ(Dialogs.Count(TScriptedDialogs::Kind::Question), 1) << "and is unstored: the close asks";
}

TEST_F(ConsoleSimTest, AfterAPasswordChangeTheLinkRecoversAndOnlyTheNewPasswordLogsOn) {
  RunConsoleWith(TcpParams(Sim().TcpPort()), [&] {
    const std::size_t from = Sim().LineCount();
    // The dialog is answered with the current and the new password as soon as it shows.
    AnswerPasswordDialog(FactoryPassword, "nuova7");
    Form->Commands->ChangePswBtn->click();
    EXPECT_EQ(Form->LinkPassword, "nuova7");
    EXPECT_EQ(Form->Controller->GetConfig().Password(), "nuova7");
    // The new password is stored with a 'U' request, which leaves nothing to store.
    EXPECT_TRUE(ProcessUntil([&] { return SimSaw('U', from); }, 3000));
    EXPECT_FALSE(Form->Editor->StoreBtn->isEnabled());
    EXPECT_TRUE(ComesBackAfterADisconnect()) << "the library replays the new login";
  });
  EXPECT_EQ(Dialogs.Count(TScriptedDialogs::Kind::Error), 0) << Dialogs.LastText(TScriptedDialogs::Kind::Error).toStdString();

  // On fresh runs against the same simulator, the factory password must fail and the new one must
  // log on.
  for (const auto& [password, connects] : {std::pair{FactoryPassword, false}, std::pair{"nuova7", true}}) {
    StartupSettings().BoardPassword = password;
    FormShown = false;
    RunConsoleWith(TcpParams(Sim().TcpPort()), [] {});
    EXPECT_EQ(FormShown, connects) << password;
  }
}

TEST_F(ConsoleSimTest, DefaultIsNotStoredSoTheLinkStillLogsOnWithTheStoredPassword) {
  ASSERT_TRUE(StartSim({"--password", "sesamo1"}));
  StartupSettings().BoardPassword = "sesamo1";
  Dialogs.AnswerQuestion(true);  // leave without storing
  RunConsoleWith(TcpParams(Sim().TcpPort()), [&] {
    const std::size_t from = Sim().LineCount();
    // "Default" sends the factory record, password included, as the working copy, but does not
    // store it.
    Form->Editor->DefaultBtn->click();
    EXPECT_TRUE(ProcessUntil([&] { return SimSaw('R', from); }, 3000));
    EXPECT_EQ(Form->Controller->GetConfig().Password(), "480917");
    // The reconnect still succeeds, so the link logs on with the stored "sesamo1", not with the
    // working copy's password.
    EXPECT_TRUE(ComesBackAfterADisconnect());
    // The levels window is opened on the live controller. After the run it must have dropped that
    // controller and closed.
    Form->LivelliFrm->ShowLevels(Form->Controller.get());
  });
  EXPECT_TRUE(FormShown);
  EXPECT_EQ(ConnectionsEnded, 1);
  EXPECT_EQ(Form->LivelliFrm->Controller, nullptr) << "the levels window forgets the ended connection";
  EXPECT_FALSE(Form->LivelliFrm->isVisible());
  // The one question is the unstored-record question on closing, answered yes.
  EXPECT_EQ(Dialogs.Count(TScriptedDialogs::Kind::Question), 1);
}

// The console's own menu command against a board that restarts for 8 s
// after the update, on each line a board may hang on: the program waits it
// out in the firmware window, the console stays, shows the record the
// restarted board works on (an edit that was never stored is gone, as on the
// board) and has nothing to store.
class ConsoleFirmwareRestart : public ConsoleSimTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(ConsoleFirmwareRestart, FromTheMenuWaitsOutAnEightSecondRestartAndReloadsTheControls) {
  QTemporaryDir dir;
  const std::string firmware = dir.filePath(QStringLiteral("board.frw")).toStdString();
  // The firmware file is built from a 3000-byte image.
  std::ofstream(firmware, std::ios::binary) << FirmwareBytes(ImageBytes(3000));
  const std::string transport = GetParam();
  const std::string tty = dir.filePath(QStringLiteral("tty")).toStdString();
  std::vector<std::string> simArguments = {"--reboot-ms", "8000", "--next-firmware-version", "5.6.7.8"};
  // On the serial line, the simulator serves a pseudo-terminal at `tty`.
  if (transport == "serial") simArguments.insert(simArguments.end(), {"--pty", tty});
  // As a serial device server forwards the line: replies in pieces.
  if (transport == "bridge-udp") simArguments.insert(simArguments.end(), {"--udp", "0", "--split", "7"});
  ASSERT_TRUE(StartSim(simArguments));
  TConnectionParams params = TcpParams(Sim().TcpPort());
  // QR5_PORTMAP is restored when the test ends, whether it was set before or not.
  struct TPortMapKept {
    QByteArray Before = qgetenv("QR5_PORTMAP");
    ~TPortMapKept() { Before.isNull() ? qunsetenv("QR5_PORTMAP") : qputenv("QR5_PORTMAP", Before); }
  } portMapKept;
  if (transport == "serial") {
    const QString portMap = dir.filePath(QStringLiteral("serial-ports"));
    // The port map names COM57 as the pseudo-terminal, and SerialParams(57) selects it.
    std::ofstream(portMap.toStdString()) << "COM57=" << tty << "|Simulatore\n";
    qputenv("QR5_PORTMAP", portMap.toLocal8Bit());
    params = SerialParams(57);
  }
  if (transport == "bridge-udp") params = TcpParams(TConnectionParams::BridgeUdp, "127.0.0.1", Sim().UdpPort());
  WireTransferForms(Form->Services);
  // The window lives on the stack, and the global pointer to it is cleared after the run.
  TFirmwareUploadFrm window;
  FirmwareUploadFrm = &window;
  QString restartText;
  QTimer watch;
  watch.setInterval(50);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    // While the cancel button shows, the label holds the text of the restart wait. The last such
    // text is kept.
    if (window.isVisible() && window.CancelBtn->isVisible()) restartText = window.Label1->text();
  });
  RunConsoleWith(params, [&] {
    const int stored = Form->Editor->TrkLine1A->Position();
    // The new value is always different from the one shown: 201, or 202 if 201 was already there.
    Form->Editor->TrkLine1A->SetPosition(stored == 201 ? 202 : 201);
    EXPECT_TRUE(ProcessUntil([&] { return Form->Editor->StoreBtn->isEnabled(); }, 5000));
    Dialogs.AnswerQuestion(true);
    // The erase warning is answered yes, and the open dialog returns the firmware file.
    Dialogs.AnswerOpen(true, {QString::fromStdString(firmware)});
    watch.start();
    QElapsedTimer clock;
    clock.start();
    // The trigger returns only after the upload and the restart wait, so at least 8 s have passed.
    Form->Commands->Aggiornafirmware1->trigger();
    watch.stop();
    EXPECT_GE(clock.elapsed(), 8000) << "not done before the board was back";
    EXPECT_TRUE(Form->isVisible()) << "the console stays";
    EXPECT_TRUE(Form->Controller->IsPolling());
    EXPECT_EQ(Form->Controller->GetFirmwareVersion(), 0x05060708u);
    EXPECT_EQ(Form->Editor->TrkLine1A->Position(), stored) << "the restarted board's record";
    EXPECT_FALSE(Form->Editor->StoreBtn->isEnabled());
  }, 90000);
  FirmwareUploadFrm = nullptr;
  EXPECT_TRUE(FormShown);
  EXPECT_TRUE(restartText.startsWith(QStringLiteral("La scheda si sta riavviando"))) << restartText.toStdString();
  EXPECT_EQ(Dialogs.Count(TScriptedDialogs::Kind::Error), 0) << Dialogs.LastText(TScriptedDialogs::Kind::Error).toStdString()
                                                             << Dialogs.LastDetail(TScriptedDialogs::Kind::Error).toStdString();
  EXPECT_EQ(Dialogs.Count(TScriptedDialogs::Kind::Question), 1) << "the erase warning, nothing on closing";
}

INSTANTIATE_TEST_SUITE_P(EveryLine, ConsoleFirmwareRestart, ::testing::Values("tcp", "serial", "bridge-udp"),
                         [](const auto& info) { return info.param == "bridge-udp" ? std::string("BridgeUdp") : info.param; });

// A board that never answers again: the user is told that the firmware went
// out and the board did not answer within the wait, and the console closes.
TEST_F(ConsoleSimTest, AfterAFirmwareUpdateABoardThatNeverAnswersClosesTheConsoleWithWhatIsKnown) {
  QTemporaryDir dir;
  const std::string firmware = dir.filePath(QStringLiteral("board.frw")).toStdString();
  std::ofstream(firmware, std::ios::binary) << FirmwareBytes(ImageBytes(1000));
  // The board stays away for 600 s, far longer than the 4 s wait configured below.
  ASSERT_TRUE(StartSim({"--reboot-ms", "600000"}));
  WireTransferForms(Form->Services, {.DelayMs = RestartDelayMs, .WaitMs = 4000});
  bool stayed = true;
  RunConsoleWith(TcpParams(Sim().TcpPort()), [&] {
    Dialogs.AnswerQuestion(true);
    Dialogs.AnswerOpen(true, {QString::fromStdString(firmware)});
    Form->Commands->Aggiornafirmware1->trigger();
    // The console must already be closed when the trigger returns.
    stayed = Form->isVisible();
  }, 60000);
  EXPECT_FALSE(stayed);
  ASSERT_EQ(Dialogs.Count(TScriptedDialogs::Kind::Error), 1);
  EXPECT_EQ(Dialogs.LastText(TScriptedDialogs::Kind::Error), QStringLiteral("Impossibile effettuare il collegamento"));
  // The detail says the firmware went out and names the 4 s wait given in WaitMs.
  EXPECT_TRUE(Dialogs.LastDetail(TScriptedDialogs::Kind::Error)
                  .startsWith(QStringLiteral("Il firmware è stato inviato.\nLa scheda non ha risposto entro 4 s.")))
      << Dialogs.LastDetail(TScriptedDialogs::Kind::Error).toStdString();
}

}  // namespace

// The program's download while the board logs more events: they are read
// before the clear, nothing is erased unseen. A board that stops answering
// disables the download until the link polls again.
TEST_F(ConsoleSimTest, TheDownloadReadsEventsLoggedMeanwhileAndNeedsAPollingLink) {
  // The board starts with 1500 events and answers with a delay, so the download lasts long enough
  // to add events while it runs.
  ASSERT_TRUE(StartSim({"--events", "1500", "--delay", "3"}));
  QTemporaryDir dir;
  const QString file = dir.filePath("site.fgk");
  bool added = false;
  RunConsoleWith(TcpParams(Sim().TcpPort()), [&] {
    ASSERT_TRUE(ProcessUntil([&] { return Form->Commands->PrelevaEventiBtn->isEnabled(); }, 5000));
    Dialogs.AnswerInput(true, "nord");
    Dialogs.AnswerQuestion(true);
    const std::size_t from = Sim().LineCount();
    QTimer steer;
    steer.setInterval(5);
    QObject::connect(&steer, &QTimer::timeout, [&] {
      // Once at least ten 'E' requests have been seen, three events are added, and only once
      // thanks to `added`. The download must then report 1503 events.
      if (!added && SimSawAtLeast('E', from, 10)) added = Sim().Command("addevents 3").Ok;
    });
    steer.start();
    TUpLoadEventFrm download(Form.get());
    download.DownloadEvents(file, *Form->Controller);
    steer.stop();
    const QStringList shown = Dialogs.LastText(TScriptedDialogs::Kind::Information).split('\n');
    EXPECT_EQ(shown.value(0), "Eventi scaricati con successo") << shown.join('|').toStdString();
    EXPECT_EQ(shown.value(1), "Eventi: 1503");
    // The simulator's status shows zero events, so the clear after the download took every event,
    // the three late ones included.
    EXPECT_NE(Sim().Command("status").Output.find(" events=0 "), std::string::npos);

    // While the board is silent, both event buttons are disabled. Downloading is enabled again
    // once polling resumes.
    ASSERT_TRUE(Sim().Command("stop").Ok);
    EXPECT_TRUE(ProcessUntil([&] { return !Form->Commands->PrelevaEventiBtn->isEnabled(); }, 15000));
    EXPECT_FALSE(Form->Commands->CancellaEventiBtn->isEnabled());
    ASSERT_TRUE(Sim().Command("resume").Ok);
    EXPECT_TRUE(ProcessUntil([&] { return Form->Commands->PrelevaEventiBtn->isEnabled(); }, 15000));
  });
  EXPECT_TRUE(FormShown);
  EXPECT_TRUE(added) << "the events were added while blocks were read";
}
