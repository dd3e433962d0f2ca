/*
 * Runs a transfer body on its own thread and exposes progress, stage, outcome and status text
 * through atomics and one small lock, so the dialog can read them while the body writes. The body
 * ends the task through Finish. If it throws or returns without a verdict, Run records a failure
 * itself. Terminate sets the flag that Pause and HoldLink honour. The destructor requests
 * termination, joins the thread and drops the polling hold, so the hold is released both on the
 * worker's exit and on teardown.
 */
#include "link/TransferTask.h"

#include <chrono>
#include <exception>

#include "common/Log.h"

TTransferTask::TTransferTask(TQr5Requests* link, TBody body) : LinkPtr(link) {
  // The thread is started in the constructor body, after every member has been initialised, so the
  // body never sees a half-built task.
  Thread = std::thread([this, body = std::move(body)] { Run(body); });
}

TTransferTask::~TTransferTask() {
  Terminate();
  // The join only returns once the body notices the termination flag or its own requests time out.
  if (Thread.joinable()) Thread.join();
  ReleaseLink();
}

void TTransferTask::Run(const TBody& body) {
  try {
    body(*this);
  } catch (const std::exception& error) {
    LogWarning("link", std::string("transfer failed: ") + error.what());
    Finish(OutcomeFailed, ErrorCode(), error.what());
  } catch (...) {
    LogWarning("link", "transfer failed with an unknown exception");
    Finish(OutcomeFailed, ErrorCode(), "unexpected error");
  }
  // A body that returned without a verdict still lets the dialog close.
  if (Outcome() == OutcomeRunning) Finish(OutcomeFailed, ErrorCode(), std::string());
  ReleaseLink();
}

std::int32_t TTransferTask::Percent() const {
  const std::int64_t total = TotalCount.load();
  if (total <= 0) return 0;
  // The multiplication is done in 64 bits so that a large done count cannot overflow; 37 of 50
  // gives 74. Out-of-range counts are clamped to 0..100.
  const std::int64_t percent = static_cast<std::int64_t>(DoneCount.load()) * 100 / total;
  return static_cast<std::int32_t>(percent < 0 ? 0 : (percent > 100 ? 100 : percent));
}

std::string TTransferTask::StatusText() const {
  std::lock_guard<std::mutex> hold(TextLock);
  return Text;
}

void TTransferTask::Terminate() {
  {
    // The flag is set under SleepLock, which Pause's wait also holds, so a Pause about to sleep
    // cannot miss the notify.
    std::lock_guard<std::mutex> hold(SleepLock);
    TerminateRequested = true;
  }
  SleepWake.notify_all();
}

void TTransferTask::Finish(TTaskOutcome outcome, std::int32_t errorCode, const std::string& statusText) {
  {
    std::lock_guard<std::mutex> hold(TextLock);
    Text = statusText;
  }
  ErrorCodeValue = errorCode;
  // The outcome is stored last: a dialog that sees it non-zero already finds the text and the
  // error code in place.
  OutcomeCode = outcome;
}

bool TTransferTask::HoldLink(std::int32_t retryMs) {
  if (LinkPtr == nullptr) return false;
  LinkPtr->SetPollHold(true);
  // The task polls IsLinkHeld up to HoldTries times with a Pause between polls: 100 × 200 ms is
  // about 20 s, and the short 40 ms retry gives about 4 s. A termination request ends the wait at
  // once with false.
  for (std::int32_t attempt = 0; attempt < HoldTries; ++attempt) {
    if (LinkPtr->IsLinkHeld()) return true;
    if (!Pause(retryMs)) return false;
  }
  // A final check after the last pause catches a link that parked during that pause.
  return LinkPtr->IsLinkHeld();
}

void TTransferTask::ReleaseLink() {
  if (LinkPtr != nullptr) LinkPtr->SetPollHold(false);
}

bool TTransferTask::Pause(std::int32_t ms) {
  std::unique_lock<std::mutex> hold(SleepLock);
  // Returns true only when the whole interval passed; a termination request wakes the wait early
  // and yields false.
  return !SleepWake.wait_for(hold, std::chrono::milliseconds(ms), [this] { return TerminateRequested.load(); });
}
