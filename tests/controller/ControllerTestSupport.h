#pragma once
// Small helpers shared by the controller tests.

#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "link/ConnectionParams.h"
#include "common/ExecutableDirectory.h"

namespace controllertest {


// Polls `condition` every few ms; false when it did not hold within `limitMs`.
inline bool WaitUntil(const std::function<bool()>& condition, int limitMs = 5000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

inline TConnectionParams TcpParams(std::uint8_t transport, const std::string& host, int port) {
  TConnectionParams params;
  params.SetInt(TConnectionParams::BaudOffset, 38400);
  params.SetInt(TConnectionParams::DataBitsOffset, 8);
  params.SetText(TConnectionParams::HostOffset, host, TConnectionParams::HostMax);
  params.SetInt(TConnectionParams::TcpPortOffset, port);
  params.SetTransportCode(transport);
  return params;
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

template <typename F>
double SecondsTaken(F&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace controllertest
