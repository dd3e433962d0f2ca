/*
 * Waits with poll() on one descriptor together with a CancelSignal, an eventfd that Raise writes
 * and Lower drains, so one Raise wakes every thread waiting on that signal until Lower. The atomic
 * Raised flag answers IsRaised without a system call. Each pass recomputes the timeout from the
 * Deadline, so EINTR or a capped timeout restarts the wait with the time left.
 */
#include "FdWait.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace nci {

CancelSignal::CancelSignal() : EventFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (EventFd < 0) throw std::runtime_error("eventfd failed");
}

CancelSignal::~CancelSignal() {
  if (EventFd >= 0) ::close(EventFd);
}

// The eventfd counter stays nonzero, keeping the descriptor readable, until Lower reads it; one
// read resets the counter however many Raises came before.
void CancelSignal::Raise() {
  Raised = true;
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = ::write(EventFd, &one, sizeof one);
}

void CancelSignal::Lower() {
  std::uint64_t value = 0;
  [[maybe_unused]] const auto got = ::read(EventFd, &value, sizeof value);
  Raised = false;
}

bool CancelSignal::IsRaised() const { return Raised; }

namespace {

int PollTimeout(Deadline deadline) {
  const auto left = Remaining(deadline).count();
  return left > 1000000 ? 1000000 : static_cast<int>(left);
}

}  // namespace

WaitResult WaitFor(int fd, short events, Deadline deadline, const CancelSignal& cancel) {
  for (;;) {
    pollfd fds[2] = {{fd, events, 0}, {cancel.Fd(), POLLIN, 0}};
    const int timeout = PollTimeout(deadline);
    const int n = ::poll(fds, 2, timeout);
    if (n < 0) {
      if (errno == EINTR) continue;
      return WaitResult::Hangup;
    }
    // The cancel descriptor is checked first, so cancellation wins over waiting data; a poll
    // failure other than EINTR is reported as Hangup.
    if (fds[1].revents != 0) return WaitResult::Cancelled;
    if (fds[0].revents & events) return WaitResult::Ready;
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return WaitResult::Hangup;
    if (n == 0 && timeout == 0) return WaitResult::TimedOut;
    if (n == 0 && Clock::now() >= deadline) return WaitResult::TimedOut;
  }
}

bool SleepUntil(Deadline deadline, const CancelSignal& cancel) {
  for (;;) {
    pollfd p{cancel.Fd(), POLLIN, 0};
    const int timeout = PollTimeout(deadline);
    const int n = ::poll(&p, 1, timeout);
    if (n > 0) return false;
    if (n < 0 && errno != EINTR) return Clock::now() >= deadline;
    if (Clock::now() >= deadline) return true;
  }
}

}  // namespace nci
