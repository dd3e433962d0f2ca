#pragma once
// Timed mutex, counting semaphore and the bounded response queue that carry
// all cross-thread traffic of the device link.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "link/Qr5Msg.h"

class TUlmMutex {
public:
  TUlmMutex();
  virtual ~TUlmMutex();
  TUlmMutex(const TUlmMutex&) = delete;
  TUlmMutex& operator=(const TUlmMutex&) = delete;

  virtual void Acquire();
  virtual void Release();
  // timeout in ms, -1 = no limit; true only when the mutex was obtained.
  virtual bool Lock(std::int32_t timeoutMs);
  virtual void Unlock();

private:
  // Recursive like the system mutex it stands for: the owner may lock it again.
  std::recursive_timed_mutex Mutex;
};

enum class TWaitResult : int { Signaled = 0, Timeout = 1, Abandoned = 2, Error = 3 };

class TUlmSemaphore {
public:
  TUlmSemaphore(std::int32_t initialCount, std::int32_t maximumCount);
  virtual ~TUlmSemaphore();
  TUlmSemaphore(const TUlmSemaphore&) = delete;
  TUlmSemaphore& operator=(const TUlmSemaphore&) = delete;

  virtual void Acquire();
  virtual void Release();  // count + 1 (an error beyond the maximum, count unchanged)
  // timeout in ms, -1 = no limit.
  TWaitResult Wait(std::int32_t timeoutMs);
  // Wakes every waiter with Abandoned, now and for ever after: used at shutdown.
  void Abandon();

private:
  std::mutex Mutex;
  std::condition_variable Changed;
  std::int32_t Count;
  const std::int32_t Maximum;
  bool Abandoned = false;
};

class TMsgQueue {
public:
  explicit TMsgQueue(std::int32_t capacity);
  ~TMsgQueue();
  TMsgQueue(const TMsgQueue&) = delete;
  TMsgQueue& operator=(const TMsgQueue&) = delete;

  // Blocks while `capacity` messages are held. Returns false without queuing
  // once Shutdown() was called, so no producer can wait for ever.
  bool Put(const TQr5Msg& message);
  bool Get(TQr5Msg& destination, std::int32_t timeoutMs);
  // For good: blocked and later Put and Get calls return false at once.
  void Shutdown();
  std::int32_t Count();

private:
  TUlmMutex Lock;
  std::vector<TQr5Msg> Slots;
  TUlmSemaphore FreeSlots;
  TUlmSemaphore FilledSlots;
  std::int32_t WriteIndex = 0;
  std::int32_t ReadIndex = 0;
  const std::int32_t SlotCount;
  std::int32_t Held = 0;
};
