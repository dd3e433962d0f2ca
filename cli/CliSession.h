#pragma once
// One connection to a board for a command: the library bound, a controller
// polling without pause, and the wait until it polls or fails.

#include <memory>
#include <string>

#include "CliOptions.h"
#include "link/Qr5Controller.h"

class TCliSession {
public:
  static constexpr int DeviceCode = 20;
  static constexpr int LinkWaitMs = 75000;  // the library's own connect wait is 60 s

  // What the wait for the link may take beyond the connection's own wait:
  // the version, the login, the configuration and the first status.
  static int LinkWaitFor(int connectWaitMs);

  ~TCliSession();

  // False with `error` (the program's text and the library's reason).
  bool Open(const TCliOptions& options, const std::string& boardPassword, std::string& error);
  // Waits until the controller polls again (after a restart of the link).
  bool WaitUntilPolling(int timeoutMs, std::string& error);
  TQr5Controller& Controller() { return *Link; }

private:
  std::unique_ptr<TQr5Controller> Link;
};

// The library's explanation appended to a program text, when it has one.
std::string WithLibraryReason(const std::string& text);
