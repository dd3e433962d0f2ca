/*
 * Builds the password-change dialog and checks what was typed. ChangePassword clears the three
 * fields, runs the dialog modally, then hands their texts to PasswordEntryError. The first fault
 * found goes to ShowError, and the call returns false. Only an entry with no fault overwrites the
 * caller's password, converted with Utf8ToAnsi. Focus goes to the current-password field each time
 * the program itself shows the dialog.
 */
#include "widgets/GetPasswordWin.h"

#include "common/Translate.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "common/Ansi.h"
#include "widgets/Dialogs.h"
#include "widgets/TranslatedTexts.h"

namespace {

// Builds "<what>\r<limit> <length> caratteri", with each text part translated: a length of 16 puts
// " 16 " between the limit text and the last word.
QString LengthMessage(const char* what, const char* limit, int length) {
  return Translated(what) + QLatin1Char('\r') + Translated(limit) + QLatin1Char(' ') + QString::number(length) +
         QLatin1Char(' ') + Translated("caratteri");
}

}  // namespace

QString PasswordEntryError(const std::string& current, const QString& typedCurrent, const QString& newPassword,
                           const QString& verification, int maxLength, int minLength) {
  // Counts the QString's UTF-16 units of the typed text, before any conversion to 8-bit.
  const int length = static_cast<int>(newPassword.size());
  // The order of the checks decides which fault is reported: with a maximum of 8, a 10-character
  // new password is reported as too long even if the current password is also wrong.
  if (length > maxLength)
    return LengthMessage(N_("Si e' inserita una password troppo lunga"), N_("sono ammessi max."), maxLength);
  if (length < minLength)
    return LengthMessage(N_("Si e' inserita una password troppo corta"), N_("sono ammessi min."), minLength);
  // The typed current password is compared as 8-bit text after Utf8ToAnsi, to match the 8-bit
  // `current`.
  if (Utf8ToAnsi(typedCurrent.toStdString()) != current) return Translated("Si e' sbagliato a inserire la password");
  if (verification != newPassword) return Translated("Si e' sbagliato a inserire la password nella verifica.");
  return {};
}

TGetPasswordFrm::TGetPasswordFrm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("GetPasswordFrm"));
  setWindowTitle(Translated("Cambio password"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  // All three fields get the same echo mode, mask character and minimum width.
  auto edit = [this](const char* name) {
    auto* e = Named(new QLineEdit(this), name);
    e->setEchoMode(QLineEdit::Password);
    e->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));  // '*'
    e->setMinimumWidth(160);
    return e;
  };
  PasswordEB = edit("PasswordEB");
  NewPasswordEB = edit("NewPasswordEB");
  VerificaEB = edit("VerificaEB");
  auto* fields = new QFormLayout;
  fields->setLabelAlignment(Qt::AlignRight);
  fields->addRow(Translated("Password attuale:"), PasswordEB);
  fields->addRow(Translated("Nuova Password:"), NewPasswordEB);
  fields->addRow(Translated("Verifica:"), VerificaEB);
  auto* buttons = new QDialogButtonBox(this);
  // OK is the default button, so Enter in any field accepts the dialog.
  buttons->addButton(Translated("&OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
  buttons->addButton(Translated("&Cancel"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

bool TGetPasswordFrm::ChangePassword(std::string& password, int maxLength, int minLength) {
  // Clearing first means a reused dialog never shows the previous call's entry.
  for (QLineEdit* e : {PasswordEB, NewPasswordEB, VerificaEB}) e->clear();
  // Cancel, or closing the window, leaves `password` untouched.
  if (exec() != QDialog::Accepted) return false;
  const QString error = PasswordEntryError(password, PasswordEB->text(), NewPasswordEB->text(), VerificaEB->text(),
                                           maxLength, minLength);
  if (!error.isEmpty()) {
    ShowError(error);
    return false;
  }
  // Reached only when every check passed.
  password = Utf8ToAnsi(NewPasswordEB->text().toStdString());
  return true;
}

bool TGetPasswordFrm::ChangePassword(QWidget* parent, std::string& password, int maxLength, int minLength) {
  // The dialog lives on the stack for this call only.
  TGetPasswordFrm dialog(parent);
  return dialog.ChangePassword(password, maxLength, minLength);
}

void TGetPasswordFrm::FormShow() { PasswordEB->setFocus(); }

void TGetPasswordFrm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous shows come from the window system, such as a restore, so focus moves only when the
  // program shows the dialog.
  if (!event->spontaneous()) FormShow();
}
