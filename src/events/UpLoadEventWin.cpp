#include "events/UpLoadEventWin.h"

#include <QApplication>
#include <QPushButton>

#include "common/Ansi.h"
#include "common/Translate.h"
#include "link/NciBinding.h"
#include "widgets/Dialogs.h"

TUpLoadEventFrm* UpLoadEventFrm = nullptr;

namespace {

QString Tr(const char* text) { return QString::fromUtf8(_(text)); }

}  // namespace

TUpLoadEventFrm::TUpLoadEventFrm(QWidget* parent) : TProgressDialog(QString(), QString(), parent) {
  setObjectName(QStringLiteral("UpLoadEventFrm"));
  LibraryReady = [] { return Nci().IsValid(); };
  RetranslateUi();
}

TUpLoadEventFrm::~TUpLoadEventFrm() = default;

void TUpLoadEventFrm::RetranslateUi() {
  setWindowTitle(Tr("Prelevamento eventi"));
  AbortBtn->setText(Tr("&Abort"));
}

void TUpLoadEventFrm::DownloadEvents(const QString& fileName, TQr5Requests& controller) {
  SetStatusText(QString());
  if (!LibraryReady || !LibraryReady()) return;

  // A cancelled note box still downloads, with an empty note.
  QString note;
  if (!Dialogs().InputBox(parentWidget(), Tr("Note sul prelievo eventi"), Tr("Note"), note)) note.clear();

  TEventDownloadJob job;
  job.FileName = fileName.toStdString();
  job.Note = Utf8ToAnsi(note.toStdString());
  job.Now = Now;
  Task = std::make_unique<TUpLoadEventTask>(controller, std::move(job));
  Follow(Task->Progress());
  controller.SetPollHold(false);
  ShowOutcome();
  Task.reset();
}

void TUpLoadEventFrm::ShowOutcome() {
  TTransferTask& task = Task->Progress();
  const QString text = QString::fromStdString(task.StatusText());
  if (text.isEmpty()) {
    ShowError(Tr("Si è verificato un errore di comunicazione."));
  } else if (task.Outcome() == OutcomeDone) {
    QApplication::beep();
    Dialogs().Information(parentWidget(), text);
  } else {
    ShowError(text + QStringLiteral(" [") + QString::number(task.ErrorCode()) + QStringLiteral("]"));
  }
}
