#pragma once
// poll()-based waiting on one descriptor plus the session's cancel signal.

#include <atomic>

#include "Transport.h"

namespace nci {

// Raised to abandon every wait at once (a connection is being replaced or
// deleted); lowered again before the next operation starts.
class CancelSignal {
public:
  CancelSignal();
  ~CancelSignal();
  CancelSignal(const CancelSignal&) = delete;
  CancelSignal& operator=(const CancelSignal&) = delete;

  void Raise();
  void Lower();
  bool IsRaised() const;
  int Fd() const { return EventFd; }

private:
  int EventFd = -1;
  std::atomic<bool> Raised{false};  // read without a system call on every request
};

enum class WaitResult { Ready, TimedOut, Hangup, Cancelled };

// Waits until fd is readable (events = POLLIN) or writable (POLLOUT).
WaitResult WaitFor(int fd, short events, Deadline deadline, const CancelSignal& cancel);

// Sleeps until the deadline; false when cancelled first.
bool SleepUntil(Deadline deadline, const CancelSignal& cancel);

}  // namespace nci
