#pragma once
// "Aggiorna firmware": confirm, pick a firmware file, send it while
// TFirmwareUploadFrm shows what is being done, then wait in the same window
// until the restarted board polls again.

#include <QDialog>
#include <QElapsedTimer>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "transfer/FirmwareUpload.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

class TFirmwareUploadFrm : public QDialog {
  Q_OBJECT
public:
  static constexpr int TimerMs = 200;

  // NothingSent: the file was refused (or none was chosen).
  enum TResult { NothingSent, LinkBack, LinkLost };

  explicit TFirmwareUploadFrm(QWidget* parent = nullptr);
  ~TFirmwareUploadFrm() override;

  // Checks the file against the connected board and the user's level, then
  // sends it modally and waits until the restarted board answers, at most
  // `restart.WaitMs` (Annulla stops the wait). A refused file is shown and
  // sends nothing; a failed transfer or a board that stays silent is shown
  // with what is known.
  TResult UploadFirmware(TQr5Requests& link, const QString& fileName, std::int32_t userLevel,
                         const TFirmwareRestart& restart = {});

  QLabel* Label1 = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QPushButton* CancelBtn = nullptr;  // only while the board restarts
  QTimer* Timer1 = nullptr;

public slots:
  void RetranslateUi();
  // Esc and the window's close do nothing while a transfer runs.
  void reject() override;

private slots:
  void Timer1Timer();
  void CancelBtnClick();

private:
  void ShowProgress();

  std::unique_ptr<TTransferTask> Task;
  std::int32_t RestartWaitMs = 0;
  QElapsedTimer RestartClock;  // from the moment the restart wait is seen
};

// Created once at start-up (tests create it when they need it).
extern TFirmwareUploadFrm* FirmwareUploadFrm;

// The menu command. `stopMonitor` runs once a file is chosen and again when
// the link is back. NothingSent: the user said no, chose nothing, or the file
// was refused. LinkLost: the user was told, and the console must close.
TFirmwareUploadFrm::TResult UpdateFirmware(QWidget* owner, TQr5Requests& link, const std::function<void()>& stopMonitor = {},
                    const TFirmwareRestart& restart = {});
