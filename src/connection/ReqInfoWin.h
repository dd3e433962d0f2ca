#pragma once
#include <QDialog>

class QLabel;
class QPushButton;
class QTimer;
class TQr5Controller;

// The please-wait window shown while a link comes up.
class TReqSuInfoFrm : public QDialog {
  Q_OBJECT
public:
  explicit TReqSuInfoFrm(QWidget* parent = nullptr);
  // True once the controller polls the board; false when the link fails or recovers.
  bool WaitForLink(TQr5Controller* controller);
  QLabel* Label = nullptr;
  QLabel* AttemptLb = nullptr;  // the attempt under way and why the last one failed
  QPushButton* CancelBtn = nullptr;  // the same as Esc: give up waiting
  QTimer* Timer = nullptr;

  void done(int result) override;

public slots:
  void RetranslateUi();

private slots:
  void TimerTimer();

private:
  void ShowAttempt();
  TQr5Controller* Controller = nullptr;
};

// Created once at start-up (tests create it when they need it).
extern TReqSuInfoFrm* ReqSuInfoFrm;
