#pragma once
// The board's configuration on the console: the editing controls, the record
// to and from the controls, the delayed send after a change and the store.
// The record itself stays in the controller; it is read and written only
// through GetConfig/UpdateConfig.

#include <QObject>
#include <QTime>
#include <cstdint>
#include <functional>

#include "link/DeviceData.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimeEdit;
class QTimer;
class QWidget;
class TLevelSlider;
class TQr5Requests;
class TRadioGroup;
class TTranslatedTexts;

// Time picker <-> seconds after midnight; the half second absorbs truncation.
QTime SecondsToPickerTime(std::uint32_t seconds);
std::uint32_t PickerTimeToSeconds(const QTime& time);

class TConfigEditor : public QObject {
  Q_OBJECT
public:
  static constexpr int SendDelayMs = 1000;
  static constexpr int SliderDelayMs = 300;

  // `updating` is the form's guard flag, shared with the file commands.
  TConfigEditor(TTranslatedTexts& texts, QWidget* owner, bool& updating);

  // The connection whose working record is edited; nullptr: none.
  void SetController(TQr5Requests* controller) { Controller = controller; }
  // Run before a send or store: the live monitor stops, as on every command.
  std::function<void()> StopMonitor;
  // The working record was changed from these controls: other views show it.
  std::function<void()> RecordChanged;

  void LoadControls();
  // Only the two level sliders, from the record (another view moved them).
  void LoadLevels();
  // An edit not yet sent goes out now; false when there was none or it failed.
  bool SendPendingChange();
  bool HasPendingChange() const;
  void ScheduleConfigSend();
  void ChangeConfigClick();
  void TrkLine1BValueChange();
  // Sends the working record; false when the board did not take it.
  bool UpDateTimerTimer();
  // Sends and stores; false (after the error box) when either failed.
  bool StoreBtnClick();
  void DefaultBtnClick();
  // The form closes: a pending send is dropped.
  void StopTimers();
  void SetStoreEnabled(bool enabled);

  bool& Updating;

  QWidget* ControlloTs = nullptr;
  QWidget* VarieTs = nullptr;
  QWidget* ArmTs = nullptr;

  TRadioGroup* LivSicL1RG = nullptr;
  QSpinBox* RtermSe = nullptr;
  QCheckBox* AtmRainCb = nullptr;
  QCheckBox* AtmWindCb = nullptr;
  QPushButton* DefaultBtn = nullptr;

  QGroupBox* ModemGr = nullptr;
  QCheckBox* CanCallCb = nullptr;
  QLineEdit* TelefonoLb = nullptr;
  QCheckBox* CanAnswerCb = nullptr;
  QSpinBox* NumRingsSe = nullptr;
  QGroupBox* BuzzerGr = nullptr;
  QCheckBox* BuzzerOnPrealCb = nullptr;
  QCheckBox* BuzzerOnAlarmCb = nullptr;
  QGroupBox* NevoNetGr = nullptr;
  QCheckBox* PreallNevoNetCb = nullptr;

  QCheckBox* SimArmCB = nullptr;
  QGroupBox* TimerDiArmGr = nullptr;
  QCheckBox* EnableArmTimerCb = nullptr;
  QTimeEdit* InizioTimerTp = nullptr;
  QTimeEdit* FineTimerTp = nullptr;

  QGroupBox* LivelliGr = nullptr;
  TLevelSlider* TrkLine1B = nullptr;  // "LINE LF"
  TLevelSlider* TrkLine1A = nullptr;  // "LINE HF"

  QPushButton* StoreBtn = nullptr;
  QAction* MemorizzaConfigurazioneMi = nullptr;

  QTimer* UpDateTimer = nullptr;
  QTimer* UpdateSliderTimer = nullptr;

private:
  void CreateControlloPage(TTranslatedTexts& texts, QWidget* owner);
  void CreateVariePage(TTranslatedTexts& texts, QWidget* owner);
  void CreateArmPage(TTranslatedTexts& texts, QWidget* owner);
  void CreateLevels(TTranslatedTexts& texts, QWidget* owner);
  void CreateStore(TTranslatedTexts& texts, QWidget* owner);
  void ConnectChanges();
  void ShowRecord(const TDeviceConfig& config);
  void ControlsToRecord(TDeviceConfig& config) const;

  TQr5Requests* Controller = nullptr;
};
