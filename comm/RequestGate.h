#pragma once
// A timed mutex made of a plain mutex and a condition variable. Works with
// std::unique_lock / std::lock_guard; unlike std::timed_mutex its waits are
// seen by ThreadSanitizer, which keeps race checks of the library meaningful.

#include <condition_variable>
#include <mutex>

namespace nci {

class RequestGate {
public:
  void lock() {
    std::unique_lock<std::mutex> guard(Mutex);
    Freed.wait(guard, [this] { return !Held; });
    Held = true;
  }

  template <typename Clock, typename Duration>
  bool try_lock_until(const std::chrono::time_point<Clock, Duration>& deadline) {
    std::unique_lock<std::mutex> guard(Mutex);
    if (!Freed.wait_until(guard, deadline, [this] { return !Held; })) return false;
    Held = true;
    return true;
  }

  template <typename Rep, typename Period>
  bool try_lock_for(const std::chrono::duration<Rep, Period>& limit) {
    return try_lock_until(std::chrono::steady_clock::now() + limit);
  }

  bool try_lock() {
    std::lock_guard<std::mutex> guard(Mutex);
    if (Held) return false;
    Held = true;
    return true;
  }

  void unlock() {
    {
      std::lock_guard<std::mutex> guard(Mutex);
      Held = false;
    }
    Freed.notify_one();
  }

private:
  std::mutex Mutex;
  std::condition_variable Freed;
  bool Held = false;
};

}  // namespace nci
