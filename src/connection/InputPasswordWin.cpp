#include "connection/InputPasswordWin.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/Ansi.h"
#include "common/Translate.h"
#include "widgets/FormPlacement.h"

TInputPasswordFrm* InputPasswordFrm = nullptr;

TInputPasswordFrm::TInputPasswordFrm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("InputPasswordFrm"));
  // A title but no border icons: the prompt is answered with OK.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  Psw = new QLineEdit(this);
  Psw->setObjectName(QStringLiteral("Psw"));
  Psw->setEchoMode(QLineEdit::Password);
  OkBtn = new QPushButton(this);
  OkBtn->setObjectName(QStringLiteral("OkBtn"));
  OkBtn->setDefault(true);
  connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OkBtn);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Psw);
  layout->addLayout(buttons);
  setMinimumWidth(240);
  RetranslateUi();
}

void TInputPasswordFrm::RetranslateUi() {
  setWindowTitle(QString::fromUtf8(_("Password")));
  OkBtn->setText(QString::fromUtf8(_("OK")));
}

void TInputPasswordFrm::AskBoardPassword(std::string& password) {
  Psw->clear();
  Psw->setFocus();
  CentreOnOwner(this);
  exec();
  password = Utf8ToAnsi(Psw->text().toStdString());
}
