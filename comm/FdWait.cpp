#include "FdWait.h"

#include <poll.h>
#include <sys/epoll.h>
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
    if (fds[1].revents != 0) return WaitResult::Cancelled;
    if (fds[0].revents & events) return WaitResult::Ready;
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return WaitResult::Hangup;
    if (n == 0 && timeout == 0) return WaitResult::TimedOut;
    if (n == 0 && Clock::now() >= deadline) return WaitResult::TimedOut;
  }
}

InputWaiter::~InputWaiter() { Detach(); }

bool InputWaiter::Attach(int fd, const CancelSignal& cancel) {
  Detach();
  EpollFd = ::epoll_create1(EPOLL_CLOEXEC);
  if (EpollFd < 0) return false;
  CancelFd = cancel.Fd();
  epoll_event input{};
  input.events = EPOLLIN;
  input.data.fd = fd;
  epoll_event cancelled{};
  cancelled.events = EPOLLIN;
  cancelled.data.fd = CancelFd;
  if (::epoll_ctl(EpollFd, EPOLL_CTL_ADD, fd, &input) != 0 ||
      ::epoll_ctl(EpollFd, EPOLL_CTL_ADD, CancelFd, &cancelled) != 0) {
    Detach();
    return false;
  }
  return true;
}

void InputWaiter::Detach() {
  if (EpollFd >= 0) ::close(EpollFd);
  EpollFd = -1;
}

WaitResult InputWaiter::Wait(Deadline deadline) {
  for (;;) {
    epoll_event events[2];
    const int timeout = PollTimeout(deadline);
    const int n = ::epoll_wait(EpollFd, events, 2, timeout);
    if (n < 0) {
      if (errno == EINTR) continue;
      return WaitResult::Hangup;
    }
    WaitResult result = WaitResult::TimedOut;
    for (int i = 0; i < n; ++i) {
      if (events[i].data.fd == CancelFd) return WaitResult::Cancelled;
      if (events[i].events & EPOLLIN) result = WaitResult::Ready;
      else if (events[i].events & (EPOLLHUP | EPOLLERR)) result = WaitResult::Hangup;
    }
    if (n > 0) return result;
    if (timeout == 0 || Clock::now() >= deadline) return WaitResult::TimedOut;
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
