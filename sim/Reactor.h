#pragma once
// A single-threaded poll() loop with one-shot timers: every transport, the
// steering input and the board live on this one thread, so nothing is locked.

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace qr5sim {

class Reactor {
public:
  using Handler = std::function<void(short revents)>;
  using TimerId = std::uint64_t;

  static std::int64_t NowMs();  // monotonic

  void Watch(int fd, short events, Handler handler);  // replaces an earlier watch of fd
  void SetEvents(int fd, short events);
  void Unwatch(int fd);

  TimerId After(std::int64_t delayMs, std::function<void()> action);
  void Cancel(TimerId id);

  // Runs until Stop() is called.
  void Run();
  void Stop() { Stopping = true; }

private:
  struct Watched {
    short Events = 0;
    Handler Callback;
  };
  struct Timer {
    std::int64_t DueMs = 0;
    std::function<void()> Action;
  };

  int NextTimeoutMs() const;
  void RunDueTimers();

  std::map<int, Watched> Fds;
  std::map<TimerId, Timer> Timers;
  TimerId NextTimerId = 1;
  bool Stopping = false;
};

}  // namespace qr5sim
