#include "link/UlmSync.h"

#include <algorithm>
#include <chrono>

TUlmMutex::TUlmMutex() = default;
TUlmMutex::~TUlmMutex() = default;

void TUlmMutex::Acquire() {
  ++WaitingThreads;
  Mutex.lock();
  --WaitingThreads;
}
void TUlmMutex::Release() { Mutex.unlock(); }

bool TUlmMutex::Lock(std::int32_t timeoutMs) {
  if (timeoutMs < 0) {  // -1 (and any other negative) waits without limit
    Acquire();
    return true;
  }
  ++WaitingThreads;
  const bool obtained = TimedLock(timeoutMs);
  --WaitingThreads;
  return obtained;
}

bool TUlmMutex::TimedLock(std::int32_t timeoutMs) {
#if defined(__SANITIZE_THREAD__)
  // GCC 12's ThreadSanitizer does not see pthread_mutex_clocklock (the steady
  // clock wait behind try_lock_for) and then reports every Unlock as unlocking
  // an unlocked mutex; the system clock wait goes through the intercepted
  // pthread_mutex_timedlock.
  return Mutex.try_lock_until(std::chrono::system_clock::now() + std::chrono::milliseconds(timeoutMs));
#else
  return Mutex.try_lock_for(std::chrono::milliseconds(timeoutMs));
#endif
}

void TUlmMutex::Unlock() { Release(); }

TUlmSemaphore::TUlmSemaphore(std::int32_t initialCount, std::int32_t maximumCount)
    : Count(std::clamp(initialCount, 0, std::max(maximumCount, 1))), Maximum(std::max(maximumCount, 1)) {}

TUlmSemaphore::~TUlmSemaphore() = default;

void TUlmSemaphore::Acquire() { Wait(-1); }

void TUlmSemaphore::Release() {
  {
    std::lock_guard<std::mutex> guard(Mutex);
    if (Count >= Maximum) return;  // beyond the maximum: refused, as the system semaphore does
    ++Count;
  }
  // Woken after the unlock, the waiter finds the mutex free instead of
  // blocking on it straight away.
  Changed.notify_one();
}

TWaitResult TUlmSemaphore::Wait(std::int32_t timeoutMs) {
  std::unique_lock<std::mutex> guard(Mutex);
  auto ready = [this] { return Abandoned || Count > 0; };
  ++WaitingThreads;
  bool obtained = true;
  if (timeoutMs < 0) {
    Changed.wait(guard, ready);
  } else {
    obtained = Changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), ready);
  }
  --WaitingThreads;
  if (!obtained) return TWaitResult::Timeout;
  if (Abandoned) return TWaitResult::Abandoned;
  --Count;
  return TWaitResult::Signaled;
}

void TUlmSemaphore::Abandon() {
  {
    std::lock_guard<std::mutex> guard(Mutex);
    Abandoned = true;
  }
  Changed.notify_all();
}

namespace {

// Waits on `changed` until `ready()`, `timeoutMs` ms at most (-1 = no limit).
template <typename TReady>
bool WaitUntilReady(std::condition_variable& changed, std::unique_lock<std::mutex>& guard, std::int32_t timeoutMs,
                    TReady ready) {
  if (timeoutMs < 0) {
    changed.wait(guard, ready);
    return true;
  }
  return changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), ready);
}

}  // namespace

TMsgQueue::TMsgQueue(std::int32_t capacity)
    : Slots(static_cast<std::size_t>(std::max(capacity, 1)) + 1),
      Capacity(std::max(capacity, 1)),
      SlotCount(std::max(capacity, 1) + 1) {}

TMsgQueue::~TMsgQueue() { Shutdown(); }

bool TMsgQueue::Put(const TQr5Msg& message) {
  {
    std::unique_lock<std::mutex> guard(Mutex);
    WaitUntilReady(NotFull, guard, -1, [this] { return ShutDown || Held < Capacity; });
    if (ShutDown) return false;
    Slots[static_cast<std::size_t>(WriteIndex)].CopyFrom(message);
    WriteIndex = (WriteIndex + 1) % SlotCount;
    ++Held;
  }
  NotEmpty.notify_one();
  return true;
}

bool TMsgQueue::Get(TQr5Msg& destination, std::int32_t timeoutMs) {
  {
    std::unique_lock<std::mutex> guard(Mutex);
    if (!WaitUntilReady(NotEmpty, guard, timeoutMs, [this] { return ShutDown || Held > 0; }) || ShutDown)
      return false;
    destination.CopyFrom(Slots[static_cast<std::size_t>(ReadIndex)]);
    ReadIndex = (ReadIndex + 1) % SlotCount;
    --Held;
  }
  NotFull.notify_one();
  return true;
}

void TMsgQueue::Shutdown() {
  // Both sides give up: a blocked producer returns false, a waiting consumer too.
  {
    std::lock_guard<std::mutex> guard(Mutex);
    ShutDown = true;
  }
  NotFull.notify_all();
  NotEmpty.notify_all();
}

std::int32_t TMsgQueue::Count() {
  std::lock_guard<std::mutex> guard(Mutex);
  return Held;
}

std::int32_t TUlmSemaphore::Waiting() {
  std::lock_guard<std::mutex> guard(Mutex);
  return WaitingThreads;
}
