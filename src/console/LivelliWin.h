#pragma once
// "Livelli": a small window beside the full-screen charts with which the two
// line sensitivities are changed while watching.

#include <QDialog>
#include <functional>

#include "widgets/TranslatedTexts.h"

class QLabel;
class QSlider;
class TQr5Requests;

class TLivelliFrm : public QDialog {
  Q_OBJECT
public:
  explicit TLivelliFrm(QWidget* parent = nullptr);

  // Shown without waiting, over `over` (a full-screen window would hide it);
  // nullptr: over the window it was over before.
  void ShowLevels(TQr5Requests* controller, QWidget* over = nullptr);
  // The window it stays over from now on; still shown if it was.
  void KeepOver(QWidget* over);
  void LoadLevels();
  // `moved` is the bar the user moved: only its level is written.
  void TrkLineChange(QSlider* moved);
  // The connection is over: never touch its controller again.
  void ConnectionEnded();
  // A level was changed here: the main form shows it and sends the record later.
  std::function<void()> LevelsChanged;

  TQr5Requests* Controller = nullptr;
  TTranslatedTexts Texts;
  bool Updating = false;
  QSlider* TrkLine1A = nullptr;  // "LINE A", the HF level
  QSlider* TrkLine1B = nullptr;  // "LINE B", the LF level
  QLabel* Line1ALivST = nullptr;
  QLabel* Line1BLivST = nullptr;

public slots:
  // Sets every text again after a change of language.
  void RetranslateUi() { Texts.Retranslate(); }

protected:
  void FormClose();
  void closeEvent(QCloseEvent* event) override;
};
