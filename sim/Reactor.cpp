/*
 * Runs file-descriptor handlers and one-shot timers from a single poll() loop. Watch, SetEvents
 * and Unwatch edit a map keyed by fd, and After and Cancel edit a map keyed by an increasing timer
 * id. Each round, Run rebuilds the poll set from the fd map, dispatches the ready handlers, then
 * fires the timers that are due. Handlers and timer actions may change either map while the loop
 * runs.
 */
#include "Reactor.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <poll.h>

namespace qr5sim {

std::int64_t Reactor::NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void Reactor::Watch(int fd, short events, Handler handler) { Fds[fd] = {events, std::move(handler)}; }

void Reactor::SetEvents(int fd, short events) {
  auto it = Fds.find(fd);
  if (it != Fds.end()) it->second.Events = events;
}

void Reactor::Unwatch(int fd) { Fds.erase(fd); }

Reactor::TimerId Reactor::After(std::int64_t delayMs, std::function<void()> action) {
  const TimerId id = NextTimerId++;
  // A negative delay is clamped to zero, so the timer is due at once and runs in the next timer
  // pass.
  Timers[id] = {NowMs() + std::max<std::int64_t>(0, delayMs), std::move(action)};
  return id;
}

void Reactor::Cancel(TimerId id) { Timers.erase(id); }

int Reactor::NextTimeoutMs() const {
  // The wait is capped at one second whether or not timers exist, so poll never blocks longer than
  // 1000 ms.
  if (Timers.empty()) return 1000;
  std::int64_t earliest = Timers.begin()->second.DueMs;
  for (const auto& [id, timer] : Timers) earliest = std::min(earliest, timer.DueMs);
  return static_cast<int>(std::clamp<std::int64_t>(earliest - NowMs(), 0, 1000));
}

void Reactor::RunDueTimers() {
  const std::int64_t now = NowMs();
  std::vector<TimerId> due;
  for (const auto& [id, timer] : Timers)
    if (timer.DueMs <= now) due.push_back(id);
  // Ids are gathered before any action runs, so a timer that an action adds waits for a later
  // pass, even with zero delay.
  for (TimerId id : due) {
    auto it = Timers.find(id);
    if (it == Timers.end()) continue;  // cancelled by an earlier action
    // The action is moved out and erased before it is called, so an action that cancels or re-arms
    // timers never touches the entry it runs from.
    auto action = std::move(it->second.Action);
    Timers.erase(it);
    action();
  }
}

void Reactor::Run() {
  while (!Stopping) {
    std::vector<pollfd> polled;
    polled.reserve(Fds.size());
    for (const auto& [fd, watched] : Fds)
      if (watched.Events != 0) polled.push_back({fd, watched.Events, 0});
    const int ready = ::poll(polled.data(), polled.size(), NextTimeoutMs());
    if (ready < 0 && errno != EINTR) {
      std::perror("qr5-sim: poll");
      break;
    }
    for (const pollfd& p : polled) {
      if (Stopping) break;
      if (p.revents == 0) continue;
      auto it = Fds.find(p.fd);
      // The fd may have been dropped or re-used by an earlier handler in this round.
      if (it == Fds.end() || it->second.Events != p.events) continue;
      // The handler is copied because it may Unwatch its own fd, which would destroy the stored
      // std::function while it runs.
      Handler callback = it->second.Callback;
      callback(p.revents);
    }
    RunDueTimers();
  }
}

}  // namespace qr5sim
