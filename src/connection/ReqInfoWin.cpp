#include "connection/ReqInfoWin.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "common/Translate.h"
#include "widgets/FormPlacement.h"
#include "link/Qr5Controller.h"

TReqSuInfoFrm* ReqSuInfoFrm = nullptr;

TReqSuInfoFrm::TReqSuInfoFrm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ReqSuInfoFrm"));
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
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Label);
  setFixedSize(260, 80);

  Timer = new QTimer(this);
  Timer->setObjectName(QStringLiteral("Timer"));
  Timer->setInterval(100);
  Timer->setSingleShot(true);
  connect(Timer, &QTimer::timeout, this, &TReqSuInfoFrm::TimerTimer);
  RetranslateUi();
}

void TReqSuInfoFrm::RetranslateUi() { Label->setText(QString::fromUtf8(_("Attendere prego.."))); }

bool TReqSuInfoFrm::WaitForLink(TQr5Controller* controller) {
  Controller = controller;
  CentreOnOwner(this);
  Timer->start();
  const int result = exec();
  Controller = nullptr;
  return result == QDialog::Accepted;
}

void TReqSuInfoFrm::done(int result) {
  Timer->stop();
  QDialog::done(result);
}

void TReqSuInfoFrm::TimerTimer() {
  Timer->stop();
  if (Controller == nullptr || Controller->IsLinkFailed() || !Controller->IsLinkOk()) {
    reject();
    return;
  }
  if (Controller->IsPolling()) {
    accept();
    return;
  }
  Timer->start();
}
