#pragma once
// One way of reaching the board: a byte stream (serial, modem, TCP) or
// datagrams (UDP). Every wait ends at its deadline or when the session's
// cancel signal is raised.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "nci/NciReasons.h"

namespace nci {

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;
using Milliseconds = std::chrono::milliseconds;

inline Milliseconds Remaining(Deadline deadline) {
  const auto left = std::chrono::duration_cast<Milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? left : Milliseconds(0);
}

enum class IoResult { Ok, TimedOut, Closed, Cancelled };

// Bytes of one read. Frames are at most 238 bytes; a longer datagram is not
// one of ours anyway.
struct ReceiveBuffer {
  static constexpr std::size_t Capacity = 4096;
  std::uint8_t Data[Capacity];
  std::size_t Size = 0;
};

// Why something failed: the English text and, beside it, a reason code of
// nci/NciReasons.h with its arguments for programs that translate it.
struct Failure {
  std::string Text;
  std::int32_t Code = ncireason::Other;
  std::vector<std::string> Arguments;
};

struct OpenResult {
  bool Ok = false;
  bool Hopeless = false;  // retrying cannot help (unknown port, no permission...)
  std::string Error;
  bool Refused = false;  // the other end said no (a TCP port nobody listens on)
  std::int32_t Code = ncireason::None;
  std::vector<std::string> Arguments;

  Failure Why() const { return {Error, Code, Arguments}; }

  static OpenResult Success() { return {true, false, {}, false, ncireason::None, {}}; }
  static OpenResult Retryable(std::string error, std::int32_t code = ncireason::Other,
                              std::vector<std::string> arguments = {}) {
    return {false, false, std::move(error), false, code, std::move(arguments)};
  }
  static OpenResult Final(std::string error, std::int32_t code = ncireason::Other,
                          std::vector<std::string> arguments = {}) {
    return {false, true, std::move(error), false, code, std::move(arguments)};
  }
  static OpenResult Refusal(std::string error, std::int32_t code = ncireason::ConnectionRefused,
                            std::vector<std::string> arguments = {}) {
    return {false, false, std::move(error), true, code, std::move(arguments)};
  }
};

class CancelSignal;

class Transport {
public:
  virtual ~Transport() = default;

  virtual OpenResult Open(Deadline deadline) = 0;
  // Ends the link. `graceful` lets a modem hang up properly (it takes seconds);
  // a broken link is closed without it.
  virtual void Close(bool graceful) = 0;
  virtual bool IsOpen() const = 0;
  virtual IoResult Send(const std::vector<std::uint8_t>& bytes, Deadline deadline) = 0;
  // One read (one datagram for UDP); Ok means at least one byte.
  virtual IoResult Receive(ReceiveBuffer& into, Deadline deadline) = 0;
  virtual bool IsDatagram() const { return false; }
  // A modem re-dial is slow; it gets this much time beyond the request's.
  virtual Milliseconds ExtraReopenTime() const { return Milliseconds(0); }
  // Whether a request that heard nothing should make the next one re-open.
  virtual bool ReopenAfterSilence() const { return true; }
  virtual std::string Describe() const = 0;
  // Bytes per second on the wire when the line is slow enough to matter; 0 otherwise.
  virtual int BytesPerSecond() const { return 0; }
  // Why the last Send or Receive said Closed, when the transport knows more
  // than "closed" (a refused datagram); "" otherwise.
  virtual std::string ClosedReason() const { return {}; }
  // Bytes that belonged to no frame, in order, and the end of each frame:
  // a modem finds its result codes there. True when they end the link.
  virtual bool LinkEndedIn(const std::vector<std::uint8_t>& /*outOfFrame*/) { return false; }
  virtual void FrameReceived() {}
};

}  // namespace nci
