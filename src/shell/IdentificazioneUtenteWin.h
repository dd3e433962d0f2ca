#pragma once
#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

// The user identification asked for at start-up when the command line did not say.
class TLogonFrm : public QDialog {
  Q_OBJECT
public:
  explicit TLogonFrm(QWidget* parent = nullptr);
  // Clears both edits, shows modally with the focus on the name, then copies
  // both edits back (Windows-1252) whatever closed the dialog.
  void AskLogon(std::string& userName, std::string& password);

  QLabel* UserLb = nullptr;
  QLabel* PasswordLb = nullptr;
  QLineEdit* User = nullptr;
  QLineEdit* Password = nullptr;
  QPushButton* OkBtn = nullptr;

public slots:
  void RetranslateUi();
};

// Created once at start-up (tests create it when they need it).
extern TLogonFrm* LogonFrm;
