// The console form on its own: its controls as the technician sees them, the
// record-to-controls mapping, the status tick, the close question and the
// commands that need no board.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QValueAxis>
#include <QWindow>

#include "widgets/Controls.h"
#include "widgets/Led.h"
#include "ConsoleTestSupport.h"
#include "console/ConsoleCommands.h"
#include "console/FullScreenWin.h"
#include "console/LivelliWin.h"
#include "widgets/LineChart.h"

using consoletest::ProcessFor;
using consoletest::ProcessUntil;

namespace {

// Each test gets a fresh form from the fixture, which also restores the dialogs and start-up
// settings when the test ends.
class MainFormTest : public ::testing::Test, public consoletest::TConsoleFixture {
protected:
  template <typename T>
  T* Find(const char* name) {
    // The form's own controls first: the levels window has sliders of the same names.
    T* found = Form->Content->findChild<T*>(QString::fromLatin1(name));
    if (!found) found = Form->findChild<T*>(QString::fromLatin1(name));
    // A missing control records a failure and returns null, so callers test the result before use.
    EXPECT_NE(found, nullptr) << name;
    return found;
  }

  // Menu texts in order, "-" for a separator, submenus as "title>".
  static QStringList MenuTexts(QMenu* menu) {
    QStringList texts;
    // A separator becomes "-" and an action with a submenu becomes its text plus ">", so the
    // nesting shows in one flat list.
    for (QAction* action : menu->actions())
      texts << (action->isSeparator() ? QStringLiteral("-")
                                      : action->menu() ? action->text() + QLatin1Char('>') : action->text());
    return texts;
  }
};

TEST_F(MainFormTest, ClientAreaStartsAt648By581AndTheChartsTakeTheRoomItGrows) {
  // 648 by 581 is both the starting size and, once the form is shown, the minimum.
  EXPECT_EQ(Form->size(), QSize(648, 581));
  EXPECT_EQ(Form->windowTitle(), QStringLiteral("QR5-Corvex Service"));
  Form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
  EXPECT_EQ(Form->minimumSize(), QSize(648, 581));
  const QSize chart = Form->Charts->LineAChart->size();
  // Growing by 112 by 119 pixels must give each chart more than 40 extra pixels in both
  // directions, with both charts the same height within one pixel.
  Form->resize(760, 700);
  QApplication::processEvents();
  EXPECT_GT(Form->Charts->LineAChart->height(), chart.height() + 40);
  EXPECT_GT(Form->Charts->LineAChart->width(), chart.width() + 40);
  EXPECT_NEAR(Form->Charts->LineBChart->height(), Form->Charts->LineAChart->height(), 1);
}

// At twice the scale a 1280x1024 screen has 640x512 to offer, less the frame;
// a smaller one still shows every part.
TEST_F(MainFormTest, OnAScreenTooSmallTheConsoleFitsAndScrollsToEveryPart) {
  Form->show();
  const QRect available(0, 0, 520, 380);
  // A 520 by 380 work area is passed in rather than read from the screen.
  Form->FitToScreen(available);
  QApplication::processEvents();
  EXPECT_LE(Form->width(), available.width());
  EXPECT_LE(Form->height(), available.height());
  // frameGeometry includes the window frame, so the frame must fit too.
  EXPECT_TRUE(available.contains(Form->frameGeometry())) << "nothing outside the work area";
  // Whatever does not fit can be scrolled to.
  const QSize view = Form->ContentScroll->viewport()->size();
  const QSize content = Form->Content->size();
  // The content is not squeezed below its minimum size hint; whatever does not fit scrolls
  // instead.
  EXPECT_GE(content.height(), Form->Content->minimumSizeHint().height());
  if (content.height() > view.height()) {
    EXPECT_GT(Form->ContentScroll->verticalScrollBar()->maximum(), 0);
  }
  if (content.width() > view.width()) {
    EXPECT_GT(Form->ContentScroll->horizontalScrollBar()->maximum(), 0);
  }
  EXPECT_GT(content.height(), view.height()) << "this screen is too small for the whole console";
}

TEST_F(MainFormTest, ButtonsGroupsAndLampsCarryTheirCaptions) {
  const std::pair<const char*, const char*> captions[] = {
      {"AboutBtn", "Abou&t"}, {"ChangePswBtn", "Cambia Password"}, {"LoadBtn", "Carica Configurazione"},
      {"SaveBtn", "Salva Configurazione"}, {"StoreBtn", "&Memorizza Config."}, {"CloseBtn", "&Chiudi"},
      {"PrelevaEventiBtn", "&Preleva Eventi"}, {"SincroOraBtn", "Sincronizza &ora"},
      {"CancellaEventiBtn", "Ca&ncella Eventi"}, {"VisualizzaEventiBtn", "Visuali&zza Eventi"},
      {"MandaEventiBtn", "&Invia e-mail a NEVO"}, {"DefaultBtn", "Default"}, {"StopRb", "Stop"},
      {"AutomaticoRb", "Automatico"}, {"ContinuoRb", "Continuo"}, {"AtmRainCb", "ATM per Pioggia"},
      {"AtmWindCb", "ATM per Vento"}, {"CanCallCb", "Può chiamare"}, {"CanAnswerCb", "Può rispondere"},
      {"BuzzerOnPrealCb", "Preallarme"}, {"BuzzerOnAlarmCb", "Allarme"}, {"PreallNevoNetCb", "Invia preallarmi"},
      {"SimArmCB", "Simulazione di ARM"}, {"EnableArmTimerCb", "Abilita"}};
  // & marks the mnemonic letter and is compared as part of the text; the group titles below are
  // compared with their surrounding spaces.
  for (const auto& [name, caption] : captions)
    if (auto* button = Find<QAbstractButton>(name)) {
      EXPECT_EQ(button->text(), QString::fromUtf8(caption)) << name;
    }

  const std::pair<const char*, const char*> groups[] = {
      {"ScopeModeRG", "&Monitor"}, {"LivelliGr", "LIVELLI"}, {"IngressiGr", " Ingressi "}, {"UsciteGr", " Uscite "},
      {"LivSicL1RG", " Sicurezza "}, {"ModemGr", " Il Modem "}, {"BuzzerGr", " Abilita buzzer "},
      {"NevoNetGr", " Nevo-Net "}, {"TimerDiArmGr", "Timer di ARM"}};
  for (const auto& [name, title] : groups)
    if (auto* group = Find<QGroupBox>(name)) {
      EXPECT_EQ(group->title(), QString::fromUtf8(title)) << name;
    }

  QStringList tabs;
  for (int i = 0; i < Form->PageControl->count(); ++i) tabs << Form->PageControl->tabText(i);
  EXPECT_EQ(tabs, (QStringList{"&Storico", "&Controllo", "&Varie", "A&RM"}));
}

TEST_F(MainFormTest, CommandButtonsStandTopToBottomAndStoreStartsDisabled) {
  const char* order[] = {"AboutBtn", "ChangePswBtn", "LoadBtn", "SaveBtn", "StoreBtn", "CloseBtn"};
  // Each button must sit lower than the one before it, compared by y.
  for (std::size_t i = 1; i < std::size(order); ++i)
    EXPECT_LT(Find<QWidget>(order[i - 1])->y(), Find<QWidget>(order[i])->y()) << order[i];
  EXPECT_FALSE(Form->Editor->StoreBtn->isEnabled());
  EXPECT_FALSE(Form->Editor->MemorizzaConfigurazioneMi->isEnabled());
}

TEST_F(MainFormTest, MainMenuIsAsListed) {
  QStringList titles;
  for (QAction* top : Form->MainMenu->actions()) titles << top->text();
  EXPECT_EQ(titles, (QStringList{"&File", "&Visualizza", "&Azioni", "&About"}));

  const QList<QAction*> tops = Form->MainMenu->actions();
  ASSERT_EQ(tops.size(), 4);
  EXPECT_EQ(MenuTexts(tops[0]->menu()),
            (QStringList{"&Carica Configurazione", "&Salva Configurazione", "-", "Invia e-mail in NEVO", "-",
                         "Aggiorna sw &applicativo", "Aggiorna &firmware", "-", "&Exit"}));
  EXPECT_EQ(MenuTexts(tops[1]->menu()),
            (QStringList{"&Schermo Intero", "-", "&Eventi", "-", "&Monitor>", "&Oscilloscopio"}));
  EXPECT_EQ(MenuTexts(tops[2]->menu()),
            (QStringList{"&Cambia Password", "&Memorizza Configurazione", "-", "&Preleva eventi", "Cancella &Eventi",
                         "-", "Sincronizza &Ora"}));
  // About is a top-level action with no menu, and it is the same object as the command About1.
  EXPECT_EQ(tops[3]->menu(), nullptr);
  EXPECT_EQ(tops[3], Form->Commands->About1);

  EXPECT_EQ(MenuTexts(tops[1]->menu()->findChild<QMenu*>(QStringLiteral("Monitor1"))),
            (QStringList{"&Stop", "&Automatico", "&Continuo"}));
  EXPECT_TRUE(Form->Charts->StopMi->isChecked());
  EXPECT_FALSE(Form->Charts->AutomaticoMi->isChecked());
}

TEST_F(MainFormTest, HintsAreShownAsTooltipAndStatusTip) {
  const std::pair<const char*, const char*> hints[] = {
      {"StoreBtn", "Memorizza la configurazione nella flash"},
      {"DefaultBtn", "Ripristina le impostazioni di fabbrica per il sensore LZ-01"},
      {"PrelevaEventiBtn", "Preleva gli eventi dallo storico"},
      {"CancellaEventiBtn", "Cancella TUTTI gli eventi dallo storico"},
      {"VisualizzaEventiBtn", "Visualizza degli eventi precedentemente scaricati"},
      {"MandaEventiBtn", "Invia e-mail alla NEVO Dedevure"},
      {"FullScreenBtn", "Grafico a pieno schermo"},
      {"TrkLine1B", "Livello di sensibilità della linea LF"},
      {"LivSicL1RG", "Imposta il livello di sicurezza"},
      {"RtermSe", "Resistenza di terminazione linea"},
      {"NumRingsSe", "Numero di squilli per una risposta della scheda"}};
  for (const auto& [name, hint] : hints)
    if (auto* widget = Find<QWidget>(name)) {
      EXPECT_EQ(widget->toolTip(), QString::fromUtf8(hint)) << name;
      EXPECT_EQ(widget->statusTip(), QString::fromUtf8(hint)) << name;
    }
}

TEST_F(MainFormTest, NoTickBeforeTheFirstResponseThenTheLinkLampFollowsTheLink) {
  // The idle controller never answers, so the test drives responses by calling OnControllerRx
  // itself.
  GiveIdleController();
  // The link is put in Recovery before any response, so only the first response decides when the
  // lamp may light.
  Form->Controller->SetLinkState(TQr5Controller::StateRecovery);
  Form->show();
  ProcessFor(400);
  // Before any response no tick runs: after 400 ms the timer is still off and the tick counter
  // still 0.
  EXPECT_FALSE(Form->Timer->isActive());
  EXPECT_FALSE(Form->Status->LinkLed->Lit()) << "lime until a response arrives, even with the link down";
  EXPECT_EQ(Form->RefreshTicks, 0);

  // The first response starts the tick timer. From then on Recovery lights the lamp red, and
  // IoPoll below turns it off, with its colour reported as green.
  Form->OnControllerRx(Form->Controller.get());
  EXPECT_TRUE(Form->Timer->isActive());
  ASSERT_TRUE(ProcessUntil([&] { return Form->Status->LinkLed->Lit(); }, 2000));
  EXPECT_EQ(Form->Status->LinkLed->CurrentColor(), QColor(255, 0, 0));

  Form->Controller->SetLinkState(TQr5Controller::StateIoPoll);
  ASSERT_TRUE(ProcessUntil([&] { return !Form->Status->LinkLed->Lit(); }, 2000));
  EXPECT_EQ(Form->Status->LinkLed->CurrentColor(), QColor(0, 255, 0));
}

TEST_F(MainFormTest, ResponsesFasterThanTheTickDoNotHoldItBack) {
  GiveIdleController();
  Form->show();
  QTimer burst;
  burst.setInterval(20);
  // Responses every 20 ms, faster than the tick, must not keep restarting it: at least three ticks
  // must still arrive within 3 s.
  QObject::connect(&burst, &QTimer::timeout, [&] { Form->OnControllerRx(Form->Controller.get()); });
  burst.start();
  EXPECT_TRUE(ProcessUntil([&] { return Form->RefreshTicks >= 3; }, 3000));
}

TEST_F(MainFormTest, ControlsAreReloadedOnceAtTheTwentyFirstTick) {
  GiveIdleController();
  Form->LoadControls();
  Form->show();
  Form->OnControllerRx(Form->Controller.get());
  // Between ticks 5 and 19, a record changed now must not reach the HF slider before tick 21.
  ASSERT_TRUE(ProcessUntil([&] { return Form->RefreshTicks >= 5; }, 3000));
  ASSERT_LT(Form->RefreshTicks, 20);
  Form->Controller->UpdateConfig([](TDeviceConfig& c) { c.SetLevelHf(123); });
  EXPECT_EQ(Form->Editor->TrkLine1A->Position(), 0) << "not before the 21st tick";

  // At tick 21 the controls are reloaded from the record, so the slider shows 123.
  ASSERT_TRUE(ProcessUntil([&] { return Form->RefreshTicks == 21; }, 4000));
  EXPECT_EQ(Form->Editor->TrkLine1A->Position(), 123);
  Form->Controller->UpdateConfig([](TDeviceConfig& c) { c.SetLevelHf(45); });
  ProcessFor(600);
  // The counter stops at 21 although the timer keeps running, so the later value 45 never reaches
  // the slider.
  EXPECT_EQ(Form->RefreshTicks, 21);
  EXPECT_TRUE(Form->Timer->isActive());
  EXPECT_EQ(Form->Editor->TrkLine1A->Position(), 123) << "never again by the timer";
}

TEST_F(MainFormTest, CloseAsksOnlyWhileAConfigurationIsUnstored) {
  GiveIdleController();
  Form->show();
  ASSERT_TRUE(Form->Controller->HasOnRx());
  // An enabled Store button is what marks the configuration as unstored.
  Form->Editor->StoreBtn->setEnabled(true);

  // Answering No keeps both the form and its response handler.
  Dialogs.AnswerQuestion(false);
  Form->close();
  EXPECT_TRUE(Form->isVisible()) << "No keeps the form open";
  EXPECT_TRUE(Form->Controller->HasOnRx());
  ASSERT_EQ(Dialogs.Count(TScriptedDialogs::Kind::Question), 1);
  EXPECT_EQ(Dialogs.LastText(TScriptedDialogs::Kind::Question),
            QStringLiteral("La configurazione deve essere salvata.\rSi vuole uscire comunque?"));

  // Answering Yes closes the form, removes the response handler and leaves Updating set.
  Dialogs.AnswerQuestion(true);
  Form->Commands->CloseBtn->click();
  EXPECT_FALSE(Form->isVisible());
  EXPECT_FALSE(Form->Controller->HasOnRx());
  EXPECT_TRUE(Form->Updating);
  EXPECT_EQ(Dialogs.Count(TScriptedDialogs::Kind::Question), 2);

  // With Store disabled nothing is unstored, so Exit closes without a question and the count stays
  // at two.
  Form->Editor->StoreBtn->setEnabled(false);
  Form->show();
  Form->Commands->Exit1->trigger();
  EXPECT_FALSE(Form->isVisible());
  EXPECT_EQ(Dialogs.Count(TScriptedDialogs::Kind::Question), 2) << "nothing to ask";
}

TEST_F(MainFormTest, AnEditStillWaitingToBeSentIsNotDroppedByAClose) {
  GiveIdleController();
  Form->show();
  // Round one edits through a check box, round two through a slider held down as if still dragged.
  // In both rounds the change is still pending, so Store has not been enabled yet.
  for (const bool throughSlider : {false, true}) {
    SCOPED_TRACE(throughSlider);
    if (throughSlider) {
      Form->Editor->TrkLine1B->Slider()->setSliderDown(true);  // a drag not yet settled
      Form->Editor->TrkLine1B->SetPosition(12);
    } else {
      Form->Editor->AtmRainCb->click();
    }
    ASSERT_FALSE(Form->Editor->StoreBtn->isEnabled());
    const int asked = Dialogs.Count(TScriptedDialogs::Kind::Question);
    Dialogs.AnswerQuestion(false);
    // Closing sends the pending change first; once sent, the change is unstored, which makes the
    // close ask.
    Form->close();
    EXPECT_TRUE(Form->isVisible());
    EXPECT_EQ(Dialogs.Count(TScriptedDialogs::Kind::Question), asked + 1) << "the change went out unstored: ask";
    EXPECT_FALSE(Form->Editor->HasPendingChange());
    EXPECT_TRUE(Form->Editor->StoreBtn->isEnabled());
    // Store is disabled again so that the next round starts with nothing unstored.
    Form->Editor->SetStoreEnabled(false);
  }
  // Both edits reached the record: the rain option and LF 12.
  EXPECT_TRUE(Form->Controller->GetConfig().Option2(TDeviceConfig::AtmRain));
  EXPECT_EQ(Form->Controller->GetConfig().LevelLf(), 12);
  // The slider is released and the timers stopped so that nothing fires while the fixture tears
  // down.
  Form->Editor->TrkLine1B->Slider()->setSliderDown(false);
  Form->Editor->StopTimers();
}

TEST_F(MainFormTest, TheLevelsWindowAndTheSlidersShowAndEditOneRecord) {
  GiveIdleController();
  TDeviceConfig config;
  SetConfigDefaults(config);
  Form->Controller->SetConfig(config);
  Form->LoadControls();
  Form->show();
  Form->LivelliFrm->ShowLevels(Form->Controller.get());

  // The levels bar is inverted: 255 - 180 = 75 on the bar writes HF 180 at once.
  Form->LivelliFrm->TrkLine1A->setValue(255 - 180);
  EXPECT_EQ(Form->Controller->GetConfig().LevelHf(), 180);
  EXPECT_EQ(Form->Editor->TrkLine1A->Position(), 180) << "the slider follows at once";
  EXPECT_TRUE(Form->Editor->UpDateTimer->isActive()) << "the change is sent later";

  Form->Editor->CanCallCb->click();  // any other edit on the main form
  EXPECT_EQ(Form->Controller->GetConfig().LevelHf(), 180) << "the main form does not send a stale level";

  // The main form's LF slider at 40 moves the levels bar to 255 - 40 = 215 and its label to 40.
  Form->Editor->TrkLine1B->SetPosition(40);
  EXPECT_EQ(Form->Controller->GetConfig().LevelLf(), 40);
  EXPECT_EQ(Form->LivelliFrm->TrkLine1B->value(), 255 - 40) << "the levels window follows at once";
  EXPECT_EQ(Form->LivelliFrm->Line1BLivST->text(), QStringLiteral("40"));

  // Bar value 165 writes LF 90 and leaves HF at 180.
  Form->LivelliFrm->TrkLine1B->setValue(255 - 90);
  EXPECT_EQ(Form->Controller->GetConfig().LevelHf(), 180) << "one bar writes one level";
  EXPECT_EQ(Form->Controller->GetConfig().LevelLf(), 90);
  // The window is hidden, Store reset and timers stopped before teardown.
  Form->LivelliFrm->hide();
  Form->Editor->SetStoreEnabled(false);
  Form->Editor->StopTimers();
}

TEST_F(MainFormTest, EscapeDoesNotDropTheConnection) {
  GiveIdleController();
  Form->show();
  QTest::keyClick(Form.get(), Qt::Key_Escape);
  EXPECT_TRUE(Form->isVisible());
}

TEST_F(MainFormTest, PictureOpensTheDebugConsoleOnlyForTheServiceAccount) {
  GiveIdleController();
  Form->show();
  // Of the three user levels, only 99 makes the double click on the picture stop the monitor;
  // levels 1 and 3 leave Continuo running.
  for (const auto& [level, stops] : {std::pair{1, false}, std::pair{3, false}, std::pair{99, true}}) {
    StartupSettings().UserLevel = level;
    Form->Charts->ContinuoRb->setChecked(true);
    QTest::mouseDClick(Form->Image1, Qt::LeftButton);
    EXPECT_EQ(Form->Charts->StopRb->isChecked(), stops) << "level " << level;
  }
}

TEST_F(MainFormTest, AboutReportsACommunicationErrorWhenTheVersionsCannotBeRead) {
  GiveIdleController();
  Form->show();
  Form->Charts->AutomaticoRb->setChecked(true);
  // The idle controller sends no versions back, so About reports a communication error; the
  // monitor ends in Stop and the form stays open.
  Form->Commands->About1->trigger();
  EXPECT_TRUE(Form->Charts->StopRb->isChecked());
  EXPECT_TRUE(Form->Charts->StopMi->isChecked());
  ASSERT_EQ(Dialogs.Count(TScriptedDialogs::Kind::Error), 1);
  EXPECT_EQ(Dialogs.LastText(TScriptedDialogs::Kind::Error),
            QString::fromUtf8("Si è verificato un errore di comunicazione."));
  EXPECT_TRUE(Form->isVisible());
}

TEST_F(MainFormTest, CaptionNamesTheBoardAndSurvivesAChangeOfLanguage) {
  GiveIdleController();
  // Seven bytes, which the caption shows last to first in hexadecimal, 77665544332211, grouped in
  // threes from the right and followed by a space.
  Form->Identity = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
  Form->LoadControls();
  EXPECT_EQ(Form->windowTitle(), QStringLiteral("Qr5-Corvex Service 77.665.544.332.211 "));
  // RetranslateUi must keep the board in the caption and give the other texts back as before.
  Form->RetranslateUi();
  EXPECT_EQ(Form->windowTitle(), QStringLiteral("Qr5-Corvex Service 77.665.544.332.211 "));
  EXPECT_EQ(Form->Editor->StoreBtn->text(), QStringLiteral("&Memorizza Config."));
  EXPECT_EQ(Form->Editor->LivSicL1RG->Item(3)->text(), QStringLiteral("Livello 4"));
  EXPECT_EQ(Form->PageControl->tabText(3), QStringLiteral("A&RM"));
}

// Each command does its own part on the console, then hands over to the form
// of its folder with the connection.
TEST_F(MainFormTest, CommandsStopTheMonitorAskWhatTheyNeedAndHandOver) {
  GiveIdleController();
  Form->show();
  QStringList calls;
  TQr5Controller* given = nullptr;
  auto& s = Form->Services;
  // Each service records its call, and each one handed the controller stores it in given.
  s.DownloadEvents = [&](const QString& f, TQr5Controller* c) { calls << "download " + f; given = c; };
  s.ShowEventFile = [&](const QString& f) { calls << "show " + f; };
  s.SendEventMail = [&](QWidget* w) { calls << QStringLiteral("mail %1").arg(w == Form.get()); };
  // This stub calls stop itself, so for the application update the monitor stops through the
  // callback it was given.
  s.UpdateApplication = [&](QWidget* owner, TQr5Controller* c, const TConsoleServices::TStopMonitor& stop) {
    calls << QStringLiteral("application %1").arg(owner == Form.get());
    given = c;
    stop();
  };
  s.Oscilloscope = [&](TQr5Controller* c) { calls << "scope"; given = c; };
  struct TCase {
    QAction* Command;
    std::function<void()> Answer;
    QString Call;
    bool Stops;
  };
  auto* c = Form->Commands;
  // A cancelled save dialog calls nothing yet still stops the monitor. With two files chosen for
  // display, only the first is shown. Showing events and sending mail leave Continuo running.
  const TCase cases[] = {
      {c->ScaricaEventi1, [&] { Dialogs.AnswerSave(true, "/tmp/a.fgk"); }, "download /tmp/a.fgk", true},
      {c->ScaricaEventi1, [&] { Dialogs.AnswerSave(false, {}); }, {}, true},
      {c->Eventi1, [&] { Dialogs.AnswerOpen(true, {"/tmp/b.fgk", "/tmp/c.fgk"}); }, "show /tmp/b.fgk", false},
      {c->InviaemailinNEVO1, [] {}, "mail 1", false},
      {c->Aggiornaswapplicativo1, [] {}, "application 1", true},
      {c->Oscilloscopio1, [] {}, "scope", true},
  };
  for (const TCase& t : cases) {
    calls.clear();
    given = nullptr;
    // Every case starts from Continuo, so Stop shows whether the command stopped the monitor.
    Form->Charts->ContinuoRb->setChecked(true);
    // The scripted answer is set before the command opens its dialog.
    t.Answer();
    t.Command->trigger();
    EXPECT_EQ(calls, t.Call.isEmpty() ? QStringList() : QStringList{t.Call}) << t.Command->objectName().toStdString();
    EXPECT_EQ(Form->Charts->StopRb->isChecked(), t.Stops) << t.Command->objectName().toStdString();
    // given stays null for commands that are not handed the controller.
    if (given) {
      EXPECT_EQ(given, Form->Controller.get());
    }
  }
}

// The firmware update hands over to the transfer form. Once the restarted
// board answers, the console shows the record the link read again and has
// nothing unstored; without the link it closes; when nothing was sent,
// nothing changes.
TEST_F(MainFormTest, AfterAFirmwareRestartTheControlsShowTheFreshRecordAndWithoutTheLinkTheConsoleCloses) {
  GiveIdleController();
  // NothingSent keeps 100 on the slider and Store enabled. LinkBack shows the 201 read again and
  // leaves nothing unstored. LinkLost closes the form, also with nothing unstored.
  const struct {
    TFirmwareUpdateEnd End;
    int Shown;  // the HF slider afterwards
    bool Unstored, Open;
  } cases[] = {
      {TFirmwareUpdateEnd::NothingSent, 100, true, true},
      {TFirmwareUpdateEnd::LinkBack, 201, false, true},
      {TFirmwareUpdateEnd::LinkLost, 100, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.End));
    // One form runs all three cases, so each case starts by showing it, loading HF 100 and
    // enabling Store.
    Form->show();
    Form->Controller->UpdateConfig([](TDeviceConfig& config) { config.SetLevelHf(100); });
    Form->LoadControls();
    Form->Editor->SetStoreEnabled(true);
    Form->Charts->ContinuoRb->setChecked(true);
    Form->Services.UpdateFirmware = [&](QWidget*, TQr5Controller* controller,
                                        const TConsoleServices::TStopMonitor& stop) {
      stop();
      // The restarted board's stored record, read into the working copy.
      if (c.End != TFirmwareUpdateEnd::NothingSent)
        controller->UpdateConfig([](TDeviceConfig& config) { config.SetLevelHf(201); });
      return c.End;
    };
    Form->Commands->Aggiornafirmware1->trigger();
    EXPECT_TRUE(Form->Charts->StopRb->isChecked());
    if (c.Open) {
      EXPECT_EQ(Form->Editor->TrkLine1A->Position(), c.Shown);
    }
    EXPECT_EQ(Form->Editor->StoreBtn->isEnabled(), c.Unstored);
    EXPECT_EQ(Form->isVisible(), c.Open);
    // Even the LinkLost close, with Store enabled before the update, asks nothing.
    EXPECT_EQ(Dialogs.Count(TScriptedDialogs::Kind::Question), 0) << "nothing to store is asked about";
  }
}

TEST_F(MainFormTest, ClearingTheLogAsksFirstAndDropsAPendingSend) {
  GiveIdleController();
  Form->show();
  // Starting the update timer stands for a send still waiting to go out.
  Form->Editor->UpDateTimer->start();
  Dialogs.AnswerQuestion(false);
  Form->Commands->CancellaEventiBtn->click();
  EXPECT_TRUE(Form->Editor->UpDateTimer->isActive()) << "No changes nothing";
  Dialogs.AnswerQuestion(true);
  Form->Commands->CancellaEventiBtn->click();
  // Answering Yes cancels the pending send.
  EXPECT_FALSE(Form->Editor->UpDateTimer->isActive());
  EXPECT_EQ(Dialogs.LastText(TScriptedDialogs::Kind::Question),
            QStringLiteral("Stanno per essere cancellati TUTTI gli eventi"));
}

TEST_F(MainFormTest, FullScreenContinuesInTheMainModeAndLeavesTheMainFormInStop) {
  GiveIdleController();
  Form->show();
  Form->Charts->ContinuoRb->setChecked(true);
  // One sample goes on the main charts and must still be there after the full screen closes.
  Form->Charts->ProcessSample({40, 40});
  int modeThere = -1;
  int pointsThere = -1;
  QTimer inside;
  inside.setInterval(10);
  // The full-screen form runs modally from the button click. This timer checks every 10 ms until
  // that form is the active modal widget, then acts inside it.
  QObject::connect(&inside, &QTimer::timeout, [&] {
    if (QApplication::activeModalWidget() != Form->FullScreenFrm) return;
    inside.stop();
    modeThere = Form->FullScreenFrm->Mode();
    pointsThere = Form->FullScreenFrm->LineAChart->Count();
    // While it shows, the responses feed the full-screen charts only.
    Form->OnControllerRx(Form->Controller.get());
    Form->OnControllerRx(Form->Controller.get());
    // The counts before and after two responses are packed as before * 100 + after: opening empty
    // and then two samples give 0 * 100 + 2 = 2.
    pointsThere = pointsThere * 100 + Form->FullScreenFrm->LineAChart->Count();
    Form->FullScreenFrm->Exit1->trigger();
  });
  inside.start();
  QTimer::singleShot(10000, Form->FullScreenFrm, &QDialog::reject);  // a broken test fails, never hangs
  Form->Charts->FullScreenBtn->click();
  EXPECT_EQ(modeThere, MonitorContinuo);
  EXPECT_EQ(pointsThere, 2) << "empty on opening, then two samples";
  // Leaving the full screen ends with both forms in Stop and the full-screen form detached from
  // the controller.
  EXPECT_TRUE(Form->Charts->StopRb->isChecked());
  EXPECT_EQ(Form->FullScreenFrm->Mode(), MonitorStop);
  EXPECT_EQ(Form->FullScreenFrm->Controller, nullptr);
  EXPECT_EQ(Form->Charts->LineAChart->Count(), 1) << "the main form's trace is kept";
}

TEST_F(MainFormTest, TheLevelsWindowOpensOverTheFullScreenAndStaysOverTheMainForm) {
  GiveIdleController();
  Form->show();
  bool overFullScreen = false, visibleThere = false;
  QTimer inside;
  inside.setInterval(10);
  QObject::connect(&inside, &QTimer::timeout, [&] {
    if (QApplication::activeModalWidget() != Form->FullScreenFrm) return;
    inside.stop();
    // Opened from inside the full screen, the levels window must be transient for it.
    Form->FullScreenFrm->Livelli1->trigger();
    visibleThere = Form->LivelliFrm->isVisible();
    overFullScreen = Form->LivelliFrm->windowHandle() &&
                     Form->LivelliFrm->windowHandle()->transientParent() == Form->FullScreenFrm->windowHandle();
    Form->FullScreenFrm->Exit1->trigger();
  });
  inside.start();
  QTimer::singleShot(10000, Form->FullScreenFrm, &QDialog::reject);  // a broken test fails, never hangs
  Form->Charts->FullScreenBtn->click();
  EXPECT_TRUE(visibleThere);
  EXPECT_TRUE(overFullScreen) << "the window system keeps it above the full screen";
  // After the full screen closes, the levels window stays open, now transient for the main form,
  // and keeps the controller.
  EXPECT_TRUE(Form->LivelliFrm->isVisible()) << "it stays open after the full screen";
  ASSERT_NE(Form->LivelliFrm->windowHandle(), nullptr);
  EXPECT_EQ(Form->LivelliFrm->windowHandle()->transientParent(), Form->windowHandle());
  EXPECT_EQ(Form->LivelliFrm->Controller, Form->Controller.get());
  Form->LivelliFrm->close();
}

TEST_F(MainFormTest, TheFullScreenGivesBothChartsEqualHalvesAndSaysHowToLeave) {
  // No controller is given here; only the layout is checked.
  Form->FullScreenFrm->resize(1000, 800);
  Form->FullScreenFrm->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Form->FullScreenFrm));
  EXPECT_NEAR(Form->FullScreenFrm->LineAChart->height(), Form->FullScreenFrm->LineBChart->height(), 1);
  EXPECT_TRUE(Form->FullScreenFrm->HintLb->isVisible());
  EXPECT_TRUE(Form->FullScreenFrm->HintLb->text().contains(QStringLiteral("Esc")));
  const QRect hint = Form->FullScreenFrm->HintLb->geometry();
  // The hint's geometry is compared with the lower chart's own rectangle.
  EXPECT_TRUE(Form->FullScreenFrm->LineBChart->rect().contains(hint)) << "on screen";
  Form->FullScreenFrm->hide();
}

// The configuration file itself is written elsewhere; these are the form's
// steps around it.
TEST_F(MainFormTest, ALoadedConfigurationIsTakenOverAndStoredAFailedOneChangesNothing) {
  GiveIdleController();
  TDeviceConfig working;
  SetConfigDefaults(working);
  Form->Controller->SetConfig(working);
  TDeviceConfig inFile = working;
  inFile.SetLevelHf(33);
  // readable chooses whether the stub reports a read error or hands back inFile.
  bool readable = true;
  bool updatingWhileLoading = false;
  Form->Services.LoadConfigFile = [&](const std::string& path, TDeviceConfig& config, std::string& error) {
    // Updating is sampled inside the loader to show that it is set for the whole load.
    updatingWhileLoading = Form->Updating;
    EXPECT_EQ(path, "/tmp/x.qbc");
    if (!readable) {
      error = "Errore nella lettura del file: troppo corto";
      return false;
    }
    config = inFile;
    return true;
  };

  readable = false;
  Dialogs.AnswerOpen(true, {"/tmp/x.qbc"});
  // A failed read shows the loader's message, leaves the record unchanged and sends nothing, so
  // Store stays disabled.
  Form->Commands->LoadBtn->click();
  EXPECT_EQ(Dialogs.LastText(TScriptedDialogs::Kind::Error), QStringLiteral("Errore nella lettura del file: troppo corto"));
  EXPECT_EQ(Form->Controller->GetConfig().Bytes, working.Bytes);
  EXPECT_FALSE(Form->Editor->StoreBtn->isEnabled()) << "nothing sent";

  readable = true;
  Dialogs.AnswerOpen(true, {"/tmp/x.qbc"});
  // The menu item runs the same load as the button.
  Form->Commands->CaricaConfigurazione1->trigger();
  EXPECT_TRUE(updatingWhileLoading);
  EXPECT_FALSE(Form->Updating);
  // A good read replaces the whole record, and the controls show it with HF 33 on the slider.
  EXPECT_EQ(Form->Controller->GetConfig().Bytes, inFile.Bytes);
  EXPECT_EQ(Form->Editor->TrkLine1A->Position(), 33);
  // No board answers here: the store fails as it would with a broken link.
  EXPECT_EQ(Dialogs.LastText(TScriptedDialogs::Kind::Error),
            QStringLiteral("Errore nella memorizzazione della configurazione"));
  // The failed store leaves Store enabled, so the loaded record counts as unstored.
  EXPECT_TRUE(Form->Editor->StoreBtn->isEnabled());
}

TEST_F(MainFormTest, SavingWritesTheWorkingCopyAndReportsWhyItFailed) {
  GiveIdleController();
  TDeviceConfig working;
  SetConfigDefaults(working);
  working.SetLevelLf(7);
  Form->Controller->SetConfig(working);
  TDeviceConfig saved;
  // The stub captures the record it is given and always fails with its own message.
  Form->Services.SaveConfigFile = [&](const std::string&, const TDeviceConfig& config, std::string& error) {
    saved = config;
    error = "Errore nella scrittura del file: disco pieno";
    return false;
  };
  Dialogs.AnswerSave(false, {});
  Form->Commands->SaveBtn->click();
  // saved is still default-constructed, with LF 0, while the working copy has 7.
  EXPECT_EQ(saved.LevelLf(), 0) << "cancelled: nothing written";
  Dialogs.AnswerSave(true, "/tmp/y.qbc");
  Form->Commands->SalvaConfigurazione1->trigger();
  EXPECT_EQ(saved.Bytes, working.Bytes);
  EXPECT_EQ(Dialogs.LastText(TScriptedDialogs::Kind::Error), QStringLiteral("Errore nella scrittura del file: disco pieno"));
  EXPECT_FALSE(Form->Updating);
  // The first dialog shown is the save dialog, whose caption carries the file filter.
  EXPECT_EQ(Dialogs.Shown.front().Caption, QStringLiteral("QB Config|*.qbc|All files|*.*"));
}

}  // namespace
