#include "events/UpLoadEventWin.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "common/Ansi.h"
#include "common/Translate.h"
#include "link/NciBinding.h"
#include "widgets/Dialogs.h"

TUpLoadEventFrm* UpLoadEventFrm = nullptr;

namespace {

QString Tr(const char* text) { return QString::fromUtf8(_(text)); }

}  // namespace

TUpLoadEventFrm::TUpLoadEventFrm(QWidget* parent) : QDialog(parent) {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  LibraryReady = [] { return Nci().IsValid(); };

  StatusLb = new QLabel(this);
  StatusLb->setAlignment(Qt::AlignCenter);
  StatusLb->setMinimumWidth(185);
  ProgressBar = new QProgressBar(this);
  ProgressBar->setRange(0, 100);
  AbortBtn = new QPushButton(this);
  Timer1 = new QTimer(this);
  Timer1->setInterval(200);
  Timer1->setSingleShot(true);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(AbortBtn);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(StatusLb);
  layout->addWidget(ProgressBar);
  layout->addLayout(buttons);
  resize(200, 86);

  connect(AbortBtn, &QPushButton::clicked, this, &TUpLoadEventFrm::AbortBtnClick);
  connect(Timer1, &QTimer::timeout, this, &TUpLoadEventFrm::Timer1Timer);
  RetranslateUi();
}

TUpLoadEventFrm::~TUpLoadEventFrm() = default;

void TUpLoadEventFrm::RetranslateUi() {
  setWindowTitle(Tr("Prelevamento eventi"));
  AbortBtn->setText(Tr("&Abort"));
}

void TUpLoadEventFrm::DownloadEvents(const QString& fileName, TQr5Requests& controller) {
  StatusLb->setText(QString());
  Timer1->stop();
  if (!LibraryReady || !LibraryReady()) return;
  AbortBtn->setEnabled(true);

  // A cancelled note box still downloads, with an empty note.
  QString note;
  if (!Dialogs().InputBox(parentWidget(), Tr("Note sul prelievo eventi"), Tr("Note"), note)) note.clear();

  TEventDownloadJob job;
  job.FileName = fileName.toStdString();
  job.Note = Utf8ToAnsi(note.toStdString());
  job.Now = Now;
  ProgressBar->setValue(0);
  Task = std::make_unique<TUpLoadEventTask>(controller, std::move(job));
  Timer1->start();
  exec();
  Timer1->stop();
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

void TUpLoadEventFrm::Timer1Timer() {
  Timer1->stop();
  if (!Task) return;
  TTransferTask& task = Task->Progress();
  ProgressBar->setValue(task.Percent());
  if (task.Outcome() != OutcomeRunning)
    done(task.Outcome());
  else
    Timer1->start();
}

void TUpLoadEventFrm::AbortBtnClick() {
  if (!Task) return;
  Task->Progress().Terminate();
  Timer1->stop();
  AbortBtn->setEnabled(false);
  Timer1->start();
}
