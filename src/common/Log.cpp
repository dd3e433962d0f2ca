/*
 * Keeps one process-wide sink pointer in an atomic; LogLine calls it only when one is set.
 */
#include "common/Log.h"

#include <atomic>

namespace {
std::atomic<TLogSink> Sink{nullptr};
}

void SetLogSink(TLogSink sink) { Sink.store(sink); }

void LogLine(const char* area, TLogLevel level, const std::string& text) {
  if (const TLogSink sink = Sink.load()) sink(area, level, text);
}
