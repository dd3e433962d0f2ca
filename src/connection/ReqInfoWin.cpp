/*
 * Shows a frameless please-wait dialog while a controller's link comes up. WaitForLink stores the
 * controller, starts a single-shot 100 ms timer and runs the dialog modally. Each tick of
 * TimerTimer rejects on a failed link, accepts once the controller polls, and otherwise shows the
 * latest attempt and starts the timer again. The done override stops the timer, so no tick runs
 * after the dialog has closed.
 */
#include "connection/ReqInfoWin.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "common/Translate.h"
#include "widgets/FormPlacement.h"
#include "link/Qr5Controller.h"
#include "widgets/Logging.h"

// Set by start-up code, not by the constructor.
TReqSuInfoFrm* ReqSuInfoFrm = nullptr;

TReqSuInfoFrm::TReqSuInfoFrm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ReqSuInfoFrm"));
  // Frameless means there is no title bar or close box; Cancel and Esc are the only ways out.
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setCursor(Qt::WaitCursor);
  Label = new QLabel(this);
  Label->setObjectName(QStringLiteral("Label"));
  Label->setAlignment(Qt::AlignCenter);
  QFont font = Label->font();
  font.setBold(true);
  font.setItalic(true);
  font.setPointSizeF(font.pointSizeF() * 1.5);
  Label->setFont(font);
  Label->setFrameShape(QFrame::Panel);
  Label->setFrameShadow(QFrame::Raised);
  AttemptLb = new QLabel(this);
  AttemptLb->setObjectName(QStringLiteral("AttemptLb"));
  AttemptLb->setAlignment(Qt::AlignCenter);
  AttemptLb->setWordWrap(true);
  AttemptLb->setMaximumWidth(460);
  AttemptLb->hide();
  CancelBtn = new QPushButton(this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  // The button keeps an arrow cursor while the rest of the dialog shows the wait cursor.
  CancelBtn->setCursor(Qt::ArrowCursor);
  // Not auto-default, so focus on the button does not make Enter cancel the wait.
  CancelBtn->setAutoDefault(false);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(6, 0, 6, 6);
  buttons->addStretch();
  buttons->addWidget(CancelBtn);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Label, 1);
  layout->addWidget(AttemptLb, 0, Qt::AlignHCenter);
  layout->addLayout(buttons);
  setMinimumSize(260, 80);

  Timer = new QTimer(this);
  Timer->setObjectName(QStringLiteral("Timer"));
  Timer->setInterval(100);
  // The timer is single-shot and is restarted only by a tick that keeps waiting, so checks never
  // pile up while a tick is still at work.
  Timer->setSingleShot(true);
  connect(Timer, &QTimer::timeout, this, &TReqSuInfoFrm::TimerTimer);
  RetranslateUi();
}

void TReqSuInfoFrm::RetranslateUi() {
  Label->setText(QString::fromUtf8(_("Attendere prego..")));
  CancelBtn->setText(QString::fromUtf8(_("Annulla")));
}

bool TReqSuInfoFrm::WaitForLink(TQr5Controller* controller) {
  Controller = controller;
  // The attempt line from a previous wait is cleared and hidden before the dialog is sized.
  AttemptLb->clear();
  AttemptLb->hide();
  qCInfo(lcConnection) << "waiting for the link";
  adjustSize();
  CentreOnOwner(this);
  Timer->start();
  const int result = exec();
  // Cleared once exec returns, so no tick and no later call keeps using a controller the caller
  // may destroy.
  Controller = nullptr;
  qCInfo(lcConnection) << (result == QDialog::Accepted ? "the link polls the board" : "waiting for the link ended without a link");
  return result == QDialog::Accepted;
}

void TReqSuInfoFrm::done(int result) {
  Timer->stop();
  QDialog::done(result);
}

void TReqSuInfoFrm::TimerTimer() {
  Timer->stop();
  // Failure is tested before polling, so a link that failed is never reported as ready. A missing
  // controller also counts as failure.
  if (Controller == nullptr || Controller->IsLinkFailed() || !Controller->IsLinkOk()) {
    reject();
    return;
  }
  if (Controller->IsPolling()) {
    accept();
    return;
  }
  // Still connecting: the attempt text is refreshed and another check follows in 100 ms.
  ShowAttempt();
  Timer->start();
}

// A link that keeps failing to open says so while the wait goes on.
void TReqSuInfoFrm::ShowAttempt() {
  std::int32_t attempt = 0;
  std::string reason;
  // When the controller has no attempt to report, the line keeps its previous text.
  if (!Controller->ConnectProgress(attempt, reason)) return;
  const QString text = QString::fromUtf8(_("tentativo %1: %2")).arg(attempt).arg(QString::fromUtf8(reason.c_str()));
  // An unchanged text is skipped so the dialog is not laid out again every 100 ms.
  if (text == AttemptLb->text()) return;
  AttemptLb->setText(text);
  // Only the first attempt shown grows the dialog and centres it again; later texts reuse the
  // size.
  if (AttemptLb->isHidden()) {
    AttemptLb->show();
    adjustSize();
    CentreOnOwner(this);
  }
}
