#pragma once
// The service console of one connected board: status LEDs, clock, event
// count, link state, live charts and the configuration controls.

#include <QDialog>
#include <QString>
#include <QTime>
#include <cstdint>
#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "common/DateTime.h"
#include "link/ConnectionParams.h"
#include "link/DeviceData.h"

class QAction;
class QActionGroup;
class QCheckBox;
class QChart;
class QChartView;
class QGroupBox;
class QLabel;
class QLineEdit;
class QLineSeries;
class QMenu;
class QMenuBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTimeEdit;
class QTimer;
class QToolButton;
class QValueAxis;
class TALed;
class TLevelSlider;
class TPictureBox;
class TQr5Controller;
class TRadioGroup;

// "dd-mm-yyyy hh:nn" of a platform date-time; "--" when it cannot be decoded.
QString ClockToText(TDateTime clock);
// Time picker <-> seconds after midnight; the half second absorbs truncation.
QTime SecondsToPickerTime(std::uint32_t seconds);
std::uint32_t PickerTimeToSeconds(const QTime& time);

class TMainFrm : public QDialog {
  Q_OBJECT
public:
  static constexpr std::int32_t DeviceCode = 20;
  static constexpr std::int32_t PassDelayMs = 20;
  static constexpr int RefreshTickLimit = 21;
  static constexpr int ClientWidth = 648, ClientHeight = 581;
  static constexpr int ChartWindow = 180;

  explicit TMainFrm(QWidget* parent = nullptr);
  ~TMainFrm() override;

  // One connection from start to end; returns once the controller is gone.
  void RunConsole(const TConnectionParams& params);
  void LoadControls();
  void ScheduleConfigSend();
  void SetMonitorStop();
  void ClearCharts();

  // Connection state.
  TConnectionParams Params;
  std::string LinkPassword;
  std::unique_ptr<TQr5Controller> Controller;
  TDeviceIdentity Identity{};
  std::int32_t RefreshTicks = 0;
  bool Updating = false;
  bool Triggered = false;
  std::int32_t SampleIndex = 0;

  // Components.
  QMenuBar* MainMenu = nullptr;
  TPictureBox* Image1 = nullptr;
  QTabWidget* PageControl = nullptr;
  QWidget* StoricoTs = nullptr;
  QWidget* ControlloTs = nullptr;
  QWidget* VarieTs = nullptr;
  QWidget* ArmTs = nullptr;

  QLabel* DataOraSt = nullptr;
  QLabel* NumeroEventiLb = nullptr;
  QPushButton* PrelevaEventiBtn = nullptr;
  QPushButton* SincroOraBtn = nullptr;
  QPushButton* CancellaEventiBtn = nullptr;
  QPushButton* VisualizzaEventiBtn = nullptr;
  QPushButton* MandaEventiBtn = nullptr;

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

  QPushButton* AboutBtn = nullptr;
  QPushButton* ChangePswBtn = nullptr;
  QPushButton* LoadBtn = nullptr;
  QPushButton* SaveBtn = nullptr;
  QPushButton* StoreBtn = nullptr;
  QPushButton* CloseBtn = nullptr;

  QGroupBox* ScopeModeRG = nullptr;
  QRadioButton* StopRb = nullptr;
  QRadioButton* AutomaticoRb = nullptr;
  QRadioButton* ContinuoRb = nullptr;
  QToolButton* FullScreenBtn = nullptr;
  QChartView* LineBChart = nullptr;  // "LINE LF"
  QChartView* LineAChart = nullptr;  // "LINE HF"
  QLineSeries* LineBang = nullptr;
  QLineSeries* LineAang = nullptr;
  QValueAxis* LineBXAxis = nullptr;
  QValueAxis* LineAXAxis = nullptr;

  TALed* LinkLed = nullptr;
  QGroupBox* LivelliGr = nullptr;
  TLevelSlider* TrkLine1B = nullptr;  // "LINE LF"
  TLevelSlider* TrkLine1A = nullptr;  // "LINE HF"

  QGroupBox* IngressiGr = nullptr;
  TALed* AtmLed = nullptr;
  TALed* InpResetLed = nullptr;
  TALed* TamperLed = nullptr;
  TALed* ArmLed = nullptr;
  TALed* ManomCavoLed = nullptr;
  QGroupBox* UsciteGr = nullptr;
  TALed* ManomLed = nullptr;
  TALed* AllarmeLed = nullptr;
  TALed* Oc1Led = nullptr;
  TALed* Oc2Led = nullptr;
  TALed* Oc3Led = nullptr;

  QAction* CaricaConfigurazione1 = nullptr;
  QAction* SalvaConfigurazione1 = nullptr;
  QAction* InviaemailinNEVO1 = nullptr;
  QAction* Aggiornaswapplicativo1 = nullptr;
  QAction* Aggiornafirmware1 = nullptr;
  QAction* Exit1 = nullptr;
  QAction* SchermoIntero1 = nullptr;
  QAction* Eventi1 = nullptr;
  QAction* StopMi = nullptr;
  QAction* AutomaticoMi = nullptr;
  QAction* ContinuoMi = nullptr;
  QAction* Oscilloscopio1 = nullptr;
  QAction* CambiaPassword1 = nullptr;
  QAction* MemorizzaConfigurazioneMi = nullptr;
  QAction* ScaricaEventi1 = nullptr;
  QAction* CancellaEventi1 = nullptr;
  QAction* Sincronizzaora1 = nullptr;
  QAction* About1 = nullptr;

  QTimer* Timer = nullptr;
  QTimer* UpDateTimer = nullptr;
  QTimer* UpdateSliderTimer = nullptr;

public slots:
  void OnControllerRx(TQr5Controller* sender);
  void TimerTimer();
  void SincroOraBtnClick();
  void AboutBtnClick();
  void Oscilloscopio1Click();
  void Image1DblClick();
  void Exit1Click();
  void reject() override;
  // Sets every text again after a change of language.
  void RetranslateUi();

protected:
  void FormCreate();
  void FormShow();
  void FormCloseQuery(bool& canClose);
  void FormClose();
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

  // Forms of later stages open from these; until then they do nothing.
  virtual void ShowAboutBox(std::uint32_t firmwareVersion, const std::uint8_t (&versions)[36]);
  virtual void ShowOscilloscope();
  virtual void ShowDebugConsole();
  // True when the full-screen charts took the levels instead of this form.
  virtual bool HandLevelsToFullScreen(const TLineLevels& levels);
  virtual void ProcessChartSample(const TLineLevels& levels);

private:
  void CreateMenu();
  void CreatePicture(int top);
  void CreatePages(int top);
  void CreateStoricoPage();
  void CreateControlloPage();
  void CreateVariePage();
  void CreateArmPage();
  void CreateCommandButtons(int top);
  void CreateMonitorPanel(int top);
  QChartView* CreateLineChart(const char* title, QLineSeries*& series, QValueAxis*& xAxis);
  void CreateLevelsPanel(int top);
  void CreateLedGroups(int top);
  void ShowStatus(const TDeviceStatus& status);
  void ClearStatusDisplay();
  void TearDownController();

  // A translated text property, remembered so that a change of language can set it again.
  template <typename T>
  T* Text(T* object, const char* property, const char* msgid) {
    ApplyText(object, property, msgid);
    return object;
  }
  void ApplyText(QObject* object, const char* property, const char* msgid);
  void SetHint(QObject* object, const char* msgid);
  QLabel* AddLabel(QWidget* parent, const char* msgid, int x, int y, int w, int h);
  void TranslateTabs();
  void UpdateCaption();

  struct TUiText {
    QPointer<QObject> Target;
    const char* Property;
    const char* MsgId;
  };
  std::vector<TUiText> UiTexts;
  bool CaptionShowsIdentity = false;
  bool CloseQueryOpen = false;
};

// Created once at start-up (tests create it when they need it).
extern TMainFrm* MainFrm;
