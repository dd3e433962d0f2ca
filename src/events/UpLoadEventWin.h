#pragma once
// "Prelevamento eventi": the event download with its progress, an Abort
// button and the outcome shown at the end.

#include <QDialog>
#include <functional>
#include <memory>

#include "events/EventDownload.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

class TUpLoadEventFrm : public QDialog {
  Q_OBJECT
public:
  explicit TUpLoadEventFrm(QWidget* parent = nullptr);
  ~TUpLoadEventFrm() override;

  // Asks for a note, runs one complete download into `fileName` and shows its
  // outcome; returns when everything is finished.
  void DownloadEvents(const QString& fileName, TQr5Requests& controller);

  // The running download, for tests (null when idle).
  TTransferTask* RunningTask() { return Task ? &Task->Progress() : nullptr; }

  // Whether the communication library can be used at all (tests without it say yes).
  std::function<bool()> LibraryReady;
  // The clock of the download (the file's date and the dump's name).
  std::function<TDateTime()> Now = NowDateTime;

  QLabel* StatusLb = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QPushButton* AbortBtn = nullptr;
  QTimer* Timer1 = nullptr;

public slots:
  void RetranslateUi();
  void AbortBtnClick();
  void Timer1Timer();

protected:
  // No way out but Abort or the end of the download.
  void reject() override {}

private:
  void ShowOutcome();

  std::unique_ptr<TUpLoadEventTask> Task;
};

// Created once at start-up (tests create it when they need it).
extern TUpLoadEventFrm* UpLoadEventFrm;
