#pragma once
#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class TTransferTask;

// The modal progress window of a long transfer: it follows the task's
// progress and closes with the task's outcome once the task has one. Abort,
// Esc and the close box only ask the task to stop; the window stays until
// the task says how it ended, so the worker never outlives what it reports to.
class TProgressDialog : public QDialog {
  Q_OBJECT
public:
  static constexpr int PollMs = 200;

  // `abortText` is the button's caption, already translated ("&Abort" when empty).
  explicit TProgressDialog(const QString& caption, const QString& abortText = QString(), QWidget* parent = nullptr);
  // Shows modally until the task ends; returns its outcome (a TTaskOutcome).
  int Follow(TTransferTask& task);
  void SetStatusText(const QString& text);

  QLabel* StatusLb = nullptr;
  QProgressBar* ProgressPb = nullptr;
  QPushButton* AbortBtn = nullptr;
  QTimer* Timer = nullptr;

  void reject() override;

private slots:
  void AbortBtnClick();
  void TimerTimer();

private:
  TTransferTask* Task = nullptr;
};
