#pragma once
// A scrolling line chart on black: one series, a manual X axis, a fixed Y
// axis 0..100 %, green grid. Points go into the chart's own list at once, in
// order; the screen follows at most once per screen refresh (and at most 30
// times a second), because samples can arrive far faster than anybody can see.
//
// Painted by hand, because a chart that scrolls all day on a battery must cost
// next to nothing: frame, title, axes and grid are drawn once into a cached
// picture; a frame repaints only the pixels the old trace left and the new
// one reaches; a trace denser than the screen is drawn as one min/max pair
// per pixel column.

#include <QFrame>
#include <QPixmap>
#include <QPointF>
#include <QPolygonF>
#include <QRegion>
#include <QTimer>
#include <deque>
#include <functional>

// The trace of the points with x in [xMin, xMax] (and the one just outside
// on each side, so the line runs to the edges) in the pixels of `plot`; more
// points than `columns` pixel columns become first, min, max and last of each
// column. Points come in ascending X.
QPolygonF ChartTrace(const std::deque<QPointF>& points, double xMin, double xMax, double yMin, double yMax,
                     const QRectF& plot, int columns);

// Pixels that must be painted again when `before` is replaced by `after`:
// both traces' extents, column strip by column strip, a pen's width around.
QRegion TraceChange(const QPolygonF& before, const QPolygonF& after, const QRect& plot);

class TLineChart : public QFrame {
  Q_OBJECT
  Q_PROPERTY(QString Title READ Title WRITE SetTitle)
  Q_PROPERTY(QString SeriesName READ SeriesName WRITE SetSeriesName)
public:
  static const QColor BackgroundColour;
  static const QColor TitleColour;
  static const QColor GridColour;
  static const QColor SeriesColour;
  static const QColor LabelColour;
  static constexpr double YMinimum = 0, YMaximum = 100;

  explicit TLineChart(QWidget* parent = nullptr);

  QString Title() const { return TitleText; }
  void SetTitle(const QString& title);
  // The series' name; no legend shows it.
  QString SeriesName() const { return Name; }
  void SetSeriesName(const QString& name) { Name = name; }
  void SetBottomLabelsVisible(bool visible);
  bool BottomLabelsVisible() const { return BottomLabels; }
  // The text of a bottom label for an X value (default: whole numbers).
  void SetBottomLabelText(std::function<QString(double)> text);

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
  bool VerticalGrid() const { return VGrid; }
  bool HorizontalGrid() const { return HGrid; }

  // Asks for a frame even when nothing changed (a marker drawn with the chart).
  void RequestFrame();
  // Brings the screen up to date now (tests, screenshots).
  void FlushNow();
  int FramesDrawn() const { return Frames; }
  // What the last frame showed: how many points the chart held, and the last.
  int ShownCount() const { return Shown; }
  QPointF ShownLast() const { return ShownLastPoint; }
  // Where the series is drawn, in the chart's coordinates.
  QRect PlotArea() const { return Plot; }

signals:
  // Right before a frame's series reaches the screen.
  void BeforeDrawSeries();

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  void Flush();
  void Relayout();
  void PaintBackground();
  void PaintBottomLabels(QPainter& painter) const;
  QRect BottomLabelStrip() const;
  QPolygonF CurrentTrace() const;
  std::deque<QPointF> Points;
  double XMin = 0, XMax = 0;
  bool SeriesStale = false;
  bool AxisStale = false;
  bool BackgroundStale = true;
  bool BottomLabels = true;
  bool VGrid = true, HGrid = true;
  int Frames = 0;
  int Shown = 0;
  QPointF ShownLastPoint;
  QString TitleText, Name;
  std::function<QString(double)> BottomText;
  QTimer FrameTimer;
  QRect Plot;
  QPixmap Background;
  QPolygonF Trace;  // on screen, in pixels
  qreal TraceRatio = 0;  // the device pixel ratio Trace was made for
};
