#include "link/UlmSync.h"

#include <algorithm>
#include <chrono>

TUlmMutex::TUlmMutex() = default;
TUlmMutex::~TUlmMutex() = default;

void TUlmMutex::Acquire() { Mutex.lock(); }
void TUlmMutex::Release() { Mutex.unlock(); }

bool TUlmMutex::Lock(std::int32_t timeoutMs) {
  if (timeoutMs < 0) {  // -1 (and any other negative) waits without limit
    Mutex.lock();
    return true;
  }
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
  std::lock_guard<std::mutex> guard(Mutex);
  if (Count >= Maximum) return;  // beyond the maximum: refused, as the system semaphore does
  ++Count;
  Changed.notify_one();
}

TWaitResult TUlmSemaphore::Wait(std::int32_t timeoutMs) {
  std::unique_lock<std::mutex> guard(Mutex);
  auto ready = [this] { return Abandoned || Count > 0; };
  if (timeoutMs < 0) {
    Changed.wait(guard, ready);
  } else if (!Changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), ready)) {
    return TWaitResult::Timeout;
  }
  if (Abandoned) return TWaitResult::Abandoned;
  --Count;
  return TWaitResult::Signaled;
}

void TUlmSemaphore::Abandon() {
  std::lock_guard<std::mutex> guard(Mutex);
  Abandoned = true;
  Changed.notify_all();
}

TMsgQueue::TMsgQueue(std::int32_t capacity)
    : Slots(static_cast<std::size_t>(std::max(capacity, 1)) + 1),
      FreeSlots(std::max(capacity, 1), std::max(capacity, 1) + 1),
      FilledSlots(0, std::max(capacity, 1) + 1),
      SlotCount(std::max(capacity, 1) + 1) {}

TMsgQueue::~TMsgQueue() { Shutdown(); }

bool TMsgQueue::Put(const TQr5Msg& message) {
  if (FreeSlots.Wait(-1) != TWaitResult::Signaled) return false;
  Lock.Lock(-1);
  Slots[static_cast<std::size_t>(WriteIndex)].CopyFrom(message);
  WriteIndex = (WriteIndex + 1) % SlotCount;
  ++Held;
  Lock.Unlock();
  FilledSlots.Release();
  return true;
}

bool TMsgQueue::Get(TQr5Msg& destination, std::int32_t timeoutMs) {
  if (FilledSlots.Wait(timeoutMs) != TWaitResult::Signaled) return false;
  Lock.Lock(-1);
  destination.CopyFrom(Slots[static_cast<std::size_t>(ReadIndex)]);
  ReadIndex = (ReadIndex + 1) % SlotCount;
  --Held;
  Lock.Unlock();
  FreeSlots.Release();
  return true;
}

void TMsgQueue::Shutdown() {
  // Both sides give up: a blocked producer returns false, a waiting consumer too.
  FreeSlots.Abandon();
  FilledSlots.Abandon();
}

std::int32_t TMsgQueue::Count() {
  Lock.Lock(-1);
  std::int32_t held = Held;
  Lock.Unlock();
  return held;
}
