#pragma once
// Helpers of the shell tests: answering modal windows without hanging,
// bounded waits, a private settings file per test.

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include "widgets/Dialogs.h"
#include "widgets/ScriptedDialogs.h"

namespace shelltest {

// Acts once on the next modal window as soon as it is up. If none is handled
// within `limitMs`, whatever is modal is rejected so the test fails instead
// of hanging.
class TModalAnswer {
public:
  explicit TModalAnswer(std::function<void(QDialog*)> act, int limitMs = 5000) : Act(std::move(act)) {
    Clock.start();
    Poll.setInterval(5);
    QObject::connect(&Poll, &QTimer::timeout, [this, limitMs] { Check(limitMs); });
    Poll.start();
  }
  bool Acted() const { return Done; }
  bool TimedOut() const { return Expired; }

private:
  void Check(int limitMs) {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog && !Done) {
      Done = true;
      Poll.stop();
      Act(dialog);
      return;
    }
    if (Clock.elapsed() > limitMs) {
      Expired = true;
      Poll.stop();
      if (dialog) dialog->reject();
    }
  }
  std::function<void(QDialog*)> Act;
  QTimer Poll;
  QElapsedTimer Clock;
  bool Done = false;
  bool Expired = false;
};

// Lets events run until `condition` holds; false after `limitMs`.
inline bool ProcessUntil(const std::function<bool()>& condition, int limitMs = 5000) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > limitMs) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// A fresh settings file for one test; the previous one comes back after.
class TScratchSettings {
public:
  TScratchSettings() : Previous(qgetenv("QR5_SETTINGS_FILE")) {
    qputenv("QR5_SETTINGS_FILE", FileName().toLocal8Bit());
  }
  ~TScratchSettings() { qputenv("QR5_SETTINGS_FILE", Previous); }
  QString FileName() const { return Directory.path() + QStringLiteral("/Config.ini"); }

private:
  QTemporaryDir Directory;
  QByteArray Previous;
};

// Scripted dialogs installed for one test.
class TScriptedScope {
public:
  TScriptedScope() { SetDialogs(&Dialogs); }
  ~TScriptedScope() { SetDialogs(nullptr); }
  TScriptedDialogs Dialogs;
};

}  // namespace shelltest
