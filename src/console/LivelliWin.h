#pragma once
// "Livelli": a small window beside the full-screen charts with which the two
// line sensitivities are changed while watching.

#include <QDialog>
#include <functional>

class QLabel;
class QSlider;
class TQr5Requests;

class TLivelliFrm : public QDialog {
  Q_OBJECT
public:
  explicit TLivelliFrm(QWidget* parent = nullptr);

  void ShowLevels(TQr5Requests* controller);
  void LoadLevels();
  void TrkLineChange();
  // The connection is over: never touch its controller again.
  void ConnectionEnded();
  // The main form's delayed send.
  std::function<void()> ScheduleConfigSend;

  TQr5Requests* Controller = nullptr;
  bool Updating = false;
  QSlider* TrkLine1A = nullptr;  // "LINE A", the HF level
  QSlider* TrkLine1B = nullptr;  // "LINE B", the LF level
  QLabel* Line1ALivST = nullptr;
  QLabel* Line1BLivST = nullptr;

protected:
  void FormClose();
  void closeEvent(QCloseEvent* event) override;
};
