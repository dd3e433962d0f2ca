// The live charts: chart values, the monitor modes of the main form and of
// the full-screen form, bounded traces, the "RILEVATO" marker and the levels
// window.
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QTest>
#include <cmath>

#include "ConsoleTestSupport.h"
#include "console/FullScreenWin.h"
#include "console/LiveCharts.h"
#include "console/LivelliWin.h"
#include "support/FakeRequests.h"
#include "widgets/LineChart.h"
#include "widgets/TranslatedTexts.h"

using consoletest::ProcessFor;
using consoletest::ProcessUntil;

namespace {

// The braces fill LF before HF, so the helper swaps its arguments; values above 255 wrap in the
// narrowing cast.
TLineLevels Levels(int hf, int lf) {
  return {static_cast<std::uint8_t>(lf), static_cast<std::uint8_t>(hf)};
}

// Raw levels move the chart in steps of 8, each worth 100/15 percent. For example, 111/8 gives 13
// steps and 112..119 give 14 steps. At 120, 120/8 would be 15 steps, or 100 %, which is held at
// 99.
TEST(ChartValue, FollowsTheLevelInFifteenStepsAndNeverReachesFullScale) {
  const std::pair<int, double> cases[] = {{0, 0},          {7, 0},           {8, 100.0 / 15},  {15, 100.0 / 15},
                                          {111, 1300.0 / 15}, {112, 1400.0 / 15}, {119, 1400.0 / 15}, {120, 99},
                                          {128, 99}};
  for (const auto& [raw, percent] : cases) EXPECT_DOUBLE_EQ(ChartValue(raw), percent) << raw;
  EXPECT_NEAR(ChartValue(112), 93.33, 0.005) << "not rounded to whole percent";
  EXPECT_NEAR(ChartValue(8), 6.67, 0.005);
  // The level byte is read as signed and taken without sign.
  const std::pair<std::uint8_t, int> raws[] = {{0x00, 0}, {0x7F, 127}, {0x80, 128}, {0xF0, 16}, {0xFF, 1}};
  // Examples: 0xF0 is -16 as signed, giving 16; 0x80 is -128, giving 128, so the result needs more
  // range than a signed byte.
  for (const auto& [byte, raw] : raws) EXPECT_EQ(RawLevel(byte), raw) << int(byte);
}

TEST(ChartTrace, KeepsEveryPointItCanShowAndEachColumnsExtremesOfADenserTrace) {
  const QRectF plot(10, 20, 100, 50);
  std::deque<QPointF> points;
  // Alternating 0 and 100 at x = 0..200 makes every point a corner, so any dropped point changes
  // the polygon.
  for (int x = 0; x <= 200; ++x) points.emplace_back(x, x % 2 ? 100 : 0);
  // X 49.5..99.5 over 100 pixels: the points 49..100, one beyond each edge so the line reaches it.
  const QPolygonF sparse = ChartTrace(points, 49.5, 99.5, 0, 100, plot, 100);
  // X maps at 2 px a unit from left 10: point 49 goes to 10 + (49 - 49.5) * 2 = 9 and point 100 to
  // 111, while value 100 goes to the top 20 and value 0 to the bottom 70; points 49..100 are 52.
  ASSERT_EQ(sparse.size(), 52);
  EXPECT_EQ(sparse.first(), QPointF(9, 20));
  EXPECT_EQ(sparse[1], QPointF(11, 70));
  EXPECT_EQ(sparse.last(), QPointF(111, 70));

  // 256 points a pixel column (sizes that binary fractions give exactly).
  const QRectF wide(10, 20, 128, 50);
  points.clear();
  // One spike of 100 at x 12345, in column 48, sits among values below 90 and must survive the
  // thinning.
  for (int x = 0; x < 32768; ++x) points.emplace_back(x, x == 12345 ? 100 : (x * 37) % 90);
  const int columns = 128;
  // 32768 units over 128 pixels puts 256 points in each pixel column.
  const QPolygonF dense = ChartTrace(points, 0, 32768, 0, 100, wide, columns);
  // At most four points a column are kept, however many fall into it.
  EXPECT_LE(dense.size(), 4 * columns);
  // x 0 has value 0, drawn at the bottom edge y 70.
  EXPECT_EQ(dense.first(), QPointF(10, 70));
  EXPECT_EQ(dense.last().x(), 10 + 32767 / 256.0);
  // For every column the expected extremes use the chart's mapping, y = 70 - value / 2, and are
  // compared with the trace points whose x falls in that pixel's range [10 + c, 11 + c).
  for (int c = 0; c < columns; ++c) {
    double wantTop = HUGE_VAL, wantBottom = -HUGE_VAL, top = HUGE_VAL, bottom = -HUGE_VAL;
    for (int x = c * 256; x < (c + 1) * 256; ++x) {
      const double y = 70 - points[x].y() / 2;
      wantTop = std::min(wantTop, y);
      wantBottom = std::max(wantBottom, y);
    }
    for (const QPointF& p : dense)
      if (p.x() >= 10 + c && p.x() < 11 + c) {
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
      }
    ASSERT_EQ(std::pair(top, bottom), std::pair(wantTop, wantBottom)) << "column " << c;
  }
}

// Members are built in declaration order, so Owner and Texts exist before Charts receives them.
class LiveChartsTest : public ::testing::Test {
protected:
  LiveChartsTest() : Charts(Texts, &Owner) {}
  void Feed(int count, int hf = 64, int lf = 32) {
    for (int i = 0; i < count; ++i) Charts.ProcessSample(Levels(hf, lf));
  }
  // LineAChart carries HF and LineBChart LF, as the titles checked below confirm.
  TLineChart* Hf() { return Charts.LineAChart; }
  TLineChart* Lf() { return Charts.LineBChart; }

  QWidget Owner;
  TTranslatedTexts Texts;
  TLiveCharts Charts;
};

// The colour at a point of the chart's plot, as a fraction of its width and height.
// (Points in the chart's coordinates; the image may have more pixels under a scale factor.)
QColor PlotColour(TLineChart* view, const QImage& image, double across, double down) {
  // The fractions run from the first to the last pixel of the plot: in a plot 301 wide, across 0.5
  // lands 150 pixels in. The point is then scaled by the image's device pixel ratio.
  const QRect plot = view->PlotArea();
  const double ratio = image.devicePixelRatio();
  const QPoint at(static_cast<int>((plot.left() + std::lround((plot.width() - 1) * across)) * ratio),
                  static_cast<int>((plot.top() + std::lround((plot.height() - 1) * down)) * ratio));
  return image.pixelColor(at);
}

bool HasColour(const QImage& image, const QRect& area, const std::function<bool(const QColor&)>& wanted) {
  // The logical rectangle becomes device pixels that cover each logical pixel whole: at ratio 2,
  // logical column 5 alone becomes columns 10..11.
  const double ratio = image.devicePixelRatio();
  const QRect pixels(QPoint(static_cast<int>(area.left() * ratio), static_cast<int>(area.top() * ratio)),
                     QPoint(static_cast<int>((area.right() + 1) * ratio) - 1, static_cast<int>((area.bottom() + 1) * ratio) - 1));
  for (int y = pixels.top(); y <= pixels.bottom(); ++y)
    for (int x = pixels.left(); x <= pixels.right(); ++x)
      if (wanted(image.pixelColor(x, y))) return true;
  return false;
}

TEST_F(LiveChartsTest, ChartsAreLfAboveHfOnBlackWithTheirAxes) {
  for (auto [view, title] : {std::pair{Lf(), "LINE LF"}, std::pair{Hf(), "LINE HF"}}) {
    view->FlushNow();
    EXPECT_EQ(view->Title(), QString::fromLatin1(title));
    EXPECT_EQ(view->SeriesName(), QStringLiteral("Analogica"));
    EXPECT_EQ(view->Count(), 0);
    EXPECT_EQ(std::pair(view->XMinimum(), view->XMaximum()), std::pair(0.0, 180.0));
    EXPECT_FALSE(view->BottomLabelsVisible());
  }
  // What a user sees: black plot, green grid lines at the ticks, the yellow
  // title above, the trace in the series colour where its points are.
  TLineChart* view = Hf();
  view->resize(400, 200);
  Charts.ContinuoRb->setChecked(true);
  Feed(181, 64, 0);  // 64 draws as 53 %
  view->FlushNow();
  const QImage image = view->grab().toImage();
  const QRect plot = view->PlotArea();
  // A tenth in from the corner lies between grid lines, so plain background is expected.
  EXPECT_EQ(PlotColour(view, image, 0.1, 0.1), QColor(0, 0, 0));
  // A sixth across falls on a vertical grid line and a quarter down on a horizontal one.
  EXPECT_EQ(PlotColour(view, image, 1.0 / 6, 0.1), QColor(0, 128, 0)) << "vertical grid";
  EXPECT_EQ(PlotColour(view, image, 0.1, 0.25), QColor(0, 128, 0)) << "horizontal grid";
  const auto yellow = [](const QColor& c) { return c.red() > 200 && c.green() > 200 && c.blue() < 60; };
  EXPECT_TRUE(HasColour(image, QRect(0, 0, image.width(), plot.top()), yellow)) << "title";
  // The last value is 800/15, about 53.3 %, so the trace row lies about 46.7 % of the plot height
  // down from the top.
  const int traceY = plot.top() + static_cast<int>(std::lround((plot.height() - 1) * (1 - view->Data().back().y() / 100)));
  // The trace is flat, so any column works; three rows around it allow for rounding.
  const int traceX = plot.left() + (plot.width() - 1) * 2 / 5;
  EXPECT_TRUE(HasColour(image, QRect(traceX, traceY - 1, 1, 3), [](const QColor& c) { return c == QColor(18, 175, 41); }))
      << "trace";
  // From one pixel below the plot top to two above the trace row, no pixel may carry the trace
  // colour.
  EXPECT_FALSE(HasColour(image, QRect(traceX, plot.top() + 1, 1, traceY - plot.top() - 3),
                         [](const QColor& c) { return c == QColor(18, 175, 41); }))
      << "nothing of the trace above it";
}

TEST_F(LiveChartsTest, AWindowShowsWhatItsFramesDrewWherePartsOfItWereRepaintedAlone) {
  // Each frame repaints only where the trace changed; the window must look
  // as if it had been painted whole.
  Owner.resize(420, 420);
  Hf()->setGeometry(0, 0, 420, 210);
  Lf()->setGeometry(0, 210, 420, 210);
  Owner.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Owner));
  Charts.ContinuoRb->setChecked(true);
  // Sixty frames of nine samples are each flushed and processed in turn, and the screen then must
  // match a grab painted whole.
  for (int frame = 0; frame < 60; ++frame) {
    // Flat stretches, steps and a sawtooth denser than the pixels.
    for (int i = 0; i < 9; ++i) {
      const int n = frame * 9 + i;
      // HF toggles between 120 and 8 every 40 samples, making steps; LF climbs by 37 modulo 128,
      // making a sawtooth.
      Feed(1, (n / 40) % 2 ? 120 : 8, (n * 37) % 128);
    }
    Hf()->FlushNow();
    Lf()->FlushNow();
    QApplication::processEvents();
  }
  // Both grabs are converted to one format so that == compares pixels only.
  const QImage screen = Owner.screen()->grabWindow(Owner.winId()).toImage().convertToFormat(QImage::Format_RGB32);
  const QImage whole = Owner.grab().toImage().convertToFormat(QImage::Format_RGB32);
  // The offscreen platform grabs in logical pixels under a scale factor.
  if (screen.size() != whole.size()) GTEST_SKIP() << "the screen grab is not in device pixels";
  EXPECT_TRUE(screen == whole);
}

TEST_F(LiveChartsTest, AutomaticoWaitsForALevelAboveSixteenThenCapturesOneTraceAndStops) {
  Charts.AutomaticoRb->setChecked(true);
  Feed(20, 16, 16);
  EXPECT_EQ(Hf()->Count(), 0) << "16 is not above the trigger";
  Feed(1, 10, 17);  // either line starts the capture
  EXPECT_TRUE(Charts.Triggered());
  Feed(300);
  // The triggering sample plus 162 more give x 0..162; the rest of the 300 arrive after the
  // capture ended and are not kept.
  EXPECT_EQ(Hf()->Count(), 163);
  EXPECT_EQ(Lf()->Count(), 163);
  EXPECT_EQ(Hf()->Data().front().x(), 0);
  EXPECT_EQ(Hf()->Data().back().x(), 162);
  EXPECT_EQ(Lf()->Data().front().y(), ChartValue(17)) << "the triggering sample is the first one drawn";
  // A full capture switches both the radio button and the menu item to Stop, and clears the
  // trigger.
  EXPECT_TRUE(Charts.StopRb->isChecked());
  EXPECT_TRUE(Charts.StopMi->isChecked());
  EXPECT_FALSE(Charts.Triggered());
}

TEST_F(LiveChartsTest, ContinuoKeeps360PointsAndShowsTheLast180) {
  Charts.ContinuoMi->trigger();
  EXPECT_TRUE(Charts.ContinuoRb->isChecked()) << "the menu item sets the radio button";
  // Of 1000 samples only the last 360 are kept, x 640..999; LF 120 draws at 99, the clamped top.
  Feed(1000, 0, 120);
  EXPECT_EQ(Hf()->Count(), 360);
  EXPECT_EQ(Lf()->Count(), 360);
  EXPECT_EQ(Hf()->Data().back().x(), 999);
  EXPECT_EQ(Hf()->Data().back().y(), 0);
  EXPECT_EQ(Lf()->Data().back().y(), 99);
  // The visible span runs from 999 - 180 = 819 to 1000, one unit past the newest x.
  EXPECT_EQ(std::pair(Hf()->XMinimum(), Hf()->XMaximum()), std::pair(999.0 - 180, 1000.0));

  // Stop keeps what is drawn; Automatico and Continuo start empty.
  Charts.StopRb->setChecked(true);
  Feed(10);
  EXPECT_EQ(Hf()->Count(), 360);
  // Switching away from Stop clears both traces and resets the axis to 0..180.
  Charts.AutomaticoMi->trigger();
  EXPECT_EQ(Hf()->Count(), 0);
  EXPECT_EQ(std::pair(Hf()->XMinimum(), Hf()->XMaximum()), std::pair(0.0, 180.0));
}

TEST_F(LiveChartsTest, TheScreenFollowsOncePerFrameWhateverTheSampleRate) {
  Charts.ContinuoRb->setChecked(true);
  const int framesBefore = Hf()->FramesDrawn();
  // ProcessSample only stores the samples; drawing waits for the next frame of the event loop.
  Feed(2000);
  EXPECT_EQ(Hf()->ShownCount(), 0) << "no repaint inside one burst of responses";
  ASSERT_TRUE(ProcessUntil([&] { return Hf()->ShownCount() == 360; }, 1000));
  // Once events run, at most two frames bring the shown trace to the last 360 points, the newest
  // at x 1999.
  EXPECT_LE(Hf()->FramesDrawn() - framesBefore, 2);
  EXPECT_EQ(Hf()->ShownLast().x(), 1999);
}

// The marker's rule, redraw by redraw, on a clock of our own.
TEST(DetectMarker, ShowsAtLeastSixSecondsAndBlinksOffOnceEverySixWhileTheAlarmLasts) {
  using namespace std::chrono_literals;
  TDetectMarker marker;
  // Every step time is an offset from t0, a point 1000 s past the clock's zero.
  const auto t0 = TDetectMarker::Clock::time_point{} + 1000s;
  struct TStep {
    std::chrono::milliseconds At;
    bool Alarm;
    bool Shown;
  };
  // Traced: shown at 100 ms and kept through 6100 ms although the alarm ended at 3000; off at
  // 6200. Shown again at 7000. At 13100, 6.1 s later, off for one redraw while the alarm lasts,
  // then on at 13200. Off again at 19300, 6.1 s after that, then on at 19400.
  const TStep steps[] = {
      {0ms, false, false},  {100ms, true, true},    {3000ms, false, true},  // kept after the alarm ends
      {6100ms, false, true}, {6200ms, false, false}, {6300ms, false, false},  // 6 s after it showed
      {7000ms, true, true},  {12000ms, true, true},  {13100ms, true, false}, // blinks off one redraw
      {13200ms, true, true}, {19300ms, true, false}, {19400ms, true, true}};
  for (const TStep& s : steps)
    EXPECT_EQ(marker.Step(s.Alarm, t0 + s.At), s.Shown) << s.At.count() << " ms";
}

class FullScreenTest : public ::testing::Test {
protected:
  // LevelsWindow is declared before Screen, so it exists when Screen is built with it.
  FullScreenTest() : Screen(LevelsWindow) { SetDialogs(&Dialogs); }
  // The windows are hidden before the scripted dialogs are unregistered.
  ~FullScreenTest() override {
    Screen.hide();
    LevelsWindow.hide();
    SetDialogs(nullptr);
  }
  TScriptedDialogs Dialogs;
  TLivelliFrm LevelsWindow;
  TFullScreenFrm Screen;
  TFakeRequests Link;
};

TEST_F(FullScreenTest, CapturesThreeHundredTwentyFivePointsAndDrawsZeroJustAboveTheAxis) {
  Screen.AddSample(Levels(100, 100), false);
  EXPECT_EQ(Screen.LineAChart->Count(), 0) << "nothing while hidden";
  Screen.show();
  Screen.AutomaticoMi->trigger();
  EXPECT_EQ(Screen.Mode(), MonitorAutomatico);
  // LF 17 starts the capture, and HF 3 becomes the first point drawn.
  Screen.AddSample(Levels(3, 17), false);
  for (int i = 0; i < 400; ++i) Screen.AddSample(Levels(0, 64), false);
  EXPECT_EQ(Screen.LineAChart->Count(), 325);
  // HF 3 charts as 0 %, which is drawn at 0.01 so that it shows just above the axis.
  EXPECT_EQ(Screen.LineAChart->Data().front().y(), 0.01);
  EXPECT_EQ(Screen.Mode(), MonitorStop);
  EXPECT_TRUE(Screen.StopMi->isChecked());

  Screen.ContinuoMi->trigger();
  for (int i = 0; i < 1000; ++i) Screen.AddSample(Levels(0, 64), false);
  // In Continuo, 1000 samples keep 720 points, twice the 360 of the main form, while the shown
  // span stays 361 units.
  EXPECT_EQ(Screen.LineBChart->Count(), 720);
  EXPECT_EQ(Screen.LineBChart->XMaximum() - Screen.LineBChart->XMinimum(), 361);
}

TEST_F(FullScreenTest, TheMarkerAppearsAboveTheLowerChartClearOfTheAxisLabelsOnAnAlarm) {
  Screen.resize(1000, 700);
  Screen.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Screen));
  Screen.AddSample(Levels(0, 0), false);
  Screen.LineAChart->FlushNow();
  EXPECT_FALSE(Screen.DetectLb->isVisible());
  // The same levels with the alarm flag set are what show the marker.
  Screen.AddSample(Levels(0, 0), true);
  Screen.LineAChart->FlushNow();
  ASSERT_TRUE(Screen.DetectLb->isVisible());
  EXPECT_EQ(Screen.DetectLb->text(), QStringLiteral("RILEVATO"));
  // Just above the lower chart, inside the upper plot: the axis labels stay readable.
  const QRect marker = Screen.DetectLb->geometry();
  EXPECT_TRUE(Screen.LineBChart->PlotArea().contains(marker)) << "within the plot";
  // The marker's bottom sits 4 pixels above the bottom of the lower chart's plot.
  EXPECT_EQ(marker.bottom(), Screen.LineBChart->PlotArea().bottom() - 4);
  const int middle = Screen.DetectLb->mapTo(&Screen, QPoint(Screen.DetectLb->width() / 2, 0)).x();
  EXPECT_NEAR(middle, Screen.LineAChart->PlotArea().center().x(), 60);
}

TEST_F(FullScreenTest, TheTimeAxisSaysSecondsAtTheRateTheSamplesArrive) {
  auto now = TDetectMarker::Clock::now();
  // Screen reads time through Now, so the test steps a clock of its own.
  Screen.Now = [&] { return now; };
  Screen.show();
  Screen.ContinuoMi->trigger();
  for (int i = 0; i < 200; ++i) {
    now += std::chrono::milliseconds(50);
    Screen.AddSample(Levels(0, 0), false);
  }
  now += std::chrono::seconds(5);  // a stalled link is no rate
  // Only the 50 ms steps count: the 5 s gap is not taken into the rate.
  Screen.AddSample(Levels(0, 0), false);
  EXPECT_NEAR(Screen.SecondsPerSample(), 0.05, 0.001);
  // 360 samples at 0.05 s each give the label 18.0 s.
  EXPECT_EQ(Screen.XLabel(360), QStringLiteral("18.0 s"));
  EXPECT_EQ(Screen.XLabel(0), QStringLiteral("0.0 s"));
  EXPECT_EQ(Screen.XLabel(-12), QString()) << "no time before the first sample";
  EXPECT_EQ(Screen.LineBChart->XMaximum() - Screen.LineBChart->XMinimum(), 361) << "the window stays 360 samples";
}

TEST_F(FullScreenTest, EscapeClosesAndTheGridItemsToggleBothCharts) {
  Screen.show();
  // One item turns the vertical grid off in both charts and leaves the horizontal grid on.
  Screen.GrigliaVertMi->trigger();
  EXPECT_FALSE(Screen.LineAChart->VerticalGrid());
  EXPECT_FALSE(Screen.LineBChart->VerticalGrid());
  EXPECT_TRUE(Screen.LineBChart->HorizontalGrid());
  const QImage image = Screen.LineBChart->grab().toImage();
  EXPECT_EQ(PlotColour(Screen.LineBChart, image, 1.0 / 6, 0.1), QColor(0, 0, 0)) << "vertical grid gone";
  EXPECT_EQ(PlotColour(Screen.LineBChart, image, 0.1, 0.25), QColor(0, 128, 0)) << "horizontal grid kept";
  QTest::keyClick(&Screen, Qt::Key_Escape);
  EXPECT_FALSE(Screen.isVisible());
}

TEST_F(FullScreenTest, TheLevelsWindowWritesTheLevelOfTheMovedBarAndLetsGoOfAnEndedConnection) {
  TDeviceConfig config;
  SetConfigDefaults(config);
  config.SetLevelHf(200);
  config.SetLevelLf(30);
  Link.SetConfig(config);
  int sends = 0;
  LevelsWindow.LevelsChanged = [&] { ++sends; };
  LevelsWindow.ShowLevels(&Link);
  // The bars are inverted: level L puts the bar at 255 - L, so 200 gives 55 and 30 gives 225.
  EXPECT_EQ(LevelsWindow.TrkLine1A->value(), 55) << "a higher level puts the thumb higher";
  EXPECT_EQ(LevelsWindow.TrkLine1B->value(), 225);
  EXPECT_EQ(LevelsWindow.Line1ALivST->text(), QStringLiteral("200"));
  EXPECT_EQ(sends, 0);

  Link.UpdateConfig([](TDeviceConfig& c) { c.SetLevelLf(99); });  // edited elsewhere meanwhile
  // Bar value 5 is level 250. Only HF is written into the current record, so the LF 99 set
  // meanwhile stays.
  LevelsWindow.TrkLine1A->setValue(5);
  EXPECT_EQ(Link.GetConfig().LevelHf(), 250);
  EXPECT_EQ(Link.GetConfig().LevelLf(), 99) << "a level edited elsewhere is not reverted";
  EXPECT_EQ(LevelsWindow.Line1ALivST->text(), QStringLiteral("250"));
  EXPECT_EQ(sends, 1);

  // Once the connection ends, the window drops the link and hides; later bar moves write nothing
  // and report nothing.
  LevelsWindow.ConnectionEnded();
  EXPECT_EQ(LevelsWindow.Controller, nullptr);
  EXPECT_FALSE(LevelsWindow.isVisible());
  LevelsWindow.TrkLine1B->setValue(0);
  EXPECT_EQ(Link.GetConfig().LevelLf(), 99) << "an ended connection is never touched";
  EXPECT_EQ(sends, 1);
}

}  // namespace
