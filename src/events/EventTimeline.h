#pragma once
// The event view's timeline as data: one trace per channel with the times its
// level changes, and what a painter needs for one visible range: per pixel
// column the levels seen and the changes inside it, so that drawing costs the
// width of the view and the changes in it, not the whole file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "events/EventExport.h"

// Times are seconds of the board's local clock since 1899-12-30 (the platform
// date-time times 86400), so that whole days fall on whole multiples.
inline constexpr double SecondsPerDay = 86400.0;

struct TTimelineTrace {
  std::string Name;  // UTF-8
  bool Extended = false;
  // The level from each time on; the first entry is the first event.
  std::vector<double> Times;
  std::vector<std::uint8_t> Levels;
};

// Which levels a column shows: none (before the first event), low, high, or
// both (the trace changes inside the column).
enum class TColumnLevel : std::uint8_t { None = 0, Low = 1, High = 2, Both = 3 };

struct TTimelineColumn {
  TColumnLevel Level = TColumnLevel::None;
  std::uint32_t Changes = 0;
  bool operator==(const TTimelineColumn&) const = default;
};

struct TTimelineTick {
  double Time;     // seconds, as the traces
  double Step;     // the spacing of the ticks, in seconds
  bool operator==(const TTimelineTick&) const = default;
};

class TEventTimeline {
public:
  TEventTimeline() = default;
  explicit TEventTimeline(const TEventHistory& history);

  std::size_t EventCount() const { return Values.size(); }
  // The file's channels, then the companion's when it was usable.
  const std::vector<TTimelineTrace>& Traces() const { return AllTraces; }
  std::size_t MainTraceCount() const { return MainTraces; }

  // The first and last event time (0 without events).
  double Start() const { return SortedTimes.empty() ? 0.0 : SortedTimes.front(); }
  double End() const { return SortedTimes.empty() ? 0.0 : SortedTimes.back(); }
  // The time of the event with this index in the file.
  double EventTime(std::size_t event) const { return Times[event]; }
  // The file index of the event closest in time to `t`; -1 without events.
  long NearestEvent(double t) const;
  // The event `steps` places later (earlier when negative) in time, kept
  // within the file; -1 without events.
  long StepEvent(long event, long steps) const;
  // The listing's texts for one event ("ARM", "Ripristino ARM"), translated.
  std::vector<std::string> EventLines(std::size_t event) const;

  // The columns of one trace for [from, to) split into `width` equal columns.
  std::vector<TTimelineColumn> Columns(std::size_t trace, double from, double to, int width) const;

private:
  std::vector<TEventChannel> Channels;
  std::vector<std::uint32_t> Values;  // series 1, file order
  std::vector<double> Times;          // file order
  std::vector<double> SortedTimes;
  std::vector<std::size_t> Order;     // file index of each sorted time
  std::vector<std::size_t> Rank;      // sorted place of each file index
  std::vector<TTimelineTrace> AllTraces;
  std::size_t MainTraces = 0;
};

// Ticks for [from, to) over `width` pixels at least `minSpacing` pixels
// apart, on round steps of the local clock: 1-2-5 below a second, then 1, 2,
// 5, 10, 15, 30 s, the same minutes, 1, 2, 3, 6, 12 h, 1, 2 days and whole
// weeks starting on Monday.
std::vector<TTimelineTick> TimelineTicks(double from, double to, int width, int minSpacing);
