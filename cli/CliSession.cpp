#include "CliSession.h"

#include <chrono>
#include <thread>

#include "common/Ansi.h"
#include "common/Translate.h"
#include "connection/ConnectionBuilder.h"
#include "link/NciBinding.h"

std::string WithLibraryReason(const std::string& text) {
  const std::string reason = Nci().LastErrorText();
  return reason.empty() ? text : text + ": " + reason;
}

TCliSession::~TCliSession() { Link.reset(); }

bool TCliSession::Open(const TCliOptions& options, const std::string& boardPassword, std::string& error) {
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
    error = buildError.empty() ? "no phone number" : AnsiToUtf8(buildError);
    return false;
  }
  Nci().SetProtocol(1);
  Link = std::make_unique<TQr5Controller>(params, DeviceCode, Utf8ToAnsi(boardPassword), 0, Nci(), DirectInvoker());
  Link->Resume();
  return WaitUntilPolling(LinkWaitMs, error);
}

bool TCliSession::WaitUntilPolling(int timeoutMs, std::string& error) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (Link->IsLinkFailed()) break;
    if (Link->IsPolling()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const std::string reason = Link->FailureReason();
  error = reason.empty() ? WithLibraryReason(_("Impossibile effettuare il collegamento"))
                         : std::string(_("Impossibile effettuare il collegamento")) + ": " + reason;
  return false;
}
