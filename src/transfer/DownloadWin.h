#pragma once
// "Aggiorna sw applicativo": confirm, pick a program file, send its download
// image; TDownloadFrm shows the transfer's progress meanwhile.

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QTimer;
class TQr5Requests;
class TTransferTask;

class TDownloadFrm : public QDialog {
  Q_OBJECT
public:
  static constexpr int TimerMs = 100;

  explicit TDownloadFrm(QWidget* parent = nullptr);
  ~TDownloadFrm() override;

  // Shows `task` modally until it ends; true when it succeeded, else
  // `error` says why (already translated).
  bool Download(const QString& caption, std::unique_ptr<TTransferTask> task, QString& error);

  QLabel* Label1 = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QTimer* Timer = nullptr;

public slots:
  void RetranslateUi();
  // Esc and the window's close do nothing while a transfer runs: it ends on its own.
  void reject() override;

private slots:
  void TimerTimer();

private:
  void ShowProgress();

  std::unique_ptr<TTransferTask> Task;
};

// Created once at start-up (tests create it when they need it).
extern TDownloadFrm* DownloadFrm;

// The menu command. `stopMonitor` runs once a file is chosen, before anything
// is read or sent. True when the board took the new application; every
// failure has been shown to the user.
bool UpdateApplication(QWidget* owner, TQr5Requests& link, const std::function<void()>& stopMonitor = {});
// Its second half, once the file is chosen: reads, checks and sends it.
bool DownloadApplicationFile(TQr5Requests& link, const QString& fileName);
