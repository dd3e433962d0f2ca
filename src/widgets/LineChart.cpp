#include "widgets/LineChart.h"

#include <QChart>
#include <QGuiApplication>
#include <QLineSeries>
#include <QList>
#include <QScreen>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace {

const QColor Background(0, 0, 0);
const QColor TitleColour(255, 255, 0);
const QColor Grid(0, 128, 0);
const QColor SeriesColour(18, 175, 41);

// One frame per screen refresh, and no more than 30 a second: a trace that
// scrolls at the poll rate looks no smoother faster, and each frame redraws
// the whole chart.
constexpr int ShortestFrameMs = 33;

int FrameIntervalMs() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double rate = screen && screen->refreshRate() > 1 ? screen->refreshRate() : 60.0;
  return std::max(ShortestFrameMs, static_cast<int>(std::lround(1000.0 / rate)));
}

}  // namespace

TLineChart::TLineChart(QWidget* parent) : QChartView(parent) {
  auto* chart = new QChart;
  chart->setBackgroundBrush(Background);
  chart->setBackgroundRoundness(0);
  chart->setMargins(QMargins(2, 0, 6, 2));
  chart->legend()->hide();
  chart->setTitleBrush(TitleColour);
  QFont titleFont = chart->titleFont();
  titleFont.setBold(true);
  chart->setTitleFont(titleFont);

  Line = new QLineSeries(chart);
  Line->setPen(QPen(SeriesColour, 1));
  chart->addSeries(Line);
  // Only the series changes once per frame; point-by-point OpenGL is not needed.
  Line->setUseOpenGL(false);

  AxisX = new QValueAxis(chart);
  AxisX->setGridLineColor(Grid);
  AxisX->setLinePenColor(Grid);
  AxisX->setTickCount(7);
  AxisX->setLabelsColor(QColor(220, 220, 220));
  AxisY = new QValueAxis(chart);
  AxisY->setRange(0, 100);
  AxisY->setLabelFormat(QStringLiteral("%g %%"));
  AxisY->setLabelsColor(QColor(220, 220, 220));
  QFont small = AxisY->labelsFont();
  small.setPointSize(7);
  AxisY->setLabelsFont(small);
  AxisX->setLabelsFont(small);
  AxisY->setGridLineColor(Grid);
  AxisY->setLinePenColor(Grid);
  AxisY->setTickCount(5);
  chart->addAxis(AxisX, Qt::AlignBottom);
  chart->addAxis(AxisY, Qt::AlignLeft);
  Line->attachAxis(AxisX);
  Line->attachAxis(AxisY);

  setChart(chart);
  setRenderHint(QPainter::Antialiasing, false);
  setInteractive(false);
  setRubberBand(QChartView::NoRubberBand);
  setBackgroundBrush(Background);
  setFrameShape(QFrame::StyledPanel);
  setMinimumSize(120, 80);

  FrameTimer.setSingleShot(true);
  FrameTimer.setInterval(FrameIntervalMs());
  connect(&FrameTimer, &QTimer::timeout, this, &TLineChart::Flush);
}

QString TLineChart::Title() const { return chart()->title(); }

void TLineChart::SetTitle(const QString& title) { chart()->setTitle(title); }

void TLineChart::SetBottomLabelsVisible(bool visible) { AxisX->setLabelsVisible(visible); }

void TLineChart::AddPoint(double x, double y) {
  Points.emplace_back(x, y);
  SeriesStale = true;
  RequestFrame();
}

void TLineChart::DeleteOldest() {
  if (Points.empty()) return;
  Points.pop_front();
  SeriesStale = true;
  RequestFrame();
}

void TLineChart::Clear() {
  Points.clear();
  SeriesStale = true;
  RequestFrame();
}

double TLineChart::LargestX() const { return Points.empty() ? 0 : Points.back().x(); }

void TLineChart::SetXRange(double minimum, double maximum) {
  if (minimum == XMin && maximum == XMax) return;
  XMin = minimum;
  XMax = maximum;
  AxisStale = true;
  RequestFrame();
}

void TLineChart::SetVerticalGrid(bool visible) { AxisX->setGridLineVisible(visible); }

void TLineChart::SetHorizontalGrid(bool visible) { AxisY->setGridLineVisible(visible); }

void TLineChart::RequestFrame() {
  if (!FrameTimer.isActive()) FrameTimer.start();
}

void TLineChart::FlushNow() {
  FrameTimer.stop();
  Flush();
}

void TLineChart::Flush() {
  emit BeforeDrawSeries();
  if (AxisStale) AxisX->setRange(XMin, XMax);
  if (SeriesStale) Line->replace(QList<QPointF>(Points.begin(), Points.end()));
  AxisStale = SeriesStale = false;
  ++Frames;
}
