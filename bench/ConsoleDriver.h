// Drives the service console against qr5-sim over TCP, as a user would:
// shared by the benches and the picture taker that watch the live console.
#pragma once

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "SimProcess.h"
#include "app/Forms.h"
#include "console/FullScreenWin.h"

namespace consoledriver {

// Lets the event loop run for `ms` without spinning (a spinning wait would be measured too).
inline void ProcessFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Calls `action` once `window` has become the active modal window; the watch
// is polled, since the window is shown by a modal call that does not return.
class TWhenShown {
public:
  TWhenShown(std::function<QWidget*()> window, std::function<void()> action)
      : Window(std::move(window)), Action(std::move(action)) {
    Watch.setInterval(20);
    QObject::connect(&Watch, &QTimer::timeout, [this] {
      if (Done || QApplication::activeModalWidget() != Window()) return;
      Done = true;
      Watch.stop();
      Action();
    });
    Watch.start();
  }
  bool Ran() const { return Done; }

private:
  std::function<QWidget*()> Window;
  std::function<void()> Action;
  QTimer Watch;
  bool Done = false;
};

// Runs the console on the simulator's TCP port; `whileShown` runs once the
// main form is up, and the form closes after it. False if it never came up.
inline bool RunConsoleOn(qr5simtest::SimProcess& sim, const std::function<void()>& whileShown) {
  TWhenShown shown([] { return static_cast<QWidget*>(MainFrm); }, [&] {
    whileShown();
    MainFrm->close();
  });
  TConnectionParams params;
  params.SetTransportCode(TConnectionParams::TcpIp);
  params.SetText(TConnectionParams::HostOffset, "127.0.0.1", TConnectionParams::HostMax);
  params.SetInt(TConnectionParams::TcpPortOffset, sim.TcpPort());
  MainFrm->RunConsole(params);
  return shown.Ran();
}

// Opens the full-screen charts from the console; `whileShown` runs once they
// are up, and they close after it.
inline void InFullScreen(const std::function<void(TFullScreenFrm&)>& whileShown) {
  TWhenShown shown([] { return static_cast<QWidget*>(MainFrm->FullScreenFrm); }, [&] {
    whileShown(*MainFrm->FullScreenFrm);
    MainFrm->FullScreenFrm->close();
  });
  MainFrm->Charts->FullScreenBtn->click();
}

}  // namespace consoledriver
