#include "events/UpLoadEventWin.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>

#include "common/Ansi.h"
#include "common/Translate.h"
#include "events/EventFile.h"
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
  // A link that does not poll would only keep the dialog at its start for the hold's 20 s.
  if (!controller.IsPolling()) {
    ShowError(Tr("Si è verificato un errore di comunicazione."), Tr("Il collegamento con il controller non è attivo."));
    return;
  }

  // A cancelled note box still downloads, with an empty note. A character the
  // file's code page lacks is said, and the note asked again as typed: a '?'
  // never stands in for it silently.
  QString note;
  std::string ansiNote, refusal;
  for (;;) {
    if (!Dialogs().InputBox(parentWidget(), Tr("Note sul prelievo eventi"), Tr("Note"), note)) {
      ansiNote.clear();
      break;
    }
    if (RecordText(Tr("Note").toStdString(), note.toStdString(), ansiNote, refusal)) break;
    ShowError(QString::fromStdString(refusal));
  }
  // Clearing is the default; "No" keeps a copy on the board.
  const bool clearLog = Dialogs().Question(parentWidget(), Tr("Cancellare gli eventi dal controller dopo il prelievo?"));

  TEventDownloadJob job;
  job.FileName = QFile::encodeName(fileName).toStdString();
  job.Note = ansiNote;
  job.ClearLog = clearLog;
  job.Now = Now;
  Task = std::make_unique<TUpLoadEventTask>(controller, std::move(job));
  Follow(Task->Progress());
  controller.SetPollHold(false);
  ShowOutcome();
  Task.reset();
}

// The files a download left, one a line, after the count of their events.
QString TUpLoadEventFrm::FilesText() const {
  const TEventDownloadResult& result = Task->Result();
  if (!result.FilesWritten) return QString();
  const std::string file = Task->Job().FileName;
  QString text = Tr("Eventi") + QStringLiteral(": ") + QString::number(result.Events);
  for (const std::string& name : {file, CompanionFileName(file), result.DumpName})
    text += QLatin1Char('\n') + QFile::decodeName(QByteArray::fromStdString(name));
  if (!result.Cleared) text += QLatin1Char('\n') + Tr("Gli eventi restano anche nel controller.");
  return text;
}

void TUpLoadEventFrm::ShowOutcome() {
  TTransferTask& task = Task->Progress();
  const QString text = QString::fromStdString(task.StatusText());
  const QString files = FilesText();
  if (text.isEmpty()) {
    ShowError(Tr("Si è verificato un errore di comunicazione."));
  } else if (task.Outcome() == OutcomeDone) {
    QApplication::beep();
    Dialogs().Information(parentWidget(), files.isEmpty() ? text : text + QLatin1Char('\n') + files);
  } else {
    ShowError(text + QStringLiteral(" [") + QString::number(task.ErrorCode()) + QStringLiteral("]"), files);
  }
}
