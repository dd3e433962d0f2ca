/*
 * Builds the timeline model from an event history. The constructor converts each point's day-based
 * time to seconds and sorts the file indices by time into Order, with Rank as its inverse. It then
 * compresses each channel's bit into a trace that keeps only the level changes. NearestEvent and
 * StepEvent search the sorted times and map back to file indices through Order and Rank. Columns
 * folds one trace's changes into per-pixel level flags for a visible range, and TimelineTicks
 * separately picks a round tick step for a range and a width.
 */
#include "events/EventTimeline.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "common/Ansi.h"
#include "events/EventDecoder.h"

namespace {

// The traces' level flags, as TColumnLevel.
constexpr std::uint8_t LowSeen = 1, HighSeen = 2;

// Walks the events in time order (order[i] is the file index of the i-th sorted time) and records
// a time only when the masked bit differs from the last recorded level. Times therefore ascend,
// Levels alternate, and the first event always makes an entry. Example: bits 0,0,1,1,0 at times
// 1..5 give Times {1,3,5} and Levels {0,1,0}.
TTimelineTrace MakeTrace(const std::string& ansiName, bool extended, std::uint32_t mask,
                         const std::vector<std::uint32_t>& values, const std::vector<std::size_t>& order,
                         const std::vector<double>& sortedTimes) {
  TTimelineTrace trace;
  trace.Name = AnsiToUtf8(ansiName);
  trace.Extended = extended;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const std::uint8_t level = (values[order[i]] & mask) != 0 ? 1 : 0;
    if (!trace.Levels.empty() && trace.Levels.back() == level) continue;
    trace.Times.push_back(sortedTimes[i]);
    trace.Levels.push_back(level);
  }
  return trace;
}

}  // namespace

TEventTimeline::TEventTimeline(const TEventHistory& history) : Channels(history.Main.Channels) {
  const std::vector<TSeriesPoint>& points = history.Main.Points;
  Values.reserve(points.size());
  Times.reserve(points.size());
  for (const TSeriesPoint& point : points) {
    Values.push_back(static_cast<std::uint32_t>(point.Value));
    // A point without a usable time stays where the one before it was.
    const double seconds = point.Time * SecondsPerDay;
    // A non-finite time becomes 0 when it is the first point.
    Times.push_back(std::isfinite(seconds) ? seconds : (Times.empty() ? 0.0 : Times.back()));
  }
  // The download sorts the events; a file that is not sorted still draws forward in time.
  Order.resize(Times.size());
  std::iota(Order.begin(), Order.end(), std::size_t{0});
  // stable_sort keeps equal times in file order, so NearestEvent's walk back over equal times
  // lands on the lowest file index among them.
  std::stable_sort(Order.begin(), Order.end(), [this](std::size_t a, std::size_t b) { return Times[a] < Times[b]; });
  SortedTimes.reserve(Order.size());
  for (const std::size_t index : Order) SortedTimes.push_back(Times[index]);
  Rank.resize(Order.size());
  // Rank[Order[p]] == p; StepEvent uses it to find an event's place in time.
  for (std::size_t place = 0; place < Order.size(); ++place) Rank[Order[place]] = place;

  for (const TEventChannel& channel : Channels)
    AllTraces.push_back(MakeTrace(channel.Name, false, channel.Mask, Values, Order, SortedTimes));
  // Counts the file's own traces, so the view can leave out the companion's.
  MainTraces = AllTraces.size();
  // The companion's traces reuse Order and SortedTimes, so they are built only when it has exactly
  // one value per main point; otherwise its indexes would not line up.
  if (history.HasCompanion && history.Extended.size() == Values.size())
    for (const TEventChannel& channel : history.ExtendedChannels)
      AllTraces.push_back(MakeTrace(channel.Name, true, channel.Mask, history.Extended, Order, SortedTimes));
}

// lower_bound gives the first time not before t; the answer is that one or its predecessor, and on
// a tie the earlier one. Example: times {10,20,30} and t=14 give after=1; 14-10=4 <= 20-14=6, so
// place 0 is chosen. t=40 gives after=3, so place 2.
long TEventTimeline::NearestEvent(double t) const {
  if (SortedTimes.empty()) return -1;
  const auto after = static_cast<std::size_t>(std::lower_bound(SortedTimes.begin(), SortedTimes.end(), t) -
                                              SortedTimes.begin());
  std::size_t best = 0;
  if (after == SortedTimes.size()) best = after - 1;
  else if (after > 0) best = t - SortedTimes[after - 1] <= SortedTimes[after] - t ? after - 1 : after;
  // Several events at one time: the first of them, as the listing shows it first.
  while (best > 0 && SortedTimes[best - 1] == SortedTimes[best]) --best;
  return static_cast<long>(Order[best]);
}

long TEventTimeline::StepEvent(long event, long steps) const {
  if (Order.empty()) return -1;
  // An index outside the file gives the earliest event in time.
  if (event < 0 || static_cast<std::size_t>(event) >= Order.size()) return static_cast<long>(Order.front());
  const long last = static_cast<long>(Order.size()) - 1;
  // Moves in sorted places and clamps at both ends. Example: 5 events, rank 3, steps +4 → 7 is
  // clamped to 4.
  const long place = std::clamp(static_cast<long>(Rank[static_cast<std::size_t>(event)]) + steps, 0L, last);
  return static_cast<long>(Order[static_cast<std::size_t>(place)]);
}

std::vector<std::string> TEventTimeline::EventLines(std::size_t event) const {
  // The first event is compared with 0, so each of its set bits reads as a change.
  return EventChanges(Channels, Values[event], event > 0 ? Values[event - 1] : 0);
}

std::vector<TTimelineColumn> TEventTimeline::Columns(std::size_t trace, double from, double to, int width) const {
  // An empty range, a reversed range, a non-finite span, zero width or an unknown trace gives no
  // columns.
  if (width <= 0 || !(to > from) || !std::isfinite(to - from) || trace >= AllTraces.size()) return {};
  std::vector<TTimelineColumn> columns(static_cast<std::size_t>(width));
  std::vector<std::uint8_t> seen(columns.size(), 0);
  const TTimelineTrace& t = AllTraces[trace];
  const double perColumn = (to - from) / width;
  auto flag = [](std::uint8_t level) { return level ? HighSeen : LowSeen; };
  auto fill = [&seen](std::size_t first, std::size_t last, std::uint8_t bits) {
    for (std::size_t c = first; c < last; ++c) seen[c] |= bits;
  };

  std::size_t next = static_cast<std::size_t>(std::lower_bound(t.Times.begin(), t.Times.end(), from) - t.Times.begin());
  // The level before `from` is that of the last change before it; None when the range starts
  // before the trace's first change.
  std::uint8_t current = next > 0 ? flag(t.Levels[next - 1]) : 0;
  std::size_t column = 0;
  for (; next < t.Times.size() && t.Times[next] < to; ++next) {
    // Compared before the cast: a crafted file's times may lie far beyond any column.
    const double position = (t.Times[next] - from) / perColumn;
    // Example: from=0, to=100, width=10 gives 10 s per column, so a change at 37 s gives position
    // 3.7 and column 3.
    const std::size_t at = position < static_cast<double>(columns.size() - 1)
                               ? static_cast<std::size_t>(std::max(position, 0.0))
                               : columns.size() - 1;
    // Columns since the previous change hold the old level. The change's own column gets both the
    // old and the new flag, which reads as Both. The first change after None is not counted.
    fill(column, at, current);
    seen[at] |= current | flag(t.Levels[next]);
    if (current != 0) ++columns[at].Changes;
    current = flag(t.Levels[next]);
    column = at;
  }
  // After the last change inside the range, its level runs to the right edge.
  fill(column, columns.size(), current);
  // The bits map straight onto TColumnLevel, because LowSeen and HighSeen equal Low and High.
  for (std::size_t c = 0; c < columns.size(); ++c) columns[c].Level = static_cast<TColumnLevel>(seen[c]);
  return columns;
}

std::vector<TTimelineTick> TimelineTicks(double from, double to, int width, int minSpacing) {
  if (width <= 0 || !(to > from) || !std::isfinite(to - from)) return {};
  static constexpr double Steps[] = {0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5,
                                     1, 2, 5, 10, 15, 30,
                                     60, 120, 300, 600, 900, 1800,
                                     3600, 7200, 10800, 21600, 43200,
                                     86400, 172800};
  constexpr double Week = 7 * SecondsPerDay;
  // Day 0 is a Saturday: weeks start two days later, on Monday.
  constexpr double Monday = 2 * SecondsPerDay;
  // wanted is the number of seconds covered by minSpacing pixels, and the first step at least that
  // large is taken. Example: 3600 s over 900 px with a spacing of 90 gives 360 s, so the step is
  // 600 s.
  const double wanted = (to - from) * std::max(minSpacing, 1) / width;
  double step = 0;
  double origin = 0;
  for (const double s : Steps)
    if (s >= wanted) {
      step = s;
      break;
    }
  // Past two days the step is a whole number of weeks, counted from a Monday.
  if (step == 0) {
    step = Week * std::ceil(wanted / Week);
    origin = Monday;
  }
  if (!std::isfinite(step) || !std::isfinite(std::ceil((from - origin) / step))) return {};
  std::vector<TTimelineTick> ticks;
  for (double n = std::ceil((from - origin) / step);; n += 1) {
    const double time = origin + n * step;
    // The width + 1 cap bounds the loop even for a tiny step on a wide range.
    if (time >= to || ticks.size() > static_cast<std::size_t>(width)) break;
    ticks.push_back({time, step});
  }
  return ticks;
}
