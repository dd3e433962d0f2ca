/*
 * Runs the application update command and the modal window that follows its transfer task.
 * UpdateApplication asks for confirmation and a file and stops the monitor.
 * DownloadApplicationFile then builds the task through StartApplicationDownload and hands it to
 * TDownloadFrm::Download. That window polls the task on a single-shot timer until the task ends.
 * Errors come back as text and are shown only after the busy cursor is gone.
 */
#include "transfer/DownloadWin.h"

#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>

#include "link/TransferTask.h"
#include "transfer/ApplicationDownload.h"
#include "transfer/TransferGui.h"
#include "widgets/Dialogs.h"
#include "widgets/FormPlacement.h"

using transfergui::Tr;

TDownloadFrm* DownloadFrm = nullptr;

namespace {

// Reads, checks and sends the program file under the hourglass; false with
// the reason the file was refused or the transfer failed.
bool SendProgramFile(TQr5Requests& link, const QString& fileName, QString& error) {
  const transfergui::TBusyCursor busy;
  std::string refusal;
  std::unique_ptr<TTransferTask> task =
      StartApplicationDownload(link, QFile::encodeName(fileName).toStdString(), refusal);
  if (!task) {
    error = QString::fromUtf8(refusal);
    return false;
  }
  std::unique_ptr<TDownloadFrm> spare;
  TDownloadFrm* form = DownloadFrm;
  // Uses the shared DownloadFrm when it exists; otherwise a window is made for this transfer alone
  // and destroyed through `spare` on return.
  if (form == nullptr) form = (spare = std::make_unique<TDownloadFrm>()).get();
  return form->Download(Tr("Download sw applicativo"), std::move(task), error);
}

}  // namespace

TDownloadFrm::TDownloadFrm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("DownloadFrm"));
  // A title but no border icons: the window closes when the transfer ends.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setCursor(Qt::WaitCursor);
  Label1 = new QLabel(this);
  Label1->setObjectName(QStringLiteral("Label1"));
  ProgressBar = new QProgressBar(this);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  ProgressBar->setRange(0, ApplicationProgressMax);
  // The percentage tells a technician the transfer still moves.
  ProgressBar->setFormat(QStringLiteral("%p%"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(ProgressBar);
  setMinimumWidth(381);

  Timer = new QTimer(this);
  Timer->setObjectName(QStringLiteral("Timer"));
  // Single-shot: TimerTimer restarts it after each poll, so the next poll is scheduled only once
  // the previous one has finished.
  Timer->setInterval(TimerMs);
  Timer->setSingleShot(true);
  connect(Timer, &QTimer::timeout, this, &TDownloadFrm::TimerTimer);
  RetranslateUi();
}

TDownloadFrm::~TDownloadFrm() = default;

void TDownloadFrm::RetranslateUi() { Label1->setText(Tr("Download in corso, attendere prego")); }

bool TDownloadFrm::Download(const QString& caption, std::unique_ptr<TTransferTask> task, QString& error) {
  setWindowTitle(caption);
  ProgressBar->setValue(0);
  Task = std::move(task);
  CentreOnOwner(this);
  Timer->start();
  exec();
  Timer->stop();
  const bool succeeded = Task->Outcome() == OutcomeDone;
  // The error text is taken before Task.reset destroys the task.
  if (!succeeded) error = QString::fromUtf8(Task->StatusText());
  Task.reset();  // joins the thread; the hold is released by then
  return succeeded;
}

void TDownloadFrm::reject() {
  if (Task && Task->Outcome() == OutcomeRunning) return;
  QDialog::reject();
}

void TDownloadFrm::TimerTimer() {
  Timer->stop();
  if (!Task) return;
  ShowProgress();
  // Progress is drawn once more before accepting, so the bar shows the task's last Done value.
  if (Task->Outcome() != OutcomeRunning) {
    accept();
    return;
  }
  Timer->start();
}

void TDownloadFrm::ShowProgress() {
  // The maximum follows the task's Total at every poll; with Total 1000 and Done 990 the bar reads
  // 99%.
  ProgressBar->setMaximum(Task->Total());
  ProgressBar->setValue(Task->Done());
}

bool UpdateApplication(QWidget* owner, TQr5Requests& link, const std::function<void()>& stopMonitor) {
  if (!Dialogs().Question(owner, transfergui::EraseEventsQuestion())) return false;
  TFileDialogOptions options;
  options.Filter = Tr("File Programma Nevo|*.fpn|Tutti i files|*.*");
  options.DefaultExtension = QStringLiteral("fpn");
  options.MultiSelect = true;
  QStringList files;
  // Several files may be selected, but only the first is sent.
  if (!Dialogs().OpenFiles(owner, options, files) || files.isEmpty()) return false;
  // Runs only once confirmation and a file were obtained, so cancelling either leaves the monitor
  // running.
  if (stopMonitor) stopMonitor();
  return DownloadApplicationFile(link, files.first());
}

bool DownloadApplicationFile(TQr5Requests& link, const QString& fileName) {
  QString error;
  if (SendProgramFile(link, fileName, error)) return true;
  ShowError(error);  // once the hourglass is gone
  return false;
}
