#pragma once
// The service console of one connected board. The form wires its parts: the
// status panel, the configuration editor, the live charts and the commands
// that lead to the other service functions.

#include <QDialog>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "console/ConfigEditor.h"
#include "console/LiveCharts.h"
#include "console/StatusPanel.h"
#include "link/ConnectionParams.h"
#include "link/DeviceData.h"
#include "widgets/TranslatedTexts.h"

class QMenuBar;
class QScrollArea;
class QTabWidget;
class QTimer;
class TConsoleCommands;
class TFullScreenFrm;
class TLivelliFrm;
class TPictureBox;
class TQr5Controller;

// How a firmware update ended for the console: nothing was sent (the user
// said no, or the file was refused), or the board restarted and the link is
// back, or it is not.
enum class TFirmwareUpdateEnd { NothingSent, LinkBack, LinkLost };

// What the console hands to the forms of other folders; set by the form
// registry. An unset hook does nothing.
struct TConsoleServices {
  std::function<void(const QString& fileName, TQr5Controller* controller)> DownloadEvents;
  std::function<void(const QString& fileName)> ShowEventFile;
  std::function<void(QWidget* form)> SendEventMail;
  // The software updates confirm, pick the file, send it and show the
  // outcome themselves; `stopMonitor` runs once a file is chosen (and, after
  // a firmware restart, once the link is back). When the link did not come
  // back the user was told, and the console closes.
  using TStopMonitor = std::function<void()>;
  std::function<void(QWidget* owner, TQr5Controller* controller, const TStopMonitor& stopMonitor)> UpdateApplication;
  std::function<TFirmwareUpdateEnd(QWidget* owner, TQr5Controller* controller, const TStopMonitor& stopMonitor)>
      UpdateFirmware;
  std::function<void(TQr5Controller* controller)> Oscilloscope;
  std::function<void(TQr5Controller* controller)> DebugConsole;
  std::function<void(std::uint32_t firmwareVersion, const TVersionBlock& versions)> AboutBox;
  // The connection is over: forget the controller.
  std::function<void()> ConnectionEnded;
  // The configuration file: false with the error text to show.
  std::function<bool(const std::string& path, const TDeviceConfig& config, std::string& error)> SaveConfigFile;
  std::function<bool(const std::string& path, TDeviceConfig& config, std::string& error)> LoadConfigFile;
};

class TMainFrm : public QDialog {
  Q_OBJECT
public:
  static constexpr std::int32_t DeviceCode = 20;
  static constexpr std::int32_t PassDelayMs = 20;
  static constexpr int RefreshTickLimit = 21;
  static constexpr int ClientWidth = 648, ClientHeight = 581;
  static constexpr int BoardPasswordMin = 3, BoardPasswordMax = 10;

  explicit TMainFrm(QWidget* parent = nullptr);
  ~TMainFrm() override;

  // One connection from start to end; returns once the controller is gone.
  void RunConsole(const TConnectionParams& params);
  void LoadControls();
  void ScheduleConfigSend() { Editor->ScheduleConfigSend(); }
  void SetMonitorStop() { Charts->SetMonitorStop(); }
  void ClearCharts() { Charts->ClearCharts(); }
  bool StoreBtnClick() { return Editor->StoreBtnClick(); }
  // The default client area, or more where a translation or a font needs it.
  QSize LeastClientSize() const;
  // The least size within `available` (the screen's work area less the
  // window frame); the window grows from there, and the charts take the room.
  void FitToScreen(const QRect& available);

  TConnectionParams Params;
  std::string LinkPassword;
  std::unique_ptr<TQr5Controller> Controller;
  TDeviceIdentity Identity{};
  std::int32_t RefreshTicks = 0;
  bool Updating = false;
  TConsoleServices Services;

  TTranslatedTexts Texts;
  TStatusPanel* Status = nullptr;
  TConfigEditor* Editor = nullptr;
  TLiveCharts* Charts = nullptr;
  TConsoleCommands* Commands = nullptr;
  TFullScreenFrm* FullScreenFrm = nullptr;
  TLivelliFrm* LivelliFrm = nullptr;

  QMenuBar* MainMenu = nullptr;
  QScrollArea* ContentScroll = nullptr;
  QWidget* Content = nullptr;
  TPictureBox* Image1 = nullptr;
  QTabWidget* PageControl = nullptr;
  QWidget* StoricoTs = nullptr;
  QTimer* Timer = nullptr;

public slots:
  void OnControllerRx(TQr5Controller* sender);
  void TimerTimer();
  void SincroOraBtnClick();
  void AboutBtnClick();
  void Oscilloscopio1Click();
  void Image1DblClick();
  void FullScreenBtnClick();
  void ChangePswBtnClick();
  void Exit1Click() { close(); }
  void reject() override { close(); }
  // Sets every text again after a change of language.
  void RetranslateUi();

protected:
  void FormCreate() { ClearCharts(); }
  void FormShow();
  void FormCloseQuery(bool& canClose);
  void FormClose();
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void CreateParts();
  void CreatePages();
  void LayOut();
  void UpdateCaption();
  void TearDownController();

  bool CaptionShowsIdentity = false;
  bool CloseQueryOpen = false;
  // The window frame the last fit allowed for; the window manager tells it
  // only once the window is on screen.
  QSize FittedFrame;
};

// Created once at start-up (tests create it when they need it).
extern TMainFrm* MainFrm;
