// The live charts: chart values, the monitor modes of the main form and of
// the full-screen form, bounded traces, the "RILEVATO" marker and the levels
// window.
#include <gtest/gtest.h>

#include <QAction>
#include <QChart>
#include <QLabel>
#include <QLineSeries>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QValueAxis>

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

TLineLevels Levels(int hf, int lf) {
  return {static_cast<std::uint8_t>(lf), static_cast<std::uint8_t>(hf)};
}

TEST(ChartValue, FollowsTheLevelInFifteenStepsAndNeverReachesFullScale) {
  const std::pair<int, double> cases[] = {{0, 0},    {7, 0},     {8, 6},     {111, 86},
                                          {112, 93}, {119, 93},  {120, 99},  {128, 99}};
  for (const auto& [raw, percent] : cases) EXPECT_EQ(ChartValue(raw), percent) << raw;
  // The level byte is read as signed and taken without sign.
  const std::pair<std::uint8_t, int> raws[] = {{0x00, 0}, {0x7F, 127}, {0x80, 128}, {0xF0, 16}, {0xFF, 1}};
  for (const auto& [byte, raw] : raws) EXPECT_EQ(RawLevel(byte), raw) << int(byte);
}

class LiveChartsTest : public ::testing::Test {
protected:
  LiveChartsTest() : Charts(Texts, &Owner) {}
  void Feed(int count, int hf = 64, int lf = 32) {
    for (int i = 0; i < count; ++i) Charts.ProcessSample(Levels(hf, lf));
  }
  TLineChart* Hf() { return Charts.LineAChart; }
  TLineChart* Lf() { return Charts.LineBChart; }

  QWidget Owner;
  TTranslatedTexts Texts;
  TLiveCharts Charts;
};

TEST_F(LiveChartsTest, ChartsAreLfAboveHfOnBlackWithTheirAxes) {
  for (auto [view, title] : {std::pair{Lf(), "LINE LF"}, std::pair{Hf(), "LINE HF"}}) {
    view->FlushNow();
    QChart* chart = view->chart();
    EXPECT_EQ(chart->title(), QString::fromLatin1(title));
    EXPECT_EQ(chart->titleBrush().color(), QColor(255, 255, 0));
    EXPECT_EQ(chart->backgroundBrush().color(), QColor(0, 0, 0));
    EXPECT_FALSE(chart->legend()->isVisible());
    ASSERT_EQ(chart->series().size(), 1);
    auto* series = qobject_cast<QLineSeries*>(chart->series().first());
    ASSERT_NE(series, nullptr);
    EXPECT_EQ(series->name(), QStringLiteral("Analogica"));
    EXPECT_EQ(series->color(), QColor(18, 175, 41));
    EXPECT_EQ(series->count(), 0);
    EXPECT_EQ(std::pair(view->XAxis()->min(), view->XAxis()->max()), std::pair(0.0, 180.0));
    EXPECT_EQ(std::pair(view->YAxis()->min(), view->YAxis()->max()), std::pair(0.0, 100.0));
    EXPECT_FALSE(view->XAxis()->labelsVisible());
  }
}

TEST_F(LiveChartsTest, AutomaticoWaitsForALevelAboveSixteenThenCapturesOneTraceAndStops) {
  Charts.AutomaticoRb->setChecked(true);
  Feed(20, 16, 16);
  EXPECT_EQ(Hf()->Count(), 0) << "16 is not above the trigger";
  Feed(1, 10, 17);  // either line starts the capture
  EXPECT_TRUE(Charts.Triggered());
  Feed(300);
  EXPECT_EQ(Hf()->Count(), 163);
  EXPECT_EQ(Lf()->Count(), 163);
  EXPECT_EQ(Hf()->Data().front().x(), 0);
  EXPECT_EQ(Hf()->Data().back().x(), 162);
  EXPECT_EQ(Lf()->Data().front().y(), ChartValue(17)) << "the triggering sample is the first one drawn";
  EXPECT_TRUE(Charts.StopRb->isChecked());
  EXPECT_TRUE(Charts.StopMi->isChecked());
  EXPECT_FALSE(Charts.Triggered());
}

TEST_F(LiveChartsTest, ContinuoKeeps360PointsAndShowsTheLast180) {
  Charts.ContinuoMi->trigger();
  EXPECT_TRUE(Charts.ContinuoRb->isChecked()) << "the menu item sets the radio button";
  Feed(1000, 0, 120);
  EXPECT_EQ(Hf()->Count(), 360);
  EXPECT_EQ(Lf()->Count(), 360);
  EXPECT_EQ(Hf()->Data().back().x(), 999);
  EXPECT_EQ(Hf()->Data().back().y(), 0);
  EXPECT_EQ(Lf()->Data().back().y(), 99);
  EXPECT_EQ(std::pair(Hf()->XMinimum(), Hf()->XMaximum()), std::pair(999.0 - 180, 1000.0));

  // Stop keeps what is drawn; Automatico and Continuo start empty.
  Charts.StopRb->setChecked(true);
  Feed(10);
  EXPECT_EQ(Hf()->Count(), 360);
  Charts.AutomaticoMi->trigger();
  EXPECT_EQ(Hf()->Count(), 0);
  EXPECT_EQ(std::pair(Hf()->XMinimum(), Hf()->XMaximum()), std::pair(0.0, 180.0));
}

TEST_F(LiveChartsTest, TheScreenFollowsOncePerFrameWhateverTheSampleRate) {
  Charts.ContinuoRb->setChecked(true);
  const int framesBefore = Hf()->FramesDrawn();
  Feed(2000);
  EXPECT_EQ(Hf()->Series()->count(), 0) << "no repaint inside one burst of responses";
  ASSERT_TRUE(ProcessUntil([&] { return Hf()->Series()->count() == 360; }, 1000));
  EXPECT_LE(Hf()->FramesDrawn() - framesBefore, 2);
  EXPECT_EQ(Hf()->Series()->at(359).x(), 1999);
}

// The marker's rule, redraw by redraw, on a clock of our own.
TEST(DetectMarker, ShowsAtLeastSixSecondsAndBlinksOffOnceEverySixWhileTheAlarmLasts) {
  using namespace std::chrono_literals;
  TDetectMarker marker;
  const auto t0 = TDetectMarker::Clock::time_point{} + 1000s;
  struct TStep {
    std::chrono::milliseconds At;
    bool Alarm;
    bool Shown;
  };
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
  FullScreenTest() : Screen(LevelsWindow) { SetDialogs(&Dialogs); }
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
  Screen.AddSample(Levels(3, 17), false);
  for (int i = 0; i < 400; ++i) Screen.AddSample(Levels(0, 64), false);
  EXPECT_EQ(Screen.LineAChart->Count(), 325);
  EXPECT_EQ(Screen.LineAChart->Data().front().y(), 0.01);
  EXPECT_EQ(Screen.Mode(), MonitorStop);
  EXPECT_TRUE(Screen.StopMi->isChecked());

  Screen.ContinuoMi->trigger();
  for (int i = 0; i < 1000; ++i) Screen.AddSample(Levels(0, 64), false);
  EXPECT_EQ(Screen.LineBChart->Count(), 720);
  EXPECT_EQ(Screen.LineBChart->XMaximum() - Screen.LineBChart->XMinimum(), 361);
}

TEST_F(FullScreenTest, TheMarkerAppearsAboveTheLowerChartOnAnAlarm) {
  Screen.resize(1000, 700);
  Screen.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Screen));
  Screen.AddSample(Levels(0, 0), false);
  Screen.LineAChart->FlushNow();
  EXPECT_FALSE(Screen.DetectLb->isVisible());
  Screen.AddSample(Levels(0, 0), true);
  Screen.LineAChart->FlushNow();
  ASSERT_TRUE(Screen.DetectLb->isVisible());
  EXPECT_EQ(Screen.DetectLb->text(), QStringLiteral("RILEVATO"));
  const int bottomInForm = Screen.DetectLb->mapTo(&Screen, QPoint(0, Screen.DetectLb->height())).y();
  EXPECT_EQ(bottomInForm, Screen.LineAChart->y() + 4);
  const int middle = Screen.DetectLb->mapTo(&Screen, QPoint(Screen.DetectLb->width() / 2, 0)).x();
  EXPECT_NEAR(middle, Screen.LineAChart->chart()->plotArea().center().x(), 60);
}

TEST_F(FullScreenTest, EscapeClosesAndTheGridItemsToggleBothCharts) {
  Screen.show();
  Screen.GrigliaVertMi->trigger();
  EXPECT_FALSE(Screen.LineAChart->XAxis()->isGridLineVisible());
  EXPECT_FALSE(Screen.LineBChart->XAxis()->isGridLineVisible());
  EXPECT_TRUE(Screen.LineBChart->YAxis()->isGridLineVisible());
  QTest::keyClick(&Screen, Qt::Key_Escape);
  EXPECT_FALSE(Screen.isVisible());
}

TEST_F(FullScreenTest, TheLevelsWindowWritesBothLevelsAndLetsGoOfAnEndedConnection) {
  TDeviceConfig config;
  SetConfigDefaults(config);
  config.SetLevelHf(200);
  config.SetLevelLf(30);
  Link.SetConfig(config);
  int sends = 0;
  LevelsWindow.ScheduleConfigSend = [&] { ++sends; };
  LevelsWindow.ShowLevels(&Link);
  EXPECT_EQ(LevelsWindow.TrkLine1A->value(), 55) << "a higher level puts the thumb higher";
  EXPECT_EQ(LevelsWindow.TrkLine1B->value(), 225);
  EXPECT_EQ(LevelsWindow.Line1ALivST->text(), QStringLiteral("200"));
  EXPECT_EQ(sends, 0);

  Link.UpdateConfig([](TDeviceConfig& c) { c.SetLevelLf(99); });  // edited elsewhere meanwhile
  LevelsWindow.TrkLine1A->setValue(5);
  EXPECT_EQ(Link.GetConfig().LevelHf(), 250);
  EXPECT_EQ(Link.GetConfig().LevelLf(), 30) << "both bytes come from both bars";
  EXPECT_EQ(LevelsWindow.Line1ALivST->text(), QStringLiteral("250"));
  EXPECT_EQ(sends, 1);

  LevelsWindow.ConnectionEnded();
  EXPECT_EQ(LevelsWindow.Controller, nullptr);
  EXPECT_FALSE(LevelsWindow.isVisible());
  LevelsWindow.TrkLine1B->setValue(0);
  EXPECT_EQ(Link.GetConfig().LevelLf(), 30) << "an ended connection is never touched";
  EXPECT_EQ(sends, 1);
}

}  // namespace
