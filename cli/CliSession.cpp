/*
 * Opens one board connection for a command. It binds the library, builds connection parameters
 * from the parsed options, creates and resumes a controller, then waits until that controller
 * polls. Failures become a program text with the library's reason appended. Open must have created
 * Link before Controller or WaitUntilPolling are used.
 */
#include "CliSession.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "common/Ansi.h"
#include "common/Translate.h"
#include "connection/ConnectionBuilder.h"
#include "link/LibraryReason.h"
#include "link/NciBinding.h"

std::string WithLibraryReason(const std::string& text) {
  const std::string reason = LibraryReason(Nci());
  return reason.empty() ? text : text + ": " + reason;
}

TCliSession::~TCliSession() { Link.reset(); }

bool TCliSession::Open(const TCliOptions& options, const std::string& boardPassword, std::string& error) {
  // A non-zero result means the library is not loaded, and nothing else is started.
  if (Nci().Bind() != 0) {
    error = "NevoCoInt13.dll not found! (" + Nci().LoadError() + ")";
    return false;
  }
  const TStartupSettings settings = ToStartupSettings(options.Connection);
  const std::string phone = options.Connection.Phone;
  TConnectionParams params;
  std::string buildError;
  const TConnectOutcome outcome = BuildConnectionParams(
      settings, options.Connection.ComPort, [&phone] { return Utf8ToAnsi(phone); }, params, buildError);
  if (outcome != TConnectOutcome::Connect) {
    // A refusal without a text from the builder is reported as a missing phone number.
    error = buildError.empty() ? std::string(_("nessun numero di telefono")) : AnsiToUtf8(buildError);
    return false;
  }
  Nci().SetProtocol(1);
  Link = std::make_unique<TQr5Controller>(params, DeviceCode, Utf8ToAnsi(boardPassword), 0, Nci(), DirectInvoker());
  // For example, --timeout 60 gives 60000 ms, used both as the controller's connect timeout and as
  // the base of the overall wait.
  const int connectWaitMs = static_cast<int>(options.TimeoutSeconds * 1000);
  Link->SetConnectTimeout(connectWaitMs);
  Link->Resume();
  return WaitUntilPolling(LinkWaitFor(connectWaitMs), error);
}

int TCliSession::LinkWaitFor(int connectWaitMs) {
  // Adds a third of the connect wait, clamped between 1000 ms and LinkWaitMs minus the
  // controller's own connect timeout; for example, 2000 ms gives 666, raised to 1000, so 3000 ms
  // in all.
  return connectWaitMs + std::clamp(connectWaitMs / 3, 1000, LinkWaitMs - TQr5Controller::ConnectTimeoutMs);
}

bool TCliSession::WaitUntilPolling(int timeoutMs, std::string& error) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // Checks every 50 ms, and stops early once the link reports failure.
  while (std::chrono::steady_clock::now() < end) {
    if (Link->IsLinkFailed()) break;
    if (Link->IsPolling()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::string reason = Link->FailureReason();
  // No failure reason and no failed link means the wait ran out while the controller was still
  // trying.
  if (reason.empty() && !Link->IsLinkFailed()) {
    // Still trying: the reason is what went wrong so far, if anything did.
    reason = Nci().LastErrorText();
    std::string late = _("nessuna risposta dalla scheda entro %1 s");
    if (const auto at = late.find("%1"); at != std::string::npos)
      late.replace(at, 2, std::to_string((timeoutMs + 999) / 1000));
    reason = reason.empty() ? late : late + " - " + reason;
  }
  error = reason.empty() ? WithLibraryReason(_("Impossibile effettuare il collegamento"))
                         : std::string(_("Impossibile effettuare il collegamento")) + ": " + reason;
  return false;
}
