/*
 * Runs a modal dialog that watches a TTransferTask by polling. Follow stores the task, starts a
 * single-shot timer and enters exec. Each tick copies the task's percentage to the bar and then
 * either restarts the timer or, once the task has an outcome, ends exec with it. Abort, Esc and
 * the close box only call Terminate while the task runs, so during that time the window closes
 * only through a tick.
 */
#include "widgets/ProgressDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "link/TransferTask.h"
#include "widgets/FormPlacement.h"
#include "widgets/Logging.h"

TProgressDialog::TProgressDialog(const QString& caption, const QString& abortText, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("ProgressDialog"));
  setWindowTitle(caption);
  StatusLb = new QLabel(this);
  StatusLb->setObjectName(QStringLiteral("StatusLb"));
  StatusLb->setWordWrap(true);
  ProgressPb = new QProgressBar(this);
  ProgressPb->setObjectName(QStringLiteral("ProgressPb"));
  ProgressPb->setRange(0, 100);
  ProgressPb->setValue(0);
  AbortBtn = new QPushButton(abortText.isEmpty() ? QStringLiteral("&Abort") : abortText, this);
  AbortBtn->setObjectName(QStringLiteral("AbortBtn"));
  // Not auto-default, so Enter does not press Abort.
  AbortBtn->setAutoDefault(false);
  connect(AbortBtn, &QPushButton::clicked, this, &TProgressDialog::AbortBtnClick);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(AbortBtn);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(StatusLb);
  layout->addWidget(ProgressPb);
  layout->addLayout(buttons);
  setMinimumWidth(320);

  Timer = new QTimer(this);
  Timer->setObjectName(QStringLiteral("Timer"));
  Timer->setInterval(PollMs);
  // Single-shot and restarted at the end of each tick, so ticks cannot pile up.
  Timer->setSingleShot(true);
  connect(Timer, &QTimer::timeout, this, &TProgressDialog::TimerTimer);
}

void TProgressDialog::SetStatusText(const QString& text) { StatusLb->setText(text); }

int TProgressDialog::Follow(TTransferTask& task) {
  Task = &task;
  ProgressPb->setValue(task.Percent());
  AbortBtn->setEnabled(true);
  CentreOnOwner(this);
  Timer->start();
  const int outcome = exec();
  Timer->stop();
  // Cleared after exec, so a late click or tick does nothing.
  Task = nullptr;
  return outcome;
}

void TProgressDialog::AbortBtnClick() {
  if (Task == nullptr) return;
  qCInfo(lcWidgets).noquote() << windowTitle() << "- abort asked";
  // Disabled so the button cannot be clicked again; Esc still reaches here through reject.
  AbortBtn->setEnabled(false);
  Task->Terminate();
}

void TProgressDialog::reject() {
  // Esc and the close box abort as the button does; the task's outcome closes the window.
  if (Task != nullptr && Task->Outcome() == OutcomeRunning) {
    AbortBtnClick();
    return;
  }
  QDialog::reject();
}

void TProgressDialog::TimerTimer() {
  Timer->stop();
  if (Task == nullptr) return;
  ProgressPb->setValue(Task->Percent());
  const int outcome = Task->Outcome();
  if (outcome != OutcomeRunning) {
    qCInfo(lcWidgets).noquote() << windowTitle() << "- ended with outcome" << outcome;
    // done makes exec in Follow return this outcome.
    done(outcome);
    return;
  }
  Timer->start();
}
