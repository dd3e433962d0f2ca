#pragma once
#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

// The board-password prompt.
class TInputPasswordFrm : public QDialog {
  Q_OBJECT
public:
  explicit TInputPasswordFrm(QWidget* parent = nullptr);
  // Clears the edit, shows modally, copies the edit back whatever closed it.
  void AskBoardPassword(std::string& password);
  // The board's password, not the user's: the label names the board and,
  // for the network transports, its address.
  static QString BoardLabelText();
  QLabel* BoardLb = nullptr;
  QLineEdit* Psw = nullptr;
  QPushButton* OkBtn = nullptr;

public slots:
  void RetranslateUi();
};

// Created once at start-up (tests create it when they need it).
extern TInputPasswordFrm* InputPasswordFrm;
