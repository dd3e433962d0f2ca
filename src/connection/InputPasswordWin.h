#pragma once
#include <QDialog>
#include <string>

class QLineEdit;
class QPushButton;

// The board-password prompt.
class TInputPasswordFrm : public QDialog {
  Q_OBJECT
public:
  explicit TInputPasswordFrm(QWidget* parent = nullptr);
  // Clears the edit, shows modally, copies the edit back whatever closed it.
  void AskBoardPassword(std::string& password);
  QLineEdit* Psw = nullptr;
  QPushButton* OkBtn = nullptr;

public slots:
  void RetranslateUi();
};

// Created once at start-up (tests create it when they need it).
extern TInputPasswordFrm* InputPasswordFrm;
