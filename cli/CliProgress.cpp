/*
 * Polls a transfer task every 100 ms until its outcome is no longer running, then returns that
 * outcome. Progress goes to standard error: a 40-cell bar redrawn in place when standard error is
 * a terminal, otherwise a line each time the percentage crosses a tenth. A stage change prints its
 * own line when `stageText` gives a non-empty name for it.
 */
#include "CliProgress.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

std::int32_t FollowTask(TTransferTask& task, const std::string& what, bool quiet,
                        const std::function<std::string(std::int32_t stage)>& stageText) {
  const bool terminal = ::isatty(STDERR_FILENO) == 1;
  int shown = -1;
  std::int32_t stage = task.Stage();
  for (;;) {
    if (task.Stage() != stage) {
      stage = task.Stage();
      const std::string text = stageText ? stageText(stage) : std::string();
      // On a terminal the leading newline ends the bar line, so the stage line does not overwrite
      // it.
      if (!quiet && !text.empty()) std::fprintf(stderr, "%s%s: %s\n", terminal ? "\n" : "", what.c_str(), text.c_str());
    }
    const bool finished = task.Outcome() != OutcomeRunning;
    // A task that finished with OutcomeDone shows 100 even if Percent() lags behind.
    const int percent = finished && task.Outcome() == OutcomeDone ? 100 : task.Percent();
    if (!quiet && percent != shown) {
      if (terminal) {
        // For example, 57% fills 57*40/100 = 22 cells.
        const int filled = percent * 40 / 100;
        std::fprintf(stderr, "\r%s [%.*s%*s] %3d%%", what.c_str(), filled, "########################################",
                     40 - filled, "", percent);
      } else if (percent / 10 != shown / 10 || shown < 0) {
        std::fprintf(stderr, "%s %d%%\n", what.c_str(), percent);
      }
      shown = percent;
    }
    if (finished) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // Ends the bar's line so later output starts on a fresh line.
  if (!quiet && terminal) std::fputc('\n', stderr);
  return task.Outcome();
}
