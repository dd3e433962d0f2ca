#include "app/SignalShutdown.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <csignal>

#include "shell/StartWin.h"
#include "widgets/Logging.h"

namespace {

int SignalPipe[2] = {-1, -1};
constexpr int ClosingAttempts = 60;  // × 50 ms: then the event loops are simply ended
constexpr int ClosingRetryMs = 50;

// Only async-signal-safe work here: one byte into the pipe.
void OnSignal(int signalNumber) {
  const char byte = static_cast<char>(signalNumber);
  const int saved = errno;
  (void)::write(SignalPipe[1], &byte, 1);
  errno = saved;
}

// Modal loops nest (console, then a box inside it): end the innermost, let
// its loop return, then the next, and finally close the start form.
void CloseModalsThenStartForm(int attempt) {
  if (QWidget* modal = QApplication::activeModalWidget()) {
    if (attempt >= ClosingAttempts) {
      qCWarning(lcApp) << "a window did not close after a signal: ending the event loops";
      QCoreApplication::exit(0);
      return;
    }
    if (auto* dialog = qobject_cast<QDialog*>(modal))
      dialog->done(QDialog::Rejected);
    else
      modal->close();
    QTimer::singleShot(ClosingRetryMs, [attempt] { CloseModalsThenStartForm(attempt + 1); });
    return;
  }
  if (StartFrm)
    StartFrm->close();
  else
    QCoreApplication::quit();
}

}  // namespace

void InstallSignalShutdown() {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, SignalPipe) != 0) {
    qCWarning(lcApp) << "signals end the program abruptly: no signal pipe";
    return;
  }
  (void)::fcntl(SignalPipe[1], F_SETFL, O_NONBLOCK);
  auto* notifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, qApp);
  QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
    char byte = 0;
    if (::read(SignalPipe[0], &byte, 1) != 1) return;
    qCInfo(lcApp) << "signal" << int(byte) << "received: closing";
    CloseModalsThenStartForm(0);
  });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) (void)::sigaction(signalNumber, &action, nullptr);
}
