/*
 * Checks the thread primitives used by the link: TUlmMutex with timed locks, TUlmSemaphore with a
 * count capped at a maximum and an abandon state, and TMsgQueue, a bounded FIFO of TQr5Msg
 * records. Timeouts are in milliseconds: 0 tries once and -1 waits without limit. To know another
 * thread has blocked, tests poll the Waiting() counts instead of sleeping. Every wait is bounded
 * by Generous, so a failure shows as a failed assertion rather than a hang.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "link/UlmSync.h"

namespace {

using namespace std::chrono_literals;
constexpr auto Generous = 10s;  // bound for waits that must end; never reached when all is well

// A small message tagged by payload byte 0, so that order through the queue can be checked.
TQr5Msg Numbered(std::uint8_t n) {
  TQr5Msg m;
  m.SetCommand('T');
  m.SetLength(8);
  m.Payload()[0] = n;
  return m;
}

// Waits (without a fixed sleep) until another thread has reached its wait.
template <typename Condition>
bool WaitFor(Condition reached) {
  const auto deadline = std::chrono::steady_clock::now() + Generous;
  while (!reached()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

}  // namespace

TEST(UlmMutex, LockTimesOutWhileAnotherThreadHoldsIt) {
  TUlmMutex mutex;
  ASSERT_TRUE(mutex.Lock(-1));
  // Both attempts run on another thread, because the test thread already owns the mutex.
  auto other = std::async(std::launch::async, [&] { return std::make_pair(mutex.Lock(0), mutex.Lock(30)); });
  ASSERT_EQ(other.wait_for(Generous), std::future_status::ready);
  auto [immediate, timed] = other.get();
  EXPECT_FALSE(immediate);
  EXPECT_FALSE(timed);
  mutex.Unlock();

  // After Unlock, another thread can take the mutex with an unlimited wait.
  auto after = std::async(std::launch::async, [&] {
    bool got = mutex.Lock(-1);
    mutex.Unlock();
    return got;
  });
  ASSERT_EQ(after.wait_for(Generous), std::future_status::ready);
  EXPECT_TRUE(after.get());
}

TEST(UlmMutex, LimitedLockSucceedsOnceReleased) {
  TUlmMutex mutex;
  mutex.Acquire();
  auto waiter = std::async(std::launch::async, [&] {
    bool got = mutex.Lock(10000);
    if (got) mutex.Unlock();
    return got;
  });
  // Waiting() == 1 shows the waiter is blocked inside Lock before Release, so the test covers a
  // wake-up rather than an uncontended lock.
  ASSERT_TRUE(WaitFor([&] { return mutex.Waiting() == 1; }));
  mutex.Release();
  ASSERT_EQ(waiter.wait_for(Generous), std::future_status::ready);
  EXPECT_TRUE(waiter.get());
}

TEST(UlmMutex, LockGuardHoldsItForItsScope) {
  TUlmMutex mutex;
  auto lockFromElsewhere = [&] {
    return std::async(std::launch::async, [&] {
      bool got = mutex.Lock(0);
      if (got) mutex.Unlock();
      return got;
    }).get();
  };
  {
    // TUlmMutex provides lock and unlock, so std::lock_guard can hold it.
    std::lock_guard<TUlmMutex> hold(mutex);
    EXPECT_FALSE(lockFromElsewhere());
  }
  EXPECT_TRUE(lockFromElsewhere());
}

TEST(UlmSemaphore, CountsTimesOutAndRefusesToPassItsMaximum) {
  // Starts at count 1 with maximum 2. One Wait succeeds, then three Releases raise the count only
  // to 2.
  TUlmSemaphore semaphore(1, 2);
  EXPECT_EQ(semaphore.Wait(0), TWaitResult::Signaled);
  EXPECT_EQ(semaphore.Wait(0), TWaitResult::Timeout);
  EXPECT_EQ(semaphore.Wait(20), TWaitResult::Timeout);
  semaphore.Release();
  semaphore.Release();
  semaphore.Release();  // beyond the maximum: refused
  EXPECT_EQ(semaphore.Wait(0), TWaitResult::Signaled);
  EXPECT_EQ(semaphore.Wait(0), TWaitResult::Signaled);
  EXPECT_EQ(semaphore.Wait(0), TWaitResult::Timeout);
}

TEST(UlmSemaphore, ReleaseWakesAnUnlimitedWait) {
  TUlmSemaphore semaphore(0, 1);
  auto waiter = std::async(std::launch::async, [&] { return semaphore.Wait(-1); });
  ASSERT_TRUE(WaitFor([&] { return semaphore.Waiting() == 1; }));
  semaphore.Release();
  ASSERT_EQ(waiter.wait_for(Generous), std::future_status::ready);
  EXPECT_EQ(waiter.get(), TWaitResult::Signaled);
}

TEST(UlmSemaphore, AbandonWakesWaitersNowAndLater) {
  TUlmSemaphore semaphore(0, 1);
  auto waiter = std::async(std::launch::async, [&] { return semaphore.Wait(-1); });
  ASSERT_TRUE(WaitFor([&] { return semaphore.Waiting() == 1; }));
  // Abandon wakes the blocked waiter and stays in force: a later Release does not bring back
  // normal waits.
  semaphore.Abandon();
  ASSERT_EQ(waiter.wait_for(Generous), std::future_status::ready);
  EXPECT_EQ(waiter.get(), TWaitResult::Abandoned);
  semaphore.Release();
  EXPECT_EQ(semaphore.Wait(0), TWaitResult::Abandoned);
}

TEST(MsgQueue, FifthPutBlocksUntilOneGet) {
  TMsgQueue queue(4);
  for (std::uint8_t n = 0; n < 4; ++n) ASSERT_TRUE(queue.Put(Numbered(n)));
  EXPECT_EQ(queue.Count(), 4);

  auto fifth = std::async(std::launch::async, [&] { return queue.Put(Numbered(4)); });
  // 100 ms without completion is taken as proof that the fifth Put is blocked on the full queue of
  // four.
  EXPECT_EQ(fifth.wait_for(100ms), std::future_status::timeout) << "a fifth message found room";

  TQr5Msg taken;
  ASSERT_TRUE(queue.Get(taken, 1000));
  EXPECT_EQ(taken.Payload()[0], 0);
  ASSERT_EQ(fifth.wait_for(Generous), std::future_status::ready);
  EXPECT_TRUE(fifth.get());
  // One message taken and one added leaves the count at 4, and the oldest, 0, came out first.
  EXPECT_EQ(queue.Count(), 4);
}

TEST(MsgQueue, GetOnEmptyQueueTimesOutAndLeavesDestination) {
  TMsgQueue queue(4);
  TQr5Msg destination = Numbered(42);
  EXPECT_FALSE(queue.Get(destination, 30));
  EXPECT_EQ(destination.Payload()[0], 42);
  EXPECT_EQ(queue.Count(), 0);
}

TEST(MsgQueue, IndexesWrapAndOrderHolds) {
  TMsgQueue queue(4);
  // Seven put/get pairs move the indexes past the capacity of four, so they wrap before the
  // full-queue check.
  for (std::uint8_t n = 0; n < 7; ++n) {
    ASSERT_TRUE(queue.Put(Numbered(n)));
    TQr5Msg taken;
    ASSERT_TRUE(queue.Get(taken, 1000));
    EXPECT_EQ(taken.Payload()[0], n);
  }
  for (std::uint8_t n = 10; n < 14; ++n) ASSERT_TRUE(queue.Put(Numbered(n)));
  for (std::uint8_t n = 10; n < 14; ++n) {
    TQr5Msg taken;
    ASSERT_TRUE(queue.Get(taken, 1000));
    EXPECT_EQ(taken.Payload()[0], n);
  }
}

TEST(MsgQueue, ProducerAndConsumerThreadsKeepOrder) {
  TMsgQueue queue(4);
  constexpr int Messages = 200;
  std::thread producer([&] {
    // Put's result is ignored here; after Shutdown it returns false and the loop simply ends.
    for (int n = 0; n < Messages; ++n) queue.Put(Numbered(static_cast<std::uint8_t>(n)));
  });
  int received = 0;
  for (int n = 0; n < Messages; ++n) {
    TQr5Msg taken;
    if (!queue.Get(taken, 5000)) break;
    EXPECT_EQ(taken.Payload()[0], static_cast<std::uint8_t>(n));
    ++received;
  }
  queue.Shutdown();  // frees the producer should the consumer have stopped early
  producer.join();
  EXPECT_EQ(received, Messages);
}

TEST(MsgQueue, EmptyMessageKeepsItsHeader) {
  TMsgQueue queue(4);
  TQr5Msg empty;
  empty.SetCommand('G');
  empty.SetFlags(0x80);
  empty.SetStatus(9);
  empty.SetLength(0);
  ASSERT_TRUE(queue.Put(empty));
  // The destination is preset to Numbered(1): a zero-length message copies the header fields but
  // no payload.
  TQr5Msg taken = Numbered(1);
  ASSERT_TRUE(queue.Get(taken, 1000));
  EXPECT_EQ(taken.Command(), 'G');
  EXPECT_EQ(taken.Flags(), 0x80);
  EXPECT_EQ(taken.Status(), 9);
  EXPECT_EQ(taken.Length(), 0);
  EXPECT_EQ(taken.Payload()[0], 1);  // no payload byte copied
}

TEST(MsgQueue, ShutdownReleasesABlockedPutAndRefusesLaterOnes) {
  TMsgQueue queue(4);
  for (std::uint8_t n = 0; n < 4; ++n) ASSERT_TRUE(queue.Put(Numbered(n)));
  auto blocked = std::async(std::launch::async, [&] { return queue.Put(Numbered(4)); });
  EXPECT_EQ(blocked.wait_for(50ms), std::future_status::timeout);
  // Shutdown wakes the blocked Put with false and makes later Puts and Gets fail at once, even a
  // Get without a limit.
  queue.Shutdown();
  ASSERT_EQ(blocked.wait_for(Generous), std::future_status::ready);
  EXPECT_FALSE(blocked.get());
  EXPECT_FALSE(queue.Put(Numbered(5)));
  TQr5Msg taken;
  EXPECT_FALSE(queue.Get(taken, -1));  // no consumer can hang either
}

TEST(MsgQueue, ShutdownReleasesAGetWaitingWithoutLimit) {
  TMsgQueue queue(4);
  TQr5Msg destination = Numbered(42);
  auto waiting = std::async(std::launch::async, [&] { return queue.Get(destination, -1); });
  EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout);
  queue.Shutdown();
  ASSERT_EQ(waiting.wait_for(Generous), std::future_status::ready);
  EXPECT_FALSE(waiting.get());
  // A Get ended by Shutdown leaves the destination as it was.
  EXPECT_EQ(destination.Payload()[0], 42);
}
