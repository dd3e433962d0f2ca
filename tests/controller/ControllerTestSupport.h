#pragma once
// Small helpers shared by the controller tests.

#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "link/ConnectionParams.h"
#include "common/ExecutableDirectory.h"
#include "support/LinkSupport.h"

namespace controllertest {

using testsupport::TcpParams;


// Polls `condition` every few ms; false when it did not hold within `limitMs`.
inline bool WaitUntil(const std::function<bool()>& condition, int limitMs = 5000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// What a healthy link asks for: the opening, a clock read after the first poll,
// then the status every 64 polls and the clock every 400.
inline std::string ExpectedRequests(std::size_t length) {
  std::string expected = "\"#S@TJ";
  int polls = 0;
  while (expected.size() < length) {
    expected += 'T';
    ++polls;
    if (polls >= 400) {
      expected += 'J';
      polls = 0;
    } else if (polls % 64 == 0) {
      expected += '@';
    }
  }
  return expected.substr(0, length);
}

// Where the requests of a healthy link fall, counted by hand rather than by
// replaying the loop: the opening '"', '#', 'S', '@', the first poll 'T' and its
// clock read 'J' (indices 0-5); polls 1..64 at 6..69, so the status after the
// 64th poll at 70; after the 384th (the sixth status) at 395; the 400th poll at
// 411 is followed by the clock at 412, not by a status; the count starts again,
// so the 464th poll (64 after the clock) is followed by a status at 477.
struct TRequestAt {
  std::size_t Index;
  char Request;
};
inline constexpr TRequestAt HandCountedRequests[] = {
    {0, '"'}, {1, '#'}, {2, 'S'}, {3, '@'}, {4, 'T'}, {5, 'J'}, {6, 'T'},   {69, 'T'},  {70, '@'}, {71, 'T'},
    {134, 'T'}, {135, '@'}, {394, 'T'}, {395, '@'}, {396, 'T'}, {411, 'T'}, {412, 'J'}, {413, 'T'}, {476, 'T'},
    {477, '@'}, {478, 'T'},
};

inline void ExpectHandCountedRequests(const std::string& requests) {
  for (const TRequestAt& at : HandCountedRequests) {
    ASSERT_GT(requests.size(), at.Index);
    EXPECT_EQ(requests[at.Index], at.Request) << "request " << at.Index;
  }
}

template <typename F>
double SecondsTaken(F&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace controllertest
