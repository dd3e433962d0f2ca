#pragma once
// A scrolling line chart on black: one series, a manual X axis, a fixed Y
// axis 0..100 %. Points go into the chart's own list at once, in order; the
// series on screen follows at most once per screen refresh (and at most 30
// times a second), because samples can arrive far faster than anybody can see.

#include <QChartView>
#include <QPointF>
#include <QTimer>
#include <deque>

class QLineSeries;
class QValueAxis;

class TLineChart : public QChartView {
  Q_OBJECT
  Q_PROPERTY(QString Title READ Title WRITE SetTitle)
public:
  explicit TLineChart(QWidget* parent = nullptr);

  QString Title() const;
  void SetTitle(const QString& title);
  void SetBottomLabelsVisible(bool visible);

  // Points come in ascending X, so the last one is the largest.
  void AddPoint(double x, double y);
  void DeleteOldest();
  void Clear();
  int Count() const { return static_cast<int>(Points.size()); }
  const std::deque<QPointF>& Data() const { return Points; }
  double LargestX() const;  // 0 when empty
  void SetXRange(double minimum, double maximum);
  double XMinimum() const { return XMin; }
  double XMaximum() const { return XMax; }
  void SetVerticalGrid(bool visible);
  void SetHorizontalGrid(bool visible);

  // Asks for a frame even when nothing changed (a marker drawn with the chart).
  void RequestFrame();
  // Brings the screen up to date now (tests, screenshots).
  void FlushNow();
  QLineSeries* Series() const { return Line; }
  QValueAxis* XAxis() const { return AxisX; }
  QValueAxis* YAxis() const { return AxisY; }
  int FramesDrawn() const { return Frames; }

signals:
  // Right before a frame's series reaches the screen.
  void BeforeDrawSeries();

private:
  void Flush();
  std::deque<QPointF> Points;
  double XMin = 0, XMax = 0;
  bool SeriesStale = false;
  bool AxisStale = false;
  int Frames = 0;
  QTimer FrameTimer;
  QLineSeries* Line = nullptr;
  QValueAxis* AxisX = nullptr;
  QValueAxis* AxisY = nullptr;
};
