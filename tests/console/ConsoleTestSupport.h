#pragma once
// Helpers of the console tests: bounded waits, a console form per test, and
// a controller that never runs so that a test can play the board's part.

#include <QApplication>
#include <QElapsedTimer>
#include <functional>
#include <memory>

#include "widgets/Dialogs.h"
#include "widgets/ScriptedDialogs.h"
#include "console/MainWin.h"
#include "link/NciBinding.h"
#include "link/Qr5Controller.h"
#include "app/Forms.h"
#include "connection/StartupSettings.h"

namespace consoletest {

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

inline void ProcessFor(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A console form of its own, registered as the program's main form, with
// scripted dialogs and start-up settings restored afterwards.
class TConsoleFixture {
public:
  TConsoleFixture() : SavedSettings(StartupSettings()) {
    SetDialogs(&Dialogs);
    Form = std::make_unique<TMainFrm>();
    MainFrm = Form.get();
  }
  ~TConsoleFixture() {
    if (Form->isVisible()) Form->done(QDialog::Rejected);
    Form->Editor->SetController(nullptr);
    Form->Controller.reset();
    MainFrm = nullptr;
    Form.reset();
    SetDialogs(nullptr);
    StartupSettings() = SavedSettings;
  }
  TConsoleFixture(const TConsoleFixture&) = delete;
  TConsoleFixture& operator=(const TConsoleFixture&) = delete;

  // A controller that is never started: nothing but the test changes it.
  void GiveIdleController() {
    Form->Controller = std::make_unique<TQr5Controller>(TConnectionParams{}, TMainFrm::DeviceCode, std::string(),
                                                        TMainFrm::PassDelayMs, UnboundLibrary, DirectInvoker());
    Form->Editor->SetController(Form->Controller.get());
  }

  TScriptedDialogs Dialogs;
  std::unique_ptr<TMainFrm> Form;

private:
  TStartupSettings SavedSettings;
  TNciBinding UnboundLibrary;
};

}  // namespace consoletest
