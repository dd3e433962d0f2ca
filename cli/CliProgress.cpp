#include "CliProgress.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

std::int32_t FollowTask(TTransferTask& task, const std::string& what, bool quiet) {
  const bool terminal = ::isatty(STDERR_FILENO) == 1;
  int shown = -1;
  for (;;) {
    const bool finished = task.Outcome() != OutcomeRunning;
    const int percent = finished && task.Outcome() == OutcomeDone ? 100 : task.Percent();
    if (!quiet && percent != shown) {
      if (terminal) {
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
  if (!quiet && terminal) std::fputc('\n', stderr);
  return task.Outcome();
}
