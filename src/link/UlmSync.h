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

  // The standard lock names, so that std::lock_guard and std::unique_lock
  // hold it for a scope.
  void lock() { Acquire(); }
  void unlock() { Release(); }
  bool try_lock() { return Lock(0); }

  // Threads inside Lock/Acquire that do not hold the mutex yet.
  std::int32_t Waiting() const { return WaitingThreads.load(); }

private:
  bool TimedLock(std::int32_t timeoutMs);

  // Recursive like the system mutex it stands for: the owner may lock it again.
  std::recursive_timed_mutex Mutex;
  std::atomic<std::int32_t> WaitingThreads{0};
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

  // Threads blocked in Wait.
  std::int32_t Waiting();

private:
  std::mutex Mutex;
  std::condition_variable Changed;
  std::int32_t Count;
  const std::int32_t Maximum;
  bool Abandoned = false;
  std::int32_t WaitingThreads = 0;
};

// A bounded ring of messages between one producer and one consumer thread.
// One mutex guards indexes, count and slots; the waiting is done on two
// condition variables, and a waiter is woken only after the mutex is free,
// so a hand-off costs the consumer one wake-up and nothing more.
class TMsgQueue {
public:
  explicit TMsgQueue(std::int32_t capacity);
  ~TMsgQueue();
  TMsgQueue(const TMsgQueue&) = delete;
  TMsgQueue& operator=(const TMsgQueue&) = delete;

  // Blocks while `capacity` messages are held. Returns false without queuing
  // once Shutdown() was called, so no producer can wait for ever.
  bool Put(const TQr5Msg& message);
  // timeout in ms, -1 = no limit. False on time-out or after Shutdown(),
  // leaving `destination` untouched.
  bool Get(TQr5Msg& destination, std::int32_t timeoutMs);
  // For good: blocked and later Put and Get calls return false at once.
  void Shutdown();
  std::int32_t Count();

private:
  std::mutex Mutex;
  std::condition_variable NotFull;
  std::condition_variable NotEmpty;
  std::vector<TQr5Msg> Slots;  // one more than the capacity, as the ring has always had
  const std::int32_t Capacity;
  const std::int32_t SlotCount;
  std::int32_t WriteIndex = 0;
  std::int32_t ReadIndex = 0;
  std::int32_t Held = 0;
  bool ShutDown = false;
};
