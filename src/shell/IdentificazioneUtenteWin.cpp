/*
 * Runs a modal logon dialog with a name edit and a masked password edit. AskLogon clears both
 * edits, runs the dialog, and returns both texts converted from UTF-8 with Utf8ToAnsi.
 */
#include "shell/IdentificazioneUtenteWin.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/Ansi.h"
#include "common/Translate.h"

TLogonFrm* LogonFrm = nullptr;

TLogonFrm::TLogonFrm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("LogonFrm"));
  // The window has a title and a close button only.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  UserLb = new QLabel(this);
  UserLb->setObjectName(QStringLiteral("UserLb"));
  PasswordLb = new QLabel(this);
  PasswordLb->setObjectName(QStringLiteral("PasswordLb"));
  User = new QLineEdit(this);
  User->setObjectName(QStringLiteral("User"));
  Password = new QLineEdit(this);
  Password->setObjectName(QStringLiteral("Password"));
  // Typed characters are masked, and the text cannot be copied out of the edit.
  Password->setEchoMode(QLineEdit::Password);
  OkBtn = new QPushButton(this);
  OkBtn->setObjectName(QStringLiteral("OkBtn"));
  OkBtn->setDefault(true);
  // OK accepts the dialog; the close button rejects it, and AskLogon reads the edits in either
  // case.
  connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);

  auto* fields = new QFormLayout;
  fields->addRow(UserLb, User);
  fields->addRow(PasswordLb, Password);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OkBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addLayout(buttons);
  setMinimumWidth(300);
  RetranslateUi();
}

void TLogonFrm::RetranslateUi() {
  setWindowTitle(QString::fromUtf8(_("Identificazione utente")));
  UserLb->setText(QString::fromUtf8(_("Nome Utente:")));
  PasswordLb->setText(QString::fromUtf8(_("Password:")));
  OkBtn->setText(QString::fromUtf8(_("OK")));
}

void TLogonFrm::AskLogon(std::string& userName, std::string& password) {
  User->clear();
  Password->clear();
  // Focus is set before exec, so typing starts in the name field.
  User->setFocus();
  exec();
  // The texts are converted to the single-byte encoding that the stored account names and
  // passwords are compared in.
  userName = Utf8ToAnsi(User->text().toStdString());
  password = Utf8ToAnsi(Password->text().toStdString());
}
