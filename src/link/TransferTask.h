#pragma once
// The skeleton shared by the long transfers (event download, application
// download, firmware upload): a worker thread beside a progress dialog, with
// progress and outcome the dialog reads without a lock, a termination request
// checked between requests, and a polling hold released on every ending.
//
// The body runs on the task's own thread from the constructor on. Keep a
// TTransferTask as the LAST member of the object whose data the body uses:
// members are destroyed in reverse order, so the thread is joined before that
// data goes away.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "link/Qr5Requests.h"

enum TTaskOutcome : std::int32_t { OutcomeRunning = 0, OutcomeDone = 1, OutcomeFailed = 2, OutcomeAborted = 3 };

class TTransferTask {
public:
  using TBody = std::function<void(TTransferTask& task)>;
  static constexpr std::int32_t HoldTries = 100;
  static constexpr std::int32_t HoldRetryMs = 200;
  static constexpr std::int32_t ShortHoldRetryMs = 40;  // the software updates' wait: about 4 s

  // `link` may be null (a task that only works on files); not owned.
  TTransferTask(TQr5Requests* link, TBody body);
  // Asks the body to stop, waits for the thread and releases the polling hold.
  // The wait is bounded by the body's own request time-outs.
  ~TTransferTask();
  TTransferTask(const TTransferTask&) = delete;
  TTransferTask& operator=(const TTransferTask&) = delete;

  // For the dialog.
  std::int32_t Done() const { return DoneCount.load(); }
  std::int32_t Total() const { return TotalCount.load(); }
  std::int32_t Percent() const;  // Done / Total × 100, truncated, 0..100
  std::int32_t Outcome() const { return OutcomeCode.load(); }
  std::int32_t Stage() const { return StageValue.load(); }
  // Read these only once Outcome() is not 0.
  std::int32_t ErrorCode() const { return ErrorCodeValue.load(); }
  std::string StatusText() const;
  void Terminate();

  // For the body.
  bool TerminationRequested() const { return TerminateRequested.load(); }
  void SetTotal(std::int32_t total) { TotalCount = total; }
  void SetDone(std::int32_t done) { DoneCount = done; }
  void AddDone(std::int32_t step = 1) { DoneCount += step; }
  // What the body is doing now, for the dialog's text (each body numbers its own).
  void SetStage(std::int32_t stage) { StageValue = stage; }
  void SetErrorCode(std::int32_t code) { ErrorCodeValue = code; }
  // Ends the task: text and code first, the outcome last (the dialog closes on it).
  void Finish(TTaskOutcome outcome, std::int32_t errorCode, const std::string& statusText);
  // Sets the polling hold and waits until the link is parked; false when it
  // did not park within HoldTries × `retryMs` or termination was asked.
  bool HoldLink(std::int32_t retryMs = HoldRetryMs);
  void ReleaseLink();
  // Sleeps up to `ms`; false when termination cut it short.
  bool Pause(std::int32_t ms);
  TQr5Requests* Link() const { return LinkPtr; }

private:
  void Run(const TBody& body);

  TQr5Requests* const LinkPtr;
  std::atomic<std::int32_t> DoneCount{1};
  std::atomic<std::int32_t> TotalCount{100};
  std::atomic<std::int32_t> OutcomeCode{OutcomeRunning};
  std::atomic<std::int32_t> ErrorCodeValue{0};
  std::atomic<std::int32_t> StageValue{0};
  std::atomic<bool> TerminateRequested{false};
  mutable std::mutex TextLock;
  std::string Text;
  std::mutex SleepLock;
  std::condition_variable SleepWake;
  std::thread Thread;  // last: started once everything above exists
};
