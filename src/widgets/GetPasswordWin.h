#pragma once
// "Cambio password": the current password, the new one and its repetition.
// Generic: the caller holds the password and gives the length limits.

#include <QDialog>
#include <QString>
#include <string>

class QLineEdit;

// The first fault of an entry, in the order the user is told about them
// (length, current password, verification); empty when the entry is good.
// `current` is 8-bit text; lengths count characters of the typed text.
QString PasswordEntryError(const std::string& current, const QString& typedCurrent, const QString& newPassword,
                           const QString& verification, int maxLength, int minLength);

class TGetPasswordFrm : public QDialog {
  Q_OBJECT
public:
  explicit TGetPasswordFrm(QWidget* parent = nullptr);

  // Runs the dialog once; true when `password` now holds the new one (8-bit).
  bool ChangePassword(std::string& password, int maxLength, int minLength);
  // The same on a dialog of its own, centred on `parent`.
  static bool ChangePassword(QWidget* parent, std::string& password, int maxLength, int minLength);

  QLineEdit* PasswordEB = nullptr;
  QLineEdit* NewPasswordEB = nullptr;
  QLineEdit* VerificaEB = nullptr;

protected:
  void FormShow();
  void showEvent(QShowEvent* event) override;
};
