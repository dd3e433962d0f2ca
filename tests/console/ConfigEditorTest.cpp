// The configuration editor alone, on a fake connection that records the
// calls: record <-> controls, the delayed send, the store and "Default".
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTimer>
#include <functional>

#include "ConsoleTestSupport.h"
#include "console/ConfigEditor.h"
#include "support/FakeRequests.h"
#include "widgets/Controls.h"
#include "widgets/TranslatedTexts.h"

using consoletest::ProcessFor;
using consoletest::ProcessUntil;

namespace {

// Each test gets a fresh editor on a fake link whose calls are counted by name and whose answers
// can be queued. Dialogs go to a script, and StopMonitor only counts its calls, so the store and
// "Default" tests can expect exactly one call per action.
class ConfigEditorTest : public ::testing::Test {
protected:
  ConfigEditorTest() {
    // The scripted dialogs are installed before the editor is built. Any dialog raised from then
    // on goes to the script.
    SetDialogs(&Dialogs);
    Editor = new TConfigEditor(Texts, &Owner, Updating);
    Editor->StopMonitor = [this] { ++MonitorStops; };
    Editor->SetController(&Link);
  }
  // Dialogs dies with the fixture, so the global hook is cleared first. Nothing after the test can
  // reach the destroyed script.
  ~ConfigEditorTest() override { SetDialogs(nullptr); }

  // A record as the board would send it, with every byte the console does not
  // edit set to a pattern, and the unedited bits of the option bytes set.
  static TDeviceConfig PatternRecord() {
    TDeviceConfig config;
    SetConfigDefaults(config);
    // Bytes 17–21 and 34–36 get 0xA0 plus their index, so byte 17 holds 0xB1. A control that wrote
    // into one of them would show up as a changed byte.
    for (std::size_t i : {17, 18, 19, 20, 21, 34, 35, 36}) config.Bytes[i] = static_cast<std::uint8_t>(0xA0 + i);
    // Every byte from 54 to the end holds its own index, so byte 60 holds 60.
    for (std::size_t i = 54; i < TDeviceConfig::Size; ++i) config.Bytes[i] = static_cast<std::uint8_t>(i);
    // These bits (0x80 of byte 32, 0x81 of byte 33) belong to no control in the cases below. Each
    // change must leave them set.
    config.Bytes[32] |= 0x80;
    config.Bytes[33] |= 0x81;
    // Every edited field gets a value other than its default, so a control writing the wrong field
    // changes a byte. HF 90 is what the slider test expects to stay during a drag, and start 3600
    // is what the ARM simulation test expects to survive the lock.
    config.SetLevelLf(40);
    config.SetLevelHf(90);
    config.SetPhoneNumber("12345");
    config.SetRings(5);
    config.SetArmTimerStart(3600);
    config.SetDedevureLevel(2);
    config.SetPassword("secret9");
    return config;
  }

  QWidget Owner;
  bool Updating = false;
  TTranslatedTexts Texts;
  TConfigEditor* Editor = nullptr;
  // The fake connection holds the working copy that LoadControls reads and the controls write. It
  // counts calls such as "WriteConfig" and "StoreConfig" and answers with results queued per call
  // name.
  TFakeRequests Link;
  TScriptedDialogs Dialogs;
  int MonitorStops = 0;
};

// The controls' limits: termination 33–68, rings 1–8, both sliders 0–255 and vertical, four
// security items. Both timers are idle at start, with a 1000 ms send delay and a 300 ms slider
// rest. Storing stays disabled until something has been sent.
TEST_F(ConfigEditorTest, ControlsHaveTheirRangesAndTimers) {
  EXPECT_EQ(std::pair(Editor->RtermSe->minimum(), Editor->RtermSe->maximum()), std::pair(33, 68));
  EXPECT_EQ(std::pair(Editor->NumRingsSe->minimum(), Editor->NumRingsSe->maximum()), std::pair(1, 8));
  for (TLevelSlider* slider : {Editor->TrkLine1A, Editor->TrkLine1B}) {
    EXPECT_EQ(std::pair(slider->Slider()->minimum(), slider->Slider()->maximum()), std::pair(0, 255));
    EXPECT_EQ(slider->Slider()->orientation(), Qt::Vertical);
  }
  EXPECT_EQ(Editor->LivSicL1RG->Count(), 4);
  EXPECT_FALSE(Editor->UpDateTimer->isActive());
  EXPECT_FALSE(Editor->UpdateSliderTimer->isActive());
  EXPECT_EQ(std::pair(Editor->UpDateTimer->interval(), Editor->UpdateSliderTimer->interval()), std::pair(1000, 300));
  EXPECT_FALSE(Editor->StoreBtn->isEnabled());
  EXPECT_FALSE(Editor->MemorizzaConfigurazioneMi->isEnabled());
}

TEST(PickerTime, SecondsRoundTripThroughThePicker) {
  struct TCase {
    std::uint32_t Seconds;
    const char* Shown;
    std::uint32_t Back;
  };
  // Day wrap: 86400 + 3661 = 90061 s is shown as 01:01:01 and comes back as 3661, so a whole day
  // is lost in the round trip.
  const TCase cases[] = {{0, "00:00:00", 0},
                         {21600, "06:00:00", 21600},
                         {86399, "23:59:59", 86399},
                         {86400 + 3661, "01:01:01", 3661}};  // the fraction of a day wraps
  for (const TCase& c : cases) {
    const QTime shown = SecondsToPickerTime(c.Seconds);
    EXPECT_EQ(shown.toString("HH:mm:ss"), QString::fromLatin1(c.Shown)) << c.Seconds;
    EXPECT_EQ(PickerTimeToSeconds(shown), c.Back) << c.Seconds;
  }
}

TEST_F(ConfigEditorTest, LoadControlsShowsEveryFieldOfTheRecord) {
  TDeviceConfig config;
  SetConfigDefaults(config);
  config.SetLevelLf(12);
  config.SetLevelHf(250);
  config.SetPhoneNumber("0039051123456");
  config.SetRings(3);
  config.SetArmTimerStart(3661);
  config.SetArmTimerEnd(86399);
  config.SetDedevureLevel(4);
  // Bits 0x02 (answer) and 0x20 (buzzer alarm) are clear here. The table below expects those two
  // boxes unticked.
  config.Bytes[32] = 0x01 | 0x04 | 0x08 | 0x10 | 0x40;  // call, ARM sim, net, buzzer pre-alarm, ARM timer
  config.Bytes[33] = 0x08;                             // rain only
  SetTermination(config, 50);
  Link.SetConfig(config);

  // LoadControls reads the record from the link and fills every control from it. Updating must be
  // false again afterwards.
  Editor->LoadControls();

  EXPECT_FALSE(Updating);
  EXPECT_EQ(Editor->TrkLine1B->Position(), 12);
  EXPECT_EQ(Editor->TrkLine1B->ValueText(), QStringLiteral("12"));
  EXPECT_EQ(Editor->TrkLine1A->Position(), 250);
  EXPECT_EQ(Editor->TelefonoLb->text(), QStringLiteral("0039051123456"));
  EXPECT_EQ(Editor->NumRingsSe->value(), 3);
  EXPECT_EQ(Editor->InizioTimerTp->time().toString("HH:mm:ss"), QStringLiteral("01:01:01"));
  EXPECT_EQ(Editor->FineTimerTp->time().toString("HH:mm:ss"), QStringLiteral("23:59:59"));
  // Security levels 1–4 map to items 0–3, so level 4 selects item 3.
  EXPECT_EQ(Editor->LivSicL1RG->ItemIndex(), 3);
  EXPECT_EQ(Editor->RtermSe->value(), 50);
  const std::pair<QCheckBox*, bool> boxes[] = {
      {Editor->CanCallCb, true},        {Editor->CanAnswerCb, false},     {Editor->SimArmCB, true},
      {Editor->PreallNevoNetCb, true},  {Editor->BuzzerOnPrealCb, true},  {Editor->BuzzerOnAlarmCb, false},
      {Editor->EnableArmTimerCb, true}, {Editor->AtmRainCb, true},        {Editor->AtmWindCb, false}};
  for (const auto& [box, ticked] : boxes) EXPECT_EQ(box->isChecked(), ticked) << box->objectName().toStdString();
  EXPECT_FALSE(Editor->TimerDiArmGr->isEnabled()) << "ARM simulation on locks the ARM timer";
  EXPECT_EQ(Link.CountOf("WriteConfig"), 0) << "filling the controls sends nothing";
  EXPECT_FALSE(Editor->UpDateTimer->isActive());

  // Level 0 (from a file) selects no item; an 8-bit character shows as itself.
  config.SetDedevureLevel(0);
  config.SetPhoneNumber("\xE8");  // Windows-1252 è
  config.SetOption(TDeviceConfig::SimArm, false);
  Link.SetConfig(config);
  Editor->LoadControls();
  // With level 0, no item is selected at all.
  EXPECT_EQ(Editor->LivSicL1RG->ItemIndex(), -1);
  EXPECT_TRUE(Editor->TimerDiArmGr->isEnabled());
  EXPECT_EQ(Editor->TelefonoLb->text(), QString::fromUtf8("è"));
}

// Each control writes its own field, and nothing else of the record moves:
// the other bits of the option bytes and the bytes the console never edits stay.
TEST_F(ConfigEditorTest, EachControlWritesItsFieldAndLeavesTheRestOfTheRecord) {
  struct TCase {
    const char* What;
    std::function<void(TConfigEditor&)> Change;
    std::function<void(TDeviceConfig&)> Expected;
  };
  // Each case changes one control, then applies the same edit by hand to a copy of the pattern
  // record. "can answer" and "ARM timer" clear their bits because the defaults set 0x02 and 0x40
  // in byte 32, and a click toggles them off. The 20-digit number keeps its first 14 digits. "9è"
  // is stored as the single byte 0xE8 after the 9.
  const TCase cases[] = {
      {"HF slider", [](TConfigEditor& e) { e.TrkLine1A->SetPosition(200); }, [](TDeviceConfig& c) { c.SetLevelHf(200); }},
      {"LF slider", [](TConfigEditor& e) { e.TrkLine1B->SetPosition(9); }, [](TDeviceConfig& c) { c.SetLevelLf(9); }},
      {"rain", [](TConfigEditor& e) { e.AtmRainCb->click(); }, [](TDeviceConfig& c) { c.Bytes[33] |= 0x08; }},
      {"wind", [](TConfigEditor& e) { e.AtmWindCb->click(); }, [](TDeviceConfig& c) { c.Bytes[33] |= 0x10; }},
      {"can call", [](TConfigEditor& e) { e.CanCallCb->click(); }, [](TDeviceConfig& c) { c.Bytes[32] |= 0x01; }},
      {"can answer", [](TConfigEditor& e) { e.CanAnswerCb->click(); }, [](TDeviceConfig& c) { c.Bytes[32] &= ~0x02; }},
      {"ARM simulation", [](TConfigEditor& e) { e.SimArmCB->click(); }, [](TDeviceConfig& c) { c.Bytes[32] |= 0x04; }},
      {"net pre-alarms", [](TConfigEditor& e) { e.PreallNevoNetCb->click(); }, [](TDeviceConfig& c) { c.Bytes[32] |= 0x08; }},
      {"buzzer pre-alarm", [](TConfigEditor& e) { e.BuzzerOnPrealCb->click(); }, [](TDeviceConfig& c) { c.Bytes[32] |= 0x10; }},
      {"buzzer alarm", [](TConfigEditor& e) { e.BuzzerOnAlarmCb->click(); }, [](TDeviceConfig& c) { c.Bytes[32] |= 0x20; }},
      {"ARM timer", [](TConfigEditor& e) { e.EnableArmTimerCb->click(); }, [](TDeviceConfig& c) { c.Bytes[32] &= ~0x40; }},
      {"start", [](TConfigEditor& e) { e.InizioTimerTp->setTime(QTime(1, 2, 3)); }, [](TDeviceConfig& c) { c.SetArmTimerStart(3723); }},
      {"end", [](TConfigEditor& e) { e.FineTimerTp->setTime(QTime(23, 59, 59)); }, [](TDeviceConfig& c) { c.SetArmTimerEnd(86399); }},
      {"termination", [](TConfigEditor& e) { e.RtermSe->setValue(68); }, [](TDeviceConfig& c) { SetTermination(c, 68); }},
      {"security", [](TConfigEditor& e) { e.LivSicL1RG->Item(3)->click(); }, [](TDeviceConfig& c) { c.SetDedevureLevel(4); }},
      {"rings", [](TConfigEditor& e) { e.NumRingsSe->setValue(1); }, [](TDeviceConfig& c) { c.SetRings(1); }},
      {"20-digit phone", [](TConfigEditor& e) { e.TelefonoLb->setText("00390511234567890123"); },
       [](TDeviceConfig& c) { c.SetPhoneNumber("00390511234567"); }},
      {"short phone", [](TConfigEditor& e) { e.TelefonoLb->setText(QString::fromUtf8("9è")); },
       [](TDeviceConfig& c) { c.SetPhoneNumber("9\xE8"); }},
  };
  // Every case starts again from a fresh pattern record and reloads the controls, so one case's
  // edit never carries into the next.
  for (const TCase& c : cases) {
    const TDeviceConfig before = PatternRecord();
    Link.SetConfig(before);
    Editor->LoadControls();
    ASSERT_EQ(Link.GetConfig().Bytes, before.Bytes) << "loading alone writes nothing";
    c.Change(*Editor);
    TDeviceConfig expected = before;
    c.Expected(expected);
    // The working copy is read right after the change, with no events processed. The editor writes
    // its field at once, and only the send waits on UpDateTimer.
    const TDeviceConfig after = Link.GetConfig();
    // The byte-by-byte comparison names the case and the first byte that moved. A shift in any
    // field shows exactly where it happened.
    for (std::size_t i = 0; i < TDeviceConfig::Size; ++i)
      EXPECT_EQ(after.Bytes[i], expected.Bytes[i]) << c.What << ": byte " << i;
    EXPECT_TRUE(Editor->UpDateTimer->isActive()) << c.What;
  }
  // The last case was the short phone, so that is the number left in the working copy.
  EXPECT_EQ(Link.GetConfig().PhoneNumber(), "9\xE8");
  // The 15 bytes of the number: its text, then zeros to byte 16.
  for (std::size_t i = 4; i <= 16; ++i) EXPECT_EQ(Link.GetConfig().Bytes[i], 0) << i;
}

// The click alone locks the group; no timer or event processing is involved. The start time of
// 3600 from the pattern stays in the record.
TEST_F(ConfigEditorTest, ArmSimulationLocksTheTimerGroupAtOnceAndKeepsItsValues) {
  Link.SetConfig(PatternRecord());
  Editor->LoadControls();
  ASSERT_TRUE(Editor->TimerDiArmGr->isEnabled());
  Editor->SimArmCB->click();
  EXPECT_FALSE(Editor->TimerDiArmGr->isEnabled());
  EXPECT_EQ(Link.GetConfig().ArmTimerStart(), 3600u);
}

// The send timer is driven from here: a machine of any speed sees the same.
TEST_F(ConfigEditorTest, ABurstOfChangesSendsTheRecordOnceAfterTheLastOne) {
  constexpr int Hour = 3600 * 1000;
  // With an hour's interval, the real timer never fires during the test. The test decides when the
  // interval ends by setting it to 0.
  Editor->UpDateTimer->setInterval(Hour);
  Editor->UpDateTimer->setTimerType(Qt::PreciseTimer);  // a coarse one rounds what is left
  Link.SetConfig(PatternRecord());
  Editor->LoadControls();
  Editor->CanCallCb->click();
  ASSERT_TRUE(Editor->UpDateTimer->isActive()) << "a change schedules the send";
  // Two more clicks come 200 ms apart. The remaining time grows after each one, which shows the
  // timer restarts rather than keeping its first deadline.
  for (QCheckBox* box : {Editor->AtmRainCb, Editor->BuzzerOnAlarmCb}) {
    ProcessFor(200);
    const int before = Editor->UpDateTimer->remainingTime();
    box->click();
    EXPECT_GT(Editor->UpDateTimer->remainingTime(), before) << "each change postpones the send a full interval";
  }
  EXPECT_EQ(Link.CountOf("WriteConfig"), 0) << "nothing is sent before the interval has passed";
  Editor->UpDateTimer->setInterval(0);  // the interval passes now
  // The wait is bounded at 5000 ms, so a send that never happens fails the test instead of hanging
  // it.
  ASSERT_TRUE(ProcessUntil([&] { return Link.CountOf("WriteConfig") == 1; }, 5000));
  // One more pass of events runs before counting. A second send queued behind the first would show
  // up here.
  QApplication::processEvents();
  EXPECT_FALSE(Editor->UpDateTimer->isActive()) << "one send for the whole burst";
  EXPECT_EQ(Link.CountOf("WriteConfig"), 1);
  // Once something is sent, the board holds an unstored record, so both store commands open.
  EXPECT_TRUE(Editor->StoreBtn->isEnabled());
  EXPECT_TRUE(Editor->MemorizzaConfigurazioneMi->isEnabled());
}

TEST_F(ConfigEditorTest, ADraggedSliderIsReadOnlyOnceItRests) {
  constexpr int Hour = 3600 * 1000;
  Editor->UpDateTimer->setInterval(Hour);
  Editor->UpdateSliderTimer->setInterval(Hour);
  Link.SetConfig(PatternRecord());
  Editor->LoadControls();
  QSlider* bar = Editor->TrkLine1A->Slider();
  // With the slider held down, each setValue counts as a move of the dragged thumb. The positions
  // run 100, 104, … 136, and the last, 136, is what must arrive.
  bar->setSliderDown(true);
  for (int position = 100; position < 140; position += 4) {
    bar->setValue(position);
    QApplication::processEvents();
  }
  EXPECT_TRUE(Editor->UpdateSliderTimer->isActive());
  EXPECT_EQ(Link.GetConfig().LevelHf(), 90) << "nothing is read while the thumb moves";
  Editor->UpdateSliderTimer->setInterval(0);  // the thumb rests
  // Once the rest timer fires, the editor reads the last position, 136. It writes the working
  // copy, but the send still waits on its own timer.
  ASSERT_TRUE(ProcessUntil([&] { return Link.GetConfig().LevelHf() == 136; }, 5000));
  EXPECT_EQ(Link.CountOf("WriteConfig"), 0);
  Editor->UpDateTimer->setInterval(0);
  ASSERT_TRUE(ProcessUntil([&] { return Link.CountOf("WriteConfig") == 1; }, 5000));
  bar->setSliderDown(false);

  // A completed change (keys, page clicks) is read at once.
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(Link.GetConfig().LevelHf(), 146);
}

TEST_F(ConfigEditorTest, StoreSendsFirstAndAnyFailureKeepsTheStoreCommandOpen) {
  struct TCase {
    bool WriteOk, StoreOk;
    int StoreCalls;
    bool Stored;
  };
  // A record the board refused is not stored, whatever the store would answer.
  const TCase cases[] = {{true, true, 1, true}, {true, false, 1, false}, {false, true, 0, false}};
  for (const TCase& c : cases) {
    // Each row gets its own fake link with the answers queued for that row.
    TFakeRequests link;
    link.QueueResults("WriteConfig", {c.WriteOk});
    link.QueueResults("StoreConfig", {c.StoreOk});
    Editor->SetController(&link);
    const int errors = Dialogs.Count(TScriptedDialogs::Kind::Error);
    const int stops = MonitorStops;
    EXPECT_EQ(Editor->StoreBtnClick(), c.Stored);
    EXPECT_EQ(link.CountOf("WriteConfig"), 1) << "the working copy always goes out first";
    EXPECT_EQ(link.CountOf("StoreConfig"), c.StoreCalls);
    // StopMonitor is called once per store attempt, whatever the outcome.
    EXPECT_EQ(MonitorStops, stops + 1);
    // After any failure, both store commands stay enabled, so the user can try again.
    EXPECT_EQ(Editor->StoreBtn->isEnabled(), !c.Stored);
    EXPECT_EQ(Editor->MemorizzaConfigurazioneMi->isEnabled(), !c.Stored);
    EXPECT_EQ(Dialogs.Count(TScriptedDialogs::Kind::Error), errors + (c.Stored ? 0 : 1));
    if (!c.Stored) {
      EXPECT_EQ(Dialogs.LastText(TScriptedDialogs::Kind::Error),
                QStringLiteral("Errore nella memorizzazione della configurazione"));
    }
  }
  // After the loop, the editor would still point at the last row's link, which no longer exists.
  // The fixture's link is put back.
  Editor->SetController(&Link);
}

TEST_F(ConfigEditorTest, DefaultPutsTheFactoryRecordInTheWorkingCopyAndSendsIt) {
  Link.SetConfig(PatternRecord());
  Editor->LoadControls();
  Editor->DefaultBtn->click();
  TDeviceConfig factory;
  SetConfigDefaults(factory);
  // The whole record must equal the factory one, including the pattern bytes that no control
  // edits, unlike a single control change.
  EXPECT_EQ(Link.GetConfig().Bytes, factory.Bytes);
  EXPECT_EQ(Link.CountOf("WriteConfig"), 1);
  EXPECT_EQ(Link.CountOf("StoreConfig"), 0) << "the flash keeps its record until the user stores";
  EXPECT_TRUE(Editor->StoreBtn->isEnabled());
  EXPECT_EQ(MonitorStops, 1);
  EXPECT_FALSE(Updating);
  // The controls are reloaded from the factory record. HF shows its factory 75, the phone field is
  // empty, and Updating is false again.
  EXPECT_EQ(Editor->TrkLine1A->Position(), 75);
  EXPECT_EQ(Editor->TelefonoLb->text(), QString());
  EXPECT_FALSE(Editor->UpDateTimer->isActive()) << "the controls' own changes sent nothing more";
}

}  // namespace
