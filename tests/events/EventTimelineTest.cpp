// The timeline's model on a fixture with known changes: which changes fall
// in which pixel column at a given range, the nearest event, the axis ticks.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "events/EventTimeline.h"

namespace {

constexpr double Day = 45000;  // a whole day, so that times in seconds are exact
constexpr double Base = Day * SecondsPerDay;

// Channel A is bit 0, B bit 1; offsets in seconds from the start of the day.
TEventHistory Fixture() {
  TEventHistory history;
  history.Main.Channels = {{"A", 0x1}, {"B", 0x2}};
  const std::pair<double, std::int32_t> events[] = {{0.5, 0x2}, {10.5, 0x3}, {12.5, 0x2}, {30.5, 0x0}, {31.5, 0x3}};
  for (const auto& [offset, value] : events) history.Main.Points.push_back({value, Day + offset / SecondsPerDay});
  return history;
}

// "L0 B2 H0": per column the levels seen (N none, L low, H high, B both) and the changes.
std::string Describe(const std::vector<TTimelineColumn>& columns) {
  std::string text;
  for (const TTimelineColumn& column : columns) {
    if (!text.empty()) text += ' ';
    text += "NLHB"[static_cast<int>(column.Level)];
    text += std::to_string(column.Changes);
  }
  return text;
}

TEST(EventTimeline, ChangesFallInTheirPixelColumns) {
  const TEventTimeline timeline(Fixture());
  ASSERT_EQ(timeline.Traces().size(), 2u);
  struct TCase {
    std::size_t Trace;
    double From, To;
    int Width;
    const char* Expected;
  };
  const TCase cases[] = {
      {0, 0, 40, 4, "L0 B2 L0 B1"},      // the first event is no change
      {1, 0, 40, 4, "H0 H0 H0 B2"},      // two changes in one column
      {0, 0, 40, 1, "B3"},               // everything in one column
      {0, 10, 13, 3, "B1 H0 B1"},        // zoomed in around two changes
      {0, 11, 12, 4, "H0 H0 H0 H0"},     // between two changes: the level before
      {1, 30, 32, 2, "B1 B1"},
      {0, -20, 0, 2, "N0 N0"},           // before the first event nothing is drawn
      {0, 100, 200, 2, "H0 H0"},         // after the last the level holds
      {0, 40, 0, 2, ""},                 // an empty range
  };
  for (const TCase& c : cases)
    EXPECT_EQ(Describe(timeline.Columns(c.Trace, Base + c.From, Base + c.To, c.Width)), c.Expected)
        << "trace " << c.Trace << " [" << c.From << ", " << c.To << ") in " << c.Width;
}

TEST(EventTimeline, NearestEventAndItsLines) {
  const TEventTimeline timeline(Fixture());
  const std::pair<double, long> cases[] = {{-5, 0}, {11.4, 1}, {11.6, 2}, {31.2, 4}, {1000, 4}};
  for (const auto& [offset, event] : cases) EXPECT_EQ(timeline.NearestEvent(Base + offset), event) << offset;
  EXPECT_EQ(TEventTimeline().NearestEvent(Base), -1);
  // Event 3 clears B.
  EXPECT_EQ(timeline.EventLines(3), std::vector<std::string>{"Ripristino B"});
}

TEST(EventTimeline, AnUnsortedFileStillDrawsForwardInTime) {
  TEventHistory history = Fixture();
  std::swap(history.Main.Points[1], history.Main.Points[3]);  // 30.5 s now comes second in the file
  const TEventTimeline timeline(history);
  EXPECT_EQ(Describe(timeline.Columns(0, Base, Base + 40, 4)), "L0 B2 L0 B1");
  EXPECT_EQ(timeline.NearestEvent(Base + 30.4), 1) << "the file index of the event at 30.5 s";
  // Stepping goes by time: 10.5 s (file 3) -> 12.5 s (file 2) -> 30.5 s (file 1).
  EXPECT_EQ(timeline.StepEvent(3, 1), 2);
  EXPECT_EQ(timeline.StepEvent(2, 1), 1);
  EXPECT_EQ(timeline.StepEvent(1, -2), 3);
  EXPECT_EQ(timeline.StepEvent(0, -1), 0) << "the first stays the first";
}

TEST(EventTimeline, TicksAreRoundStepsOfTheLocalClock) {
  struct TCase {
    double From, To;  // seconds from Base
    int Width, Spacing;
    double Step;
    double Phase;  // where the steps start counting, from day 0
  };
  const TCase cases[] = {
      {0.3, 0.9, 600, 60, 0.1, 0},                          // tenths of a second
      {7, 67, 600, 60, 10, 0},                              // seconds
      {0, 3600, 600, 60, 600, 0},                           // minutes
      {0, SecondsPerDay, 800, 80, 10800, 0},                // hours of the day
      {0, 56 * SecondsPerDay, 400, 80, 14 * SecondsPerDay, 2 * SecondsPerDay},  // weeks from a Monday
  };
  for (const TCase& c : cases) {
    const std::vector<TTimelineTick> ticks = TimelineTicks(Base + c.From, Base + c.To, c.Width, c.Spacing);
    ASSERT_FALSE(ticks.empty()) << c.Step;
    for (const TTimelineTick& tick : ticks) {
      EXPECT_EQ(tick.Step, c.Step);
      EXPECT_GE(tick.Time, Base + c.From);
      EXPECT_LT(tick.Time, Base + c.To);
      const double steps = (tick.Time - c.Phase) / c.Step;
      EXPECT_NEAR(steps, std::round(steps), 1e-4) << c.Step;
    }
    EXPECT_LE(static_cast<double>(ticks.size()), c.Width / static_cast<double>(c.Spacing) + 1) << c.Step;
    EXPECT_LT(ticks.front().Time - (Base + c.From), c.Step + 1e-6) << "the first tick is the first step in the range";
  }
}

}  // namespace
