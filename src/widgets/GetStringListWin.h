#pragma once
#include <QDialog>
#include <QStringList>

class QPlainTextEdit;
class QPushButton;

// A few lines of free text typed by the user (the message of an e-mail).
class TGetStringListFrm : public QDialog {
  Q_OBJECT
public:
  explicit TGetStringListFrm(QWidget* parent = nullptr);
  // Shows `lines` for editing; on OK replaces them and returns true, on
  // Cancel leaves them as they were.
  bool EditLines(QStringList& lines);

  QPlainTextEdit* TestoMb = nullptr;
  QPushButton* OkBtn = nullptr;
  QPushButton* CancelBtn = nullptr;

public slots:
  void RetranslateUi();
};

// Created once at start-up (tests create it when they need it).
extern TGetStringListFrm* GetStringListFrm;
