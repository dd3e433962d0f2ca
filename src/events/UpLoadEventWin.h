#pragma once
// "Prelevamento eventi": the event download with its progress, an Abort
// button and the outcome shown at the end.

#include <functional>
#include <memory>

#include "events/EventDownload.h"
#include "widgets/ProgressDialog.h"

class TUpLoadEventFrm : public TProgressDialog {
  Q_OBJECT
public:
  explicit TUpLoadEventFrm(QWidget* parent = nullptr);
  ~TUpLoadEventFrm() override;

  // Asks for a note and whether the board's log is to be cleared (the default),
  // runs one complete download into `fileName` and shows its outcome with the
  // count of events and the files written; returns when everything is finished.
  // Refused with an error box while the link does not poll.
  void DownloadEvents(const QString& fileName, TQr5Requests& controller);

  // The running download, for tests (null when idle).
  TTransferTask* RunningTask() { return Task ? &Task->Progress() : nullptr; }

  // Whether the communication library can be used at all (tests without it say yes).
  std::function<bool()> LibraryReady;
  // The clock of the download (the file's date and the dump's name).
  std::function<TDateTime()> Now = NowDateTime;

public slots:
  void RetranslateUi();

private:
  void ShowOutcome();
  QString FilesText() const;

  std::unique_ptr<TUpLoadEventTask> Task;
};

// Created once at start-up (tests create it when they need it).
extern TUpLoadEventFrm* UpLoadEventFrm;
