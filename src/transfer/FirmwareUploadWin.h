#pragma once
// "Aggiorna firmware": confirm, pick a firmware file, send it while
// TFirmwareUploadFrm shows progress, then wait until the restarted board
// polls again.

#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class QProgressBar;
class QTimer;
class TQr5Controller;
class TQr5Requests;
class TTransferTask;

class TFirmwareUploadFrm : public QDialog {
  Q_OBJECT
public:
  static constexpr int TimerMs = 200;

  enum TResult { FileRefused, UploadFailed, UploadDone };

  explicit TFirmwareUploadFrm(QWidget* parent = nullptr);
  ~TFirmwareUploadFrm() override;

  // Checks the file against the connected board and the user's level, then
  // sends it modally. A refused file is shown and sends nothing; a failed
  // transfer is shown with what failed. The transfer itself restarts the
  // link once the board has had time to begin its restart.
  TResult UploadFirmware(TQr5Requests& link, const QString& fileName, std::int32_t userLevel);

  QProgressBar* ProgressBar = nullptr;
  QTimer* Timer1 = nullptr;

public slots:
  void RetranslateUi();
  // Esc and the window's close do nothing while a transfer runs.
  void reject() override;

private slots:
  void Timer1Timer();

private:
  std::unique_ptr<TTransferTask> Task;
};

// Created once at start-up (tests create it when they need it).
extern TFirmwareUploadFrm* FirmwareUploadFrm;

// The menu command. `waitForLink` shows the please-wait window until the
// rebuilt link polls (true) or fails (false); `stopMonitor` runs once a file
// is chosen and again when the link is back. False only when the link did
// not come back: the user was told, and the console must close.
bool UpdateFirmware(QWidget* owner, TQr5Requests& link, const std::function<bool()>& waitForLink,
                    const std::function<void()>& stopMonitor = {});
// The same on a real controller, waiting with ReqSuInfoFrm.
bool UpdateFirmware(QWidget* owner, TQr5Controller& controller, const std::function<void()>& stopMonitor = {});
