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
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QValueAxis>

#include "widgets/Controls.h"
#include "widgets/Led.h"
#include "ConsoleTestSupport.h"

using consoletest::ProcessFor;
using consoletest::ProcessUntil;

namespace {

class MainFormTest : public ::testing::Test, public consoletest::TConsoleFixture {
protected:
  template <typename T>
  T* Find(const char* name) {
    T* found = Form->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }

  // Menu texts in order, "-" for a separator, submenus as "title>".
  static QStringList MenuTexts(QMenu* menu) {
    QStringList texts;
    for (QAction* action : menu->actions())
      texts << (action->isSeparator() ? QStringLiteral("-")
                                      : action->menu() ? action->text() + QLatin1Char('>') : action->text());
    return texts;
  }
};

TEST_F(MainFormTest, ClientAreaIsFixedAt648By581WithTheResourceCaption) {
  EXPECT_EQ(Form->size(), QSize(648, 581));
  EXPECT_EQ(Form->minimumSize(), Form->maximumSize());
  EXPECT_EQ(Form->windowTitle(), QStringLiteral("QR5-Corvex Service"));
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
  for (std::size_t i = 1; i < std::size(order); ++i)
    EXPECT_LT(Find<QWidget>(order[i - 1])->y(), Find<QWidget>(order[i])->y()) << order[i];
  EXPECT_FALSE(Form->StoreBtn->isEnabled());
  EXPECT_FALSE(Form->MemorizzaConfigurazioneMi->isEnabled());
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
  EXPECT_EQ(tops[3]->menu(), nullptr);
  EXPECT_EQ(tops[3], Form->About1);

  EXPECT_EQ(MenuTexts(qobject_cast<QMenu*>(Form->StopMi->parent())),
            (QStringList{"&Stop", "&Automatico", "&Continuo"}));
  EXPECT_TRUE(Form->StopMi->isChecked());
  EXPECT_FALSE(Form->AutomaticoMi->isChecked());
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

TEST_F(MainFormTest, LampsStartUnlitInTheirColours) {
  const QColor red(255, 0, 0), lime(0, 255, 0), silver(192, 192, 192);
  struct TLamp {
    const char* Name;
    const char* Caption;
    const char* Group;
    QColor Lit, Unlit;
  };
  const TLamp lamps[] = {
      {"LinkLed", "PC Link", nullptr, red, lime},
      {"ManomLed", "MANOMISSIONE", "UsciteGr", red, silver},
      {"AllarmeLed", "ALLARME", "UsciteGr", red, silver},
      {"Oc1Led", "PREALLARME", "UsciteGr", red, silver},
      {"Oc2Led", "LOW BAT", "UsciteGr", red, silver},
      {"Oc3Led", "MEMORIA", "UsciteGr", lime, silver},
      {"AtmLed", "ATM", "IngressiGr", lime, silver},
      {"InpResetLed", "RESET", "IngressiGr", red, silver},
      {"TamperLed", "TAMPER", "IngressiGr", red, silver},
      {"ArmLed", "ARM", "IngressiGr", lime, silver},
      {"ManomCavoLed", "TAMPER CAVO", "IngressiGr", red, silver}};
  for (const TLamp& lamp : lamps) {
    auto* led = Find<TALed>(lamp.Name);
    if (!led) continue;
    EXPECT_EQ(led->Caption(), QString::fromLatin1(lamp.Caption)) << lamp.Name;
    EXPECT_FALSE(led->Lit()) << lamp.Name;
    EXPECT_EQ(led->CurrentColor(), lamp.Unlit) << lamp.Name;
    if (lamp.Group) {
      EXPECT_EQ(led->parent()->objectName(), QString::fromLatin1(lamp.Group)) << lamp.Name;
    }
    led->SetLit(true);
    EXPECT_EQ(led->CurrentColor(), lamp.Lit) << lamp.Name;
  }
  // Inputs top to bottom, outputs below them.
  EXPECT_LT(Form->AtmLed->y(), Form->ManomCavoLed->y());
  EXPECT_LT(Form->IngressiGr->y(), Form->UsciteGr->y());
  EXPECT_LT(Form->LinkLed->y(), Form->LivelliGr->y());
}

TEST_F(MainFormTest, ChartsShowLfAboveHfOnBlackWithTheAnalogueSeries) {
  ASSERT_LT(Form->LineBChart->y(), Form->LineAChart->y());
  for (auto [view, title] : {std::pair{Form->LineBChart, "LINE LF"}, std::pair{Form->LineAChart, "LINE HF"}}) {
    QChart* chart = view->chart();
    EXPECT_EQ(chart->title(), QString::fromLatin1(title));
    EXPECT_EQ(chart->titleBrush().color(), QColor(255, 255, 0));
    EXPECT_EQ(chart->backgroundBrush().color(), QColor(0, 0, 0));
    EXPECT_FALSE(chart->legend()->isVisible());
    ASSERT_EQ(chart->series().size(), 1);
    auto* series = qobject_cast<QLineSeries*>(chart->series().first());
    ASSERT_NE(series, nullptr);
    EXPECT_EQ(series->name(), QStringLiteral("Analogica"));
    EXPECT_EQ(series->color(), QColor(18, 175, 41));
    EXPECT_EQ(series->count(), 0);
    auto* x = qobject_cast<QValueAxis*>(chart->axes(Qt::Horizontal).first());
    auto* y = qobject_cast<QValueAxis*>(chart->axes(Qt::Vertical).first());
    ASSERT_TRUE(x && y);
    EXPECT_EQ(std::pair(x->min(), x->max()), std::pair(0.0, 180.0));
    EXPECT_EQ(std::pair(y->min(), y->max()), std::pair(0.0, 100.0));
    EXPECT_FALSE(x->labelsVisible());
  }
}

TEST_F(MainFormTest, ConfigurationControlsHaveTheirRanges) {
  EXPECT_EQ(std::pair(Form->RtermSe->minimum(), Form->RtermSe->maximum()), std::pair(33, 68));
  EXPECT_EQ(std::pair(Form->NumRingsSe->minimum(), Form->NumRingsSe->maximum()), std::pair(1, 8));
  for (TLevelSlider* slider : {Form->TrkLine1A, Form->TrkLine1B}) {
    EXPECT_EQ(slider->Slider()->minimum(), 0);
    EXPECT_EQ(slider->Slider()->maximum(), 255);
    EXPECT_EQ(slider->Slider()->orientation(), Qt::Vertical);
  }
  EXPECT_LT(Form->TrkLine1B->mapTo(Form.get(), QPoint()).y(), Form->TrkLine1A->mapTo(Form.get(), QPoint()).y());
  EXPECT_EQ(Form->LivSicL1RG->Count(), 4);
  for (QTimer* timer : {Form->Timer, Form->UpDateTimer, Form->UpdateSliderTimer}) EXPECT_FALSE(timer->isActive());
  EXPECT_EQ(std::tuple(Form->Timer->interval(), Form->UpDateTimer->interval(), Form->UpdateSliderTimer->interval()),
            std::tuple(100, 1000, 300));
}

TEST(ClockAndPickerTexts, AreFormattedAndConvertedBack) {
  TDateTime t = 0;
  ASSERT_TRUE(EncodeDateTime({2014, 3, 5, 9, 7, 59, 0}, t));
  EXPECT_EQ(ClockToText(t), QStringLiteral("05-03-2014 09:07"));
  ASSERT_TRUE(EncodeDateTime({1990, 1, 1, 0, 0, 0, 0}, t));
  EXPECT_EQ(ClockToText(t), QStringLiteral("01-01-1990 00:00"));

  struct TCase {
    std::uint32_t Seconds;
    QTime Shown;
    std::uint32_t Back;
  };
  const TCase cases[] = {{0, QTime(0, 0, 0), 0},
                         {21600, QTime(6, 0, 0), 21600},
                         {86399, QTime(23, 59, 59), 86399},
                         {86400 + 3661, QTime(1, 1, 1), 3661}};  // the fraction of a day wraps
  for (const TCase& c : cases) {
    const QTime shown = SecondsToPickerTime(c.Seconds);
    EXPECT_EQ(shown.toString("HH:mm:ss"), c.Shown.toString("HH:mm:ss")) << c.Seconds;
    EXPECT_EQ(PickerTimeToSeconds(shown), c.Back) << c.Seconds;
  }
}

TEST_F(MainFormTest, LoadControlsFillsCaptionAndEveryControlFromTheRecord) {
  GiveIdleController();
  Form->Identity = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
  TDeviceConfig config;
  SetConfigDefaults(config);
  config.SetLevelLf(12);
  config.SetLevelHf(250);
  config.SetPhoneNumber("0039051123456");
  config.SetRings(3);
  config.SetArmTimerStart(3661);
  config.SetArmTimerEnd(86399);
  config.SetDedevureLevel(4);
  config.SetOption(TDeviceConfig::CanCall, true);
  config.SetOption(TDeviceConfig::CanAnswer, false);
  config.SetOption(TDeviceConfig::SimArm, true);
  config.SetOption(TDeviceConfig::NetPrealarms, true);
  config.SetOption(TDeviceConfig::BuzzerOnPrealarm, true);
  config.SetOption(TDeviceConfig::BuzzerOnAlarm, false);
  config.SetOption(TDeviceConfig::ArmTimerEnabled, true);
  config.SetOption2(TDeviceConfig::AtmRain, true);
  config.SetOption2(TDeviceConfig::AtmWind, false);
  SetTermination(config, 50);
  Form->Controller->SetConfig(config);

  Form->LoadControls();

  EXPECT_EQ(Form->windowTitle(), QStringLiteral("Qr5-Corvex Service 77.665.544.332.211 "));
  EXPECT_FALSE(Form->Updating);
  EXPECT_EQ(Form->TrkLine1B->Position(), 12);
  EXPECT_EQ(Form->TrkLine1B->ValueText(), QStringLiteral("12"));
  EXPECT_EQ(Form->TrkLine1A->Position(), 250);
  EXPECT_EQ(Form->TelefonoLb->text(), QStringLiteral("0039051123456"));
  EXPECT_EQ(Form->NumRingsSe->value(), 3);
  EXPECT_EQ(Form->InizioTimerTp->time().toString("HH:mm:ss"), QStringLiteral("01:01:01"));
  EXPECT_EQ(Form->FineTimerTp->time().toString("HH:mm:ss"), QStringLiteral("23:59:59"));
  EXPECT_EQ(Form->LivSicL1RG->ItemIndex(), 3);
  EXPECT_EQ(Form->RtermSe->value(), 50);
  const std::pair<QCheckBox*, bool> boxes[] = {
      {Form->CanCallCb, true}, {Form->CanAnswerCb, false}, {Form->SimArmCB, true},
      {Form->PreallNevoNetCb, true}, {Form->BuzzerOnPrealCb, true}, {Form->BuzzerOnAlarmCb, false},
      {Form->EnableArmTimerCb, true}, {Form->AtmRainCb, true}, {Form->AtmWindCb, false}};
  for (const auto& [box, ticked] : boxes) EXPECT_EQ(box->isChecked(), ticked) << box->objectName().toStdString();
  EXPECT_FALSE(Form->TimerDiArmGr->isEnabled()) << "ARM simulation on locks the ARM timer";

  // A change of language sets the texts again but keeps the board in the caption.
  Form->RetranslateUi();
  EXPECT_EQ(Form->windowTitle(), QStringLiteral("Qr5-Corvex Service 77.665.544.332.211 "));
  EXPECT_EQ(Form->StoreBtn->text(), QStringLiteral("&Memorizza Config."));
  EXPECT_EQ(Form->LivSicL1RG->Item(3)->text(), QStringLiteral("Livello 4"));
  EXPECT_EQ(Form->PageControl->tabText(3), QStringLiteral("A&RM"));

  // The factory record: level 0 of a file selects no item, and the timer group comes back.
  SetConfigDefaults(config);
  config.SetDedevureLevel(0);
  config.SetPhoneNumber("\xE8");  // Windows-1252 è
  Form->Controller->SetConfig(config);
  Form->LoadControls();
  EXPECT_EQ(Form->LivSicL1RG->ItemIndex(), -1);
  EXPECT_TRUE(Form->TimerDiArmGr->isEnabled());
  EXPECT_EQ(Form->TelefonoLb->text(), QString::fromUtf8("è"));
  EXPECT_EQ(Form->RtermSe->value(), 44);
  EXPECT_EQ(Form->NumRingsSe->value(), 8);
  EXPECT_EQ(Form->FineTimerTp->time().toString("HH:mm:ss"), QStringLiteral("06:00:00"));
}

TEST_F(MainFormTest, NoTickBeforeTheFirstResponseThenTheLinkLampFollowsTheLink) {
  GiveIdleController();
  Form->Controller->SetLinkState(TQr5Controller::StateRecovery);
  Form->show();
  ProcessFor(400);
  EXPECT_FALSE(Form->Timer->isActive());
  EXPECT_FALSE(Form->LinkLed->Lit()) << "lime until a response arrives, even with the link down";
  EXPECT_EQ(Form->RefreshTicks, 0);

  Form->OnControllerRx(Form->Controller.get());
  EXPECT_TRUE(Form->Timer->isActive());
  ASSERT_TRUE(ProcessUntil([&] { return Form->LinkLed->Lit(); }, 2000));
  EXPECT_EQ(Form->LinkLed->CurrentColor(), QColor(255, 0, 0));

  Form->Controller->SetLinkState(TQr5Controller::StateIoPoll);
  ASSERT_TRUE(ProcessUntil([&] { return !Form->LinkLed->Lit(); }, 2000));
  EXPECT_EQ(Form->LinkLed->CurrentColor(), QColor(0, 255, 0));
}

TEST_F(MainFormTest, ResponsesFasterThanTheTickDoNotHoldItBack) {
  GiveIdleController();
  Form->show();
  QTimer burst;
  burst.setInterval(20);
  QObject::connect(&burst, &QTimer::timeout, [&] { Form->OnControllerRx(Form->Controller.get()); });
  burst.start();
  EXPECT_TRUE(ProcessUntil([&] { return Form->RefreshTicks >= 3; }, 3000));
}

TEST_F(MainFormTest, ControlsAreReloadedOnceAtTheTwentyFirstTick) {
  GiveIdleController();
  Form->LoadControls();
  Form->show();
  Form->OnControllerRx(Form->Controller.get());
  ASSERT_TRUE(ProcessUntil([&] { return Form->RefreshTicks >= 5; }, 3000));
  ASSERT_LT(Form->RefreshTicks, 20);
  Form->Controller->UpdateConfig([](TDeviceConfig& c) { c.SetLevelHf(123); });
  EXPECT_EQ(Form->TrkLine1A->Position(), 0) << "not before the 21st tick";

  ASSERT_TRUE(ProcessUntil([&] { return Form->RefreshTicks == 21; }, 4000));
  EXPECT_EQ(Form->TrkLine1A->Position(), 123);
  Form->Controller->UpdateConfig([](TDeviceConfig& c) { c.SetLevelHf(45); });
  ProcessFor(600);
  EXPECT_EQ(Form->RefreshTicks, 21);
  EXPECT_TRUE(Form->Timer->isActive());
  EXPECT_EQ(Form->TrkLine1A->Position(), 123) << "never again by the timer";
}

TEST_F(MainFormTest, CloseAsksOnlyWhileAConfigurationIsUnstored) {
  GiveIdleController();
  Form->show();
  ASSERT_TRUE(Form->Controller->HasOnRx());
  Form->StoreBtn->setEnabled(true);

  Dialogs.AnswerQuestion(false);
  Form->close();
  EXPECT_TRUE(Form->isVisible()) << "No keeps the form open";
  EXPECT_TRUE(Form->Controller->HasOnRx());
  ASSERT_EQ(Dialogs.Count(TScriptedDialogs::Kind::Question), 1);
  EXPECT_EQ(Dialogs.LastText(TScriptedDialogs::Kind::Question),
            QStringLiteral("La configurazione deve essere salvata.\rSi vuole uscire comunque?"));

  Dialogs.AnswerQuestion(true);
  Form->CloseBtn->click();
  EXPECT_FALSE(Form->isVisible());
  EXPECT_FALSE(Form->Controller->HasOnRx());
  EXPECT_TRUE(Form->Updating);
  EXPECT_EQ(Dialogs.Count(TScriptedDialogs::Kind::Question), 2);

  Form->StoreBtn->setEnabled(false);
  Form->show();
  Form->Exit1->trigger();
  EXPECT_FALSE(Form->isVisible());
  EXPECT_EQ(Dialogs.Count(TScriptedDialogs::Kind::Question), 2) << "nothing to ask";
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
  for (const auto& [level, stops] : {std::pair{1, false}, std::pair{3, false}, std::pair{99, true}}) {
    StartupSettings().UserLevel = level;
    Form->ContinuoRb->setChecked(true);
    QTest::mouseDClick(Form->Image1, Qt::LeftButton);
    EXPECT_EQ(Form->StopRb->isChecked(), stops) << "level " << level;
  }
}

TEST_F(MainFormTest, AboutReportsACommunicationErrorWhenTheVersionsCannotBeRead) {
  GiveIdleController();
  Form->show();
  Form->AutomaticoRb->setChecked(true);
  Form->About1->trigger();
  EXPECT_TRUE(Form->StopRb->isChecked());
  EXPECT_TRUE(Form->StopMi->isChecked());
  ASSERT_EQ(Dialogs.Count(TScriptedDialogs::Kind::Error), 1);
  EXPECT_EQ(Dialogs.LastText(TScriptedDialogs::Kind::Error),
            QString::fromUtf8("Si è verificato un errore di comunicazione."));
  EXPECT_TRUE(Form->isVisible());
}

}  // namespace
