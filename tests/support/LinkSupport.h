#pragma once
// The communication libraries and connection records the link tests share.

#include <chrono>
#include <string>
#include <thread>

#include "common/ExecutableDirectory.h"
#include "link/ConnectionParams.h"
#include "link/NciBinding.h"
#include "link/TransferTask.h"

namespace testsupport {

// The program's own library, bound once per test program.
inline TNciBinding& RealLibrary() {
  static TNciBinding binding;
  if (!binding.IsBound()) binding.Bind(ExecutableDirectory() + "/" + TNciBinding::LibraryFileName);
  return binding;
}

// The scripted fake board (libqr5_fake_nci.so), steered through FakeNci.h.
inline TNciBinding& FakeLibrary() {
  static TNciBinding binding;
  if (!binding.IsBound()) binding.Bind(ExecutableDirectory() + "/libqr5_fake_nci.so");
  return binding;
}

// A network connection record, 38400 8N1 as the start form fills it.
inline TConnectionParams TcpParams(std::uint8_t transport, const std::string& host, int port) {
  TConnectionParams params;
  params.SetInt(TConnectionParams::BaudOffset, 38400);
  params.SetInt(TConnectionParams::DataBitsOffset, 8);
  params.SetText(TConnectionParams::HostOffset, host, TConnectionParams::HostMax);
  params.SetInt(TConnectionParams::TcpPortOffset, port);
  params.SetTransportCode(transport);
  return params;
}

inline TConnectionParams TcpParams(int port) { return TcpParams(TConnectionParams::TcpIp, "127.0.0.1", port); }

// A serial line record, COM`port` at 38400 8N1.
inline TConnectionParams SerialParams(int port) {
  TConnectionParams params;
  params.SetInt(TConnectionParams::PortOffset, port);
  params.SetInt(TConnectionParams::BaudOffset, 38400);
  params.SetInt(TConnectionParams::DataBitsOffset, 8);
  params.SetTransportCode(TConnectionParams::Serial);
  return params;
}

// False when the task still runs after `ms`.
inline bool WaitForOutcome(const TTransferTask& task, int ms = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (task.Outcome() == OutcomeRunning && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return task.Outcome() != OutcomeRunning;
}

}  // namespace testsupport
