/*
 * Builds the console's configuration controls: three pages, the two level sliders, and the store
 * button with its menu action. Each user change copies every control into the controller's
 * configuration record through ChangeConfigClick. It then restarts UpDateTimer, whose timeout
 * writes the record to the board, so a burst of changes yields one write. Slider drags are first
 * held back by UpdateSliderTimer. The shared Updating flag, a reference to the owner's bool, keeps
 * the controls' own change signals from writing back while a record is being shown. Storing
 * flushes any pending write before asking the board to keep the record.
 */
#include "console/ConfigEditor.h"

#include "common/Translate.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "common/Ansi.h"
#include "link/Qr5Requests.h"
#include "widgets/Controls.h"
#include "widgets/Dialogs.h"
#include "widgets/TranslatedTexts.h"

namespace {

// 86,400,000 milliseconds in a day.
constexpr std::int64_t MsPerDay = 24LL * 60 * 60 * 1000;

QLabel* Caption(TTranslatedTexts& texts, QWidget* parent, const char* msgid) {
  return texts.Text(new QLabel(parent), "text", msgid);
}

QCheckBox* Box(TTranslatedTexts& texts, QWidget* parent, const char* name, const char* msgid) {
  return texts.Text(Named(new QCheckBox(parent), name), "text", msgid);
}

}  // namespace

QTime SecondsToPickerTime(std::uint32_t seconds) {
  // Only the time of day counts: a value past midnight wraps, as the picker's
  // fraction of a day does.
  const std::int64_t ms = (static_cast<std::int64_t>(seconds) * 1000 + 500) % MsPerDay;
  // 3661 seconds gives 3,661,500 ms, which is 01:01:01.500; 86400 seconds wraps to 00:00:00.500.
  return QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms));
}

std::uint32_t PickerTimeToSeconds(const QTime& time) {
  // An invalid picker time is sent as 0, midnight.
  if (!time.isValid()) return 0;
  // Milliseconds are dropped, so the half second added when showing is lost again: 01:01:01.500
  // gives 3661.
  return static_cast<std::uint32_t>(time.msecsSinceStartOfDay() / 1000);
}

// The editor is parented to the owner and holds a reference to the owner's Updating flag, so that
// flag must outlive the editor.
TConfigEditor::TConfigEditor(TTranslatedTexts& texts, QWidget* owner, bool& updating)
    : QObject(owner), Updating(updating) {
  setObjectName(QStringLiteral("ConfigEditor"));
  CreateControlloPage(texts, owner);
  CreateVariePage(texts, owner);
  CreateArmPage(texts, owner);
  CreateLevels(texts, owner);
  // The store step connects DefaultBtn from the first page, and ConnectChanges needs the widgets
  // of every page, so this order must hold.
  CreateStore(texts, owner);

  UpDateTimer = Named(new QTimer(this), "UpDateTimer");
  UpDateTimer->setInterval(SendDelayMs);
  UpdateSliderTimer = Named(new QTimer(this), "UpdateSliderTimer");
  UpdateSliderTimer->setInterval(SliderDelayMs);
  ConnectChanges();
}

void TConfigEditor::CreateControlloPage(TTranslatedTexts& texts, QWidget* owner) {
  ControlloTs = Named(new QWidget(owner), "ControlloTs");
  // The group is built with four items, matching the four level texts below.
  LivSicL1RG = texts.Text(Named(new TRadioGroup(4, ControlloTs), "LivSicL1RG"), "title", " Sicurezza ");
  const char* const levels[] = {N_("Livello 1"), N_("Livello 2"), N_("Livello 3"), N_("Livello 4")};
  // Item i shows "Livello i+1"; ShowRecord and ControlsToRecord use the same offset of one.
  for (int i = 0; i < LivSicL1RG->Count(); ++i) texts.Text(LivSicL1RG->Item(i), "text", levels[i]);
  texts.Hint(LivSicL1RG, "Imposta il livello di sicurezza");

  RtermSe = texts.Hint(Named(new QSpinBox(ControlloTs), "RtermSe"), "Resistenza di terminazione linea");
  // QSpinBox clamps values outside 33..68, so a record holding another termination shows the
  // nearest bound.
  RtermSe->setRange(33, 68);
  AtmRainCb = Box(texts, ControlloTs, "AtmRainCb", N_("ATM per Pioggia"));
  AtmWindCb = Box(texts, ControlloTs, "AtmWindCb", N_("ATM per Vento"));
  DefaultBtn = texts.Text(Named(new QPushButton(ControlloTs), "DefaultBtn"), "text", "Default");
  texts.Hint(DefaultBtn, "Ripristina le impostazioni di fabbrica per il sensore LZ-01");

  auto* termination = new QHBoxLayout;
  termination->addWidget(Caption(texts, ControlloTs, N_("Terminazione da:")));
  termination->addWidget(RtermSe);
  termination->addWidget(Caption(texts, ControlloTs, N_("Kohm")));
  termination->addStretch(1);
  auto* right = new QVBoxLayout;
  right->addLayout(termination);
  right->addWidget(AtmRainCb);
  right->addWidget(AtmWindCb);
  right->addStretch(1);
  right->addWidget(DefaultBtn, 0, Qt::AlignLeft);
  auto* page = new QHBoxLayout(ControlloTs);
  page->setContentsMargins(6, 4, 6, 4);
  page->addWidget(LivSicL1RG);
  page->addLayout(right, 1);
}

void TConfigEditor::CreateVariePage(TTranslatedTexts& texts, QWidget* owner) {
  VarieTs = Named(new QWidget(owner), "VarieTs");
  ModemGr = texts.Text(Named(new QGroupBox(VarieTs), "ModemGr"), "title", " Il Modem ");
  CanCallCb = Box(texts, ModemGr, "CanCallCb", N_("Può chiamare"));
  TelefonoLb = Named(new QLineEdit(ModemGr), "TelefonoLb");
  CanAnswerCb = Box(texts, ModemGr, "CanAnswerCb", N_("Può rispondere"));
  NumRingsSe = texts.Hint(Named(new QSpinBox(ModemGr), "NumRingsSe"), "Numero di squilli per una risposta della scheda");
  NumRingsSe->setRange(1, 8);
  auto* modem = new QGridLayout(ModemGr);
  modem->setVerticalSpacing(2);
  modem->addWidget(CanCallCb, 0, 0, 1, 3);
  modem->addWidget(Caption(texts, ModemGr, N_("Numero:")), 1, 0);
  modem->addWidget(TelefonoLb, 1, 1, 1, 2);
  modem->addWidget(CanAnswerCb, 2, 0, 1, 3);
  modem->addWidget(Caption(texts, ModemGr, N_("Dopo:")), 3, 0);
  modem->addWidget(NumRingsSe, 3, 1);
  modem->addWidget(Caption(texts, ModemGr, N_("Squilli")), 3, 2);
  modem->setColumnStretch(2, 1);

  BuzzerGr = texts.Text(Named(new QGroupBox(VarieTs), "BuzzerGr"), "title", " Abilita buzzer ");
  BuzzerOnPrealCb = Box(texts, BuzzerGr, "BuzzerOnPrealCb", N_("Preallarme"));
  BuzzerOnAlarmCb = Box(texts, BuzzerGr, "BuzzerOnAlarmCb", N_("Allarme"));
  auto* buzzer = new QVBoxLayout(BuzzerGr);
  buzzer->setSpacing(2);
  buzzer->addWidget(BuzzerOnPrealCb);
  buzzer->addWidget(BuzzerOnAlarmCb);

  NevoNetGr = texts.Text(Named(new QGroupBox(VarieTs), "NevoNetGr"), "title", " Nevo-Net ");
  PreallNevoNetCb = Box(texts, NevoNetGr, "PreallNevoNetCb", N_("Invia preallarmi"));
  (new QVBoxLayout(NevoNetGr))->addWidget(PreallNevoNetCb);

  auto* right = new QVBoxLayout;
  right->addWidget(BuzzerGr);
  right->addWidget(NevoNetGr);
  right->addStretch(1);
  auto* page = new QHBoxLayout(VarieTs);
  page->setContentsMargins(6, 2, 6, 2);
  page->addWidget(ModemGr, 3);
  page->addLayout(right, 2);
}

void TConfigEditor::CreateArmPage(TTranslatedTexts& texts, QWidget* owner) {
  ArmTs = Named(new QWidget(owner), "ArmTs");
  SimArmCB = Box(texts, ArmTs, "SimArmCB", N_("Simulazione di ARM"));
  // This group is disabled while simulated ARM is checked, as ShowRecord and ChangeConfigClick
  // enforce.
  TimerDiArmGr = texts.Text(Named(new QGroupBox(ArmTs), "TimerDiArmGr"), "title", "Timer di ARM");
  EnableArmTimerCb = Box(texts, TimerDiArmGr, "EnableArmTimerCb", N_("Abilita"));
  auto picker = [this](const char* name) {
    auto* p = Named(new QTimeEdit(TimerDiArmGr), name);
    p->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    return p;
  };
  InizioTimerTp = picker("InizioTimerTp");
  FineTimerTp = picker("FineTimerTp");
  auto* timer = new QGridLayout(TimerDiArmGr);
  timer->addWidget(EnableArmTimerCb, 0, 0, 1, 2);
  timer->addWidget(Caption(texts, TimerDiArmGr, N_("Inizio")), 1, 0);
  timer->addWidget(InizioTimerTp, 1, 1);
  timer->addWidget(Caption(texts, TimerDiArmGr, N_("Fine")), 2, 0);
  timer->addWidget(FineTimerTp, 2, 1);
  timer->setColumnStretch(2, 1);

  auto* page = new QVBoxLayout(ArmTs);
  page->setContentsMargins(8, 6, 8, 4);
  page->addWidget(SimArmCB);
  page->addWidget(TimerDiArmGr, 0, Qt::AlignLeft);
  page->addStretch(1);
}

void TConfigEditor::CreateLevels(TTranslatedTexts& texts, QWidget* owner) {
  LivelliGr = texts.Text(Named(new QGroupBox(owner), "LivelliGr"), "title", "LIVELLI");
  LivelliGr->setAlignment(Qt::AlignHCenter);
  // Both sliders span 0..255, so their positions fit the byte casts in ControlsToRecord.
  TrkLine1B = texts.Text(Named(new TLevelSlider(0, 255, LivelliGr), "TrkLine1B"), "SliderName", "LINE LF");
  texts.Hint(TrkLine1B, "Livello di sensibilità della linea LF");
  TrkLine1A = texts.Text(Named(new TLevelSlider(0, 255, LivelliGr), "TrkLine1A"), "SliderName", "LINE HF");
  texts.Hint(TrkLine1A, "Livello di sensibilità della linea HF");
  auto* layout = new QVBoxLayout(LivelliGr);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(TrkLine1B, 1);
  layout->addWidget(TrkLine1A, 1);
}

void TConfigEditor::CreateStore(TTranslatedTexts& texts, QWidget* owner) {
  StoreBtn = texts.Text(Named(new QPushButton(owner), "StoreBtn"), "text", "&Memorizza Config.");
  texts.Hint(StoreBtn, "Memorizza la configurazione nella flash");
  MemorizzaConfigurazioneMi = texts.Text(Named(new QAction(owner), "MemorizzaConfigurazioneMi"), "text",
                                         "&Memorizza Configurazione");
  // Storing stays disabled until a first write, since UpDateTimerTimer is what enables it.
  SetStoreEnabled(false);
  // The button and the menu action share one handler; its result is not used here.
  connect(StoreBtn, &QPushButton::clicked, this, [this] { StoreBtnClick(); });
  connect(MemorizzaConfigurazioneMi, &QAction::triggered, this, [this] { StoreBtnClick(); });
  connect(DefaultBtn, &QPushButton::clicked, this, &TConfigEditor::DefaultBtnClick);
}

void TConfigEditor::ConnectChanges() {
  auto change = [this] { ChangeConfigClick(); };
  connect(LivSicL1RG, &TRadioGroup::Click, this, change);
  // These signals fire for programmatic changes too, which is why ChangeConfigClick returns early
  // while Updating is set.
  for (QSpinBox* spinner : {RtermSe, NumRingsSe}) connect(spinner, &QSpinBox::valueChanged, this, change);
  for (QCheckBox* box : {AtmRainCb, AtmWindCb, CanCallCb, CanAnswerCb, BuzzerOnPrealCb, BuzzerOnAlarmCb,
                         PreallNevoNetCb, SimArmCB, EnableArmTimerCb})
    connect(box, &QCheckBox::toggled, this, change);
  connect(TelefonoLb, &QLineEdit::textChanged, this, change);
  for (QTimeEdit* picker : {InizioTimerTp, FineTimerTp}) connect(picker, &QTimeEdit::timeChanged, this, change);
  // Both sliders share the debounce: a finished change copies the record at once, while
  // intermediate values only restart UpdateSliderTimer.
  for (TLevelSlider* slider : {TrkLine1A, TrkLine1B}) {
    connect(slider, &TLevelSlider::Change, this, change);
    connect(slider, &TLevelSlider::ValueChange, this, &TConfigEditor::TrkLine1BValueChange);
  }
  connect(UpdateSliderTimer, &QTimer::timeout, this, change);
  connect(UpDateTimer, &QTimer::timeout, this, [this] { UpDateTimerTimer(); });
}

void TConfigEditor::LoadControls() {
  // Set around ShowRecord so the many change signals it raises do not copy the controls back into
  // the record.
  Updating = true;
  if (Controller) ShowRecord(Controller->GetConfig());
  Updating = false;
}

void TConfigEditor::LoadLevels() {
  if (!Controller) return;
  // The previous flag value is restored rather than cleared, so a caller that is already updating
  // stays protected.
  const bool wasUpdating = Updating;
  Updating = true;
  // A drag of the other slider still pending would rewrite the level just shown.
  UpdateSliderTimer->stop();
  const TDeviceConfig config = Controller->GetConfig();
  TrkLine1A->SetPosition(config.LevelHf());
  TrkLine1B->SetPosition(config.LevelLf());
  Updating = wasUpdating;
}

bool TConfigEditor::HasPendingChange() const {
  // True while a slider drag or a write is still waiting on its timer.
  return UpdateSliderTimer->isActive() || UpDateTimer->isActive();
}

bool TConfigEditor::SendPendingChange() {
  // A pending drag is copied first. Through ScheduleConfigSend this starts UpDateTimer, so the
  // check below then sees it active and writes at once.
  if (UpdateSliderTimer->isActive()) ChangeConfigClick();
  // Nothing pending: no write is made and false is returned.
  if (!UpDateTimer->isActive()) return false;
  return UpDateTimerTimer();
}

void TConfigEditor::ShowRecord(const TDeviceConfig& config) {
  TrkLine1A->SetPosition(config.LevelHf());
  TrkLine1B->SetPosition(config.LevelLf());
  AtmRainCb->setChecked(config.Option2(TDeviceConfig::AtmRain));
  AtmWindCb->setChecked(config.Option2(TDeviceConfig::AtmWind));
  PreallNevoNetCb->setChecked(config.Option(TDeviceConfig::NetPrealarms));
  CanCallCb->setChecked(config.Option(TDeviceConfig::CanCall));
  CanAnswerCb->setChecked(config.Option(TDeviceConfig::CanAnswer));
  SimArmCB->setChecked(config.Option(TDeviceConfig::SimArm));
  BuzzerOnPrealCb->setChecked(config.Option(TDeviceConfig::BuzzerOnPrealarm));
  BuzzerOnAlarmCb->setChecked(config.Option(TDeviceConfig::BuzzerOnAlarm));
  InizioTimerTp->setTime(SecondsToPickerTime(config.ArmTimerStart()));
  FineTimerTp->setTime(SecondsToPickerTime(config.ArmTimerEnd()));
  EnableArmTimerCb->setChecked(config.Option(TDeviceConfig::ArmTimerEnabled));
  // Simulated ARM disables the ARM timer controls.
  TimerDiArmGr->setEnabled(!config.Option(TDeviceConfig::SimArm));
  TelefonoLb->setText(QString::fromStdString(AnsiToUtf8(config.PhoneNumber())));
  // Levels 1..4 map to items 0..3.
  LivSicL1RG->SetItemIndex(static_cast<int>(config.DedevureLevel()) - 1);
  NumRingsSe->setValue(config.Rings());
  RtermSe->setValue(config.Termination());
}

void TConfigEditor::ControlsToRecord(TDeviceConfig& config) const {
  // Every field is written from its control, so each change sends the whole record, not only the
  // field that moved.
  config.SetLevelHf(static_cast<std::uint8_t>(TrkLine1A->Position()));
  config.SetLevelLf(static_cast<std::uint8_t>(TrkLine1B->Position()));
  config.SetOption2(TDeviceConfig::AtmRain, AtmRainCb->isChecked());
  config.SetOption2(TDeviceConfig::AtmWind, AtmWindCb->isChecked());
  config.SetOption(TDeviceConfig::SimArm, SimArmCB->isChecked());
  config.SetOption(TDeviceConfig::NetPrealarms, PreallNevoNetCb->isChecked());
  config.SetOption(TDeviceConfig::CanAnswer, CanAnswerCb->isChecked());
  config.SetOption(TDeviceConfig::CanCall, CanCallCb->isChecked());
  config.SetOption(TDeviceConfig::BuzzerOnPrealarm, BuzzerOnPrealCb->isChecked());
  config.SetOption(TDeviceConfig::BuzzerOnAlarm, BuzzerOnAlarmCb->isChecked());
  config.SetArmTimerStart(PickerTimeToSeconds(InizioTimerTp->time()));
  config.SetArmTimerEnd(PickerTimeToSeconds(FineTimerTp->time()));
  config.SetOption(TDeviceConfig::ArmTimerEnabled, EnableArmTimerCb->isChecked());
  SetTermination(config, RtermSe->value());
  config.SetDedevureLevel(static_cast<std::uint8_t>(LivSicL1RG->ItemIndex() + 1));
  config.SetRings(static_cast<std::uint8_t>(NumRingsSe->value()));
  config.SetPhoneNumber(Utf8ToAnsi(TelefonoLb->text().toStdString()));
}

void TConfigEditor::ScheduleConfigSend() {
  // Stop then start restarts the countdown, so the write follows the last change of a burst.
  UpDateTimer->stop();
  UpDateTimer->start();
}

void TConfigEditor::ChangeConfigClick() {
  if (Updating) return;
  // The slider timer is stopped because this copy already includes the slider positions.
  UpdateSliderTimer->stop();
  Updating = true;
  // Without a controller nothing is recorded, but the ARM timer group is still updated and a send
  // is still scheduled.
  if (Controller) Controller->UpdateConfig([this](TDeviceConfig& config) { ControlsToRecord(config); });
  TimerDiArmGr->setEnabled(!SimArmCB->isChecked());
  Updating = false;
  // Called after Updating is cleared so that listeners may change controls normally.
  if (RecordChanged) RecordChanged();
  ScheduleConfigSend();
}

void TConfigEditor::TrkLine1BValueChange() {
  if (Updating) return;
  UpdateSliderTimer->stop();
  UpdateSliderTimer->start();
}

bool TConfigEditor::UpDateTimerTimer() {
  UpDateTimer->stop();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  if (auto* form = StoreBtn->window()) form->repaint();
  // The wait cursor and the repaint are processed before the write starts.
  QApplication::processEvents();
  // Without a controller nothing is sent and false is returned.
  const bool sent = Controller && Controller->WriteConfig();
  QApplication::restoreOverrideCursor();
  // Storing becomes possible after any write attempt, whether or not the board took the record.
  SetStoreEnabled(true);
  return sent;
}

bool TConfigEditor::StoreBtnClick() {
  if (StopMonitor) StopMonitor();
  // A record the board refused to take must not be reported as stored: the
  // store would only keep the board's old one.
  const bool sent = UpDateTimerTimer();
  // Disabled while the store runs. It stays disabled after success until the next write and is
  // re-enabled on failure so the user can retry.
  SetStoreEnabled(false);
  const bool stored = sent && Controller && Controller->StoreConfig();
  if (!stored) {
    SetStoreEnabled(true);
    ShowError(Translated("Errore nella memorizzazione della configurazione"));
  }
  return stored;
}

void TConfigEditor::DefaultBtnClick() {
  Updating = true;
  if (StopMonitor) StopMonitor();
  // The defaults go into the controller's record; the controls then reload from it and the record
  // is written at once instead of after the delay.
  if (Controller) Controller->UpdateConfig([](TDeviceConfig& config) { SetConfigDefaults(config); });
  LoadControls();
  if (RecordChanged) RecordChanged();
  UpDateTimerTimer();
  Updating = false;
}

void TConfigEditor::StopTimers() {
  // Pending changes that are dropped here are never sent.
  UpDateTimer->stop();
  UpdateSliderTimer->stop();
}

void TConfigEditor::SetStoreEnabled(bool enabled) {
  StoreBtn->setEnabled(enabled);
  MemorizzaConfigurazioneMi->setEnabled(enabled);
}
