/*
 * Keeps points in a deque and repaints on a single-shot frame timer. Data changes mark the series
 * or axis stale and start the timer. Flush then rebuilds the pixel trace and invalidates only the
 * strips the old and new traces touch. paintEvent copies the cached background pixmap for the
 * dirty region, rebuilding it first when the layout, grid or pixel ratio changed, then draws the
 * bottom labels if needed and the trace, clipped to the plot. Relayout derives the plot rectangle
 * from the fonts and options, and must run after anything that changes them.
 */
#include "widgets/LineChart.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <cmath>

const QColor TLineChart::BackgroundColour(0, 0, 0);
const QColor TLineChart::TitleColour(255, 255, 0);
const QColor TLineChart::GridColour(0, 128, 0);
const QColor TLineChart::SeriesColour(18, 175, 41);
const QColor TLineChart::LabelColour(220, 220, 220);

namespace {

// One frame per screen refresh, and no more than 30 a second: a trace that
// scrolls at the poll rate looks no smoother faster.
constexpr int ShortestFrameMs = 33;
constexpr int XTicks = 7, YTicks = 5;
constexpr int TickLength = 4;
// Width of the column strips a frame's repaint is cut into: narrower follows
// the trace closer, wider makes fewer rectangles.
constexpr int StripWidth = 16;

// Uses the primary screen's refresh rate, or 60 Hz when it is unknown, and never goes below
// ShortestFrameMs: 60 Hz gives lround(16.67)=17, raised to 33, while a 20 Hz screen gives 50.
int FrameIntervalMs() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double rate = screen && screen->refreshRate() > 1 ? screen->refreshRate() : 60.0;
  return std::max(ShortestFrameMs, static_cast<int>(std::lround(1000.0 / rate)));
}

QFont SmallFont(const QFont& font) {
  QFont small = font;
  small.setPointSize(7);
  return small;
}

QFont TitleFont(const QFont& font) {
  QFont bold = font;
  bold.setBold(true);
  return bold;
}

// Six significant digits, so 100 prints as "100 %".
QString YLabel(double value) { return QString::number(value, 'g', 6) + QStringLiteral(" %"); }

// The plot as the trace's pixel grid: the left and top edges are the axes'
// zero, the right and bottom edges their ends.
QRectF PlotPixels(const QRect& plot) { return QRectF(plot.left(), plot.top(), plot.width() - 1, plot.height() - 1); }

}  // namespace

// Finds the visible slice with two binary searches on x, widened by one point on each side, then
// maps it to pixels with y flipped so larger values sit higher.
QPolygonF ChartTrace(const std::deque<QPointF>& points, double xMin, double xMax, double yMin, double yMax,
                     const QRectF& plot, int columns) {
  QPolygonF trace;
  // Empty data, or an empty or inverted range, gives an empty trace instead of dividing by zero.
  if (points.empty() || !(xMax > xMin) || !(yMax > yMin)) return trace;
  auto byX = [](const QPointF& p, double x) { return p.x() < x; };
  auto first = std::lower_bound(points.begin(), points.end(), xMin, byX);
  // Steps back one point so the line enters from the left edge: with xMin 10 and points at 8 and
  // 12, the point at 8 is kept.
  if (first != points.begin()) --first;
  auto last = std::lower_bound(first, points.end(), xMax, byX);
  // `last` moves past the first point with x >= xMax, so that point is included too.
  if (last != points.end()) ++last;
  const double sx = plot.width() / (xMax - xMin), sy = plot.height() / (yMax - yMin);
  auto pixel = [&](const QPointF& p) {
    return QPointF(plot.left() + (p.x() - xMin) * sx, plot.bottom() - (p.y() - yMin) * sy);
  };
  const auto count = last - first;
  // Up to two points per column are drawn as they are: 300 columns keep up to 600 points
  // unreduced.
  if (columns <= 0 || count <= 2 * columns) {
    trace.reserve(count);
    for (auto p = first; p != last; ++p) trace.append(pixel(*p));
    return trace;
  }
  // Denser than the screen: per pixel column its first, lowest, highest and
  // last point, the extremes in the order they came, so every column covers
  // what the whole line would.
  const double columnWidth = plot.width() / columns;
  // At most four points per column, with room for the columns of the two points outside the range.
  trace.reserve(4 * (columns + 2));
  auto p = first;
  while (p != last) {
    const QPointF start = pixel(*p);
    // The column of the run's first point; later points join the run while their column is the
    // same. Points outside the plot give indexes below zero or past the end, and each column still
    // forms its own run.
    const double column = std::floor((start.x() - plot.left()) / columnWidth);
    QPointF low = start, high = start, end = start;
    int lowAt = 0, highAt = 0, at = 0;
    for (++p; p != last; ++p) {
      const QPointF q = pixel(*p);
      if (std::floor((q.x() - plot.left()) / columnWidth) != column) break;
      ++at;
      // Pixels grow downwards: the lowest value has the largest y.
      if (q.y() > low.y()) low = q, lowAt = at;
      if (q.y() < high.y()) high = q, highAt = at;
      end = q;
    }
    trace.append(start);
    // Low and high are emitted in the order they arrived, which keeps the line's direction: if the
    // peak came before the trough, high goes first.
    const QPointF& a = lowAt < highAt ? low : high;
    const QPointF& b = lowAt < highAt ? high : low;
    // Repeated points are skipped, so a column with one or two distinct points adds no zero-length
    // segments.
    if (a != trace.last()) trace.append(a);
    if (b != trace.last()) trace.append(b);
    if (end != trace.last()) trace.append(end);
  }
  return trace;
}

QRegion TraceChange(const QPolygonF& before, const QPolygonF& after, const QRect& plot) {
  // Ceiling division: a 100-pixel plot gives 7 strips of 16.
  const int strips = (plot.width() + StripWidth - 1) / StripWidth;
  if (strips <= 0) return {};
  // Each strip starts with an empty span, top above bottom, until some segment covers it.
  std::vector<std::pair<double, double>> spans(static_cast<std::size_t>(strips), {HUGE_VAL, -HUGE_VAL});
  auto cover = [&](QPointF a, QPointF b) {
    // Segment ends are clamped to the plot's x range, so a segment starting left of the plot still
    // marks strip 0.
    const double x0 = std::clamp(std::min(a.x(), b.x()), double(plot.left()), double(plot.right()));
    const double x1 = std::clamp(std::max(a.x(), b.x()), double(plot.left()), double(plot.right()));
    const int s0 = std::clamp(static_cast<int>((x0 - plot.left()) / StripWidth), 0, strips - 1);
    const int s1 = std::clamp(static_cast<int>((x1 - plot.left()) / StripWidth), 0, strips - 1);
    const double y0 = std::min(a.y(), b.y()), y1 = std::max(a.y(), b.y());
    for (int s = s0; s <= s1; ++s) {
      auto& span = spans[static_cast<std::size_t>(s)];
      span.first = std::min(span.first, y0);
      span.second = std::max(span.second, y1);
    }
  };
  for (const QPolygonF* trace : {&before, &after}) {
    // A single point has no segments, so it marks its own strip.
    if (trace->size() == 1) cover(trace->first(), trace->first());
    for (qsizetype i = 1; i < trace->size(); ++i) cover(trace->at(i - 1), trace->at(i));
  }
  // A pen's width and the rounding of a line to pixels around each span.
  constexpr int Margin = 2;
  QRegion region;
  const QRect inside = plot.adjusted(0, 0, 1, 1);
  for (int s = 0; s < strips; ++s) {
    const auto& [top, bottom] = spans[static_cast<std::size_t>(s)];
    // Strips that neither trace touched are left out of the region.
    if (top > bottom) continue;
    // The span is clamped to Margin beyond the plot, then widened by Margin: a span from 40.3 to
    // 55.8 becomes rows 38 to 58.
    const int y0 = static_cast<int>(std::floor(std::max(top, double(plot.top()) - Margin))) - Margin;
    const int y1 = static_cast<int>(std::ceil(std::min(bottom, double(plot.bottom()) + Margin))) + Margin;
    // Strip s starts at left + 16·s, is widened by Margin on each side, and is cut to the plot
    // including its last row and column.
    const QRect strip(plot.left() + s * StripWidth - Margin, y0, StripWidth + 2 * Margin, y1 - y0 + 1);
    region += strip & inside;
  }
  return region;
}

TLineChart::TLineChart(QWidget* parent) : QFrame(parent) {
  // Every pixel is painted from the background pixmap, so Qt need not clear the widget first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFrameShape(QFrame::StyledPanel);
  setMinimumSize(120, 80);
  // Single-shot: RequestFrame starts the timer only when it is idle, so a burst of points gives
  // one Flush per interval.
  FrameTimer.setSingleShot(true);
  FrameTimer.setInterval(FrameIntervalMs());
  connect(&FrameTimer, &QTimer::timeout, this, &TLineChart::Flush);
  Relayout();
}

void TLineChart::SetTitle(const QString& title) {
  if (title == TitleText) return;
  TitleText = title;
  Relayout();
  update();
}

void TLineChart::SetBottomLabelsVisible(bool visible) {
  if (visible == BottomLabels) return;
  BottomLabels = visible;
  Relayout();
  update();
}

void TLineChart::SetBottomLabelText(std::function<QString(double)> text) {
  BottomText = std::move(text);
  // Only the label strip changes; the plot does not move.
  if (BottomLabels) update(BottomLabelStrip());
}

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

// Relies on points arriving in ascending x.
double TLineChart::LargestX() const { return Points.empty() ? 0 : Points.back().x(); }

void TLineChart::SetXRange(double minimum, double maximum) {
  if (minimum == XMin && maximum == XMax) return;
  XMin = minimum;
  XMax = maximum;
  // A new range moves every point, and Flush also repaints the bottom labels for it.
  AxisStale = true;
  RequestFrame();
}

void TLineChart::SetVerticalGrid(bool visible) {
  if (visible == VGrid) return;
  VGrid = visible;
  // Grid lines live in the background pixmap, which paintEvent rebuilds when it is flagged stale.
  BackgroundStale = true;
  update();
}

void TLineChart::SetHorizontalGrid(bool visible) {
  if (visible == HGrid) return;
  HGrid = visible;
  BackgroundStale = true;
  update();
}

void TLineChart::RequestFrame() {
  // An active timer keeps running, so requests inside an interval do not push the frame later.
  if (!FrameTimer.isActive()) FrameTimer.start();
}

void TLineChart::FlushNow() {
  // Stopping the timer first prevents a second Flush right after this one.
  FrameTimer.stop();
  Flush();
}

void TLineChart::Flush() {
  // The signal and the frame count come on every tick, even when nothing changed, so a frame asked
  // for through RequestFrame still reaches listeners.
  emit BeforeDrawSeries();
  ++Frames;
  if (!SeriesStale && !AxisStale) return;
  const bool axisMoved = AxisStale;
  SeriesStale = AxisStale = false;
  Shown = Count();
  ShownLastPoint = Points.empty() ? QPointF() : Points.back();
  QPolygonF trace = CurrentTrace();
  // A hidden chart or a stale background gets no partial update; the next paintEvent rebuilds the
  // background and the trace.
  if (isVisible() && !BackgroundStale) {
    // Only what the old trace covered and the new one covers changes.
    QRegion changed = TraceChange(Trace, trace, Plot);
    // A moved axis changes the values of the bottom labels.
    if (BottomLabels && axisMoved) changed += BottomLabelStrip();
    update(changed);
  }
  // Trace must hold what is on screen, so that the next TraceChange also covers its pixels.
  Trace = std::move(trace);
}

QPolygonF TLineChart::CurrentTrace() const {
  const QRectF plot = PlotPixels(Plot);
  // One column per device pixel: a 300-pixel-wide plot at ratio 2 gives 600 columns.
  const int columns = static_cast<int>(std::lround(plot.width() * devicePixelRatioF()));
  return ChartTrace(Points, XMin, XMax, YMinimum, YMaximum, plot, columns);
}

void TLineChart::Relayout() {
  const QRect r = contentsRect();
  const QFontMetrics small(SmallFont(font()));
  const QFontMetrics title(TitleFont(font()));
  // Without a title, only half a small line plus 2 is kept above, so the top Y label fits; with a
  // title, its height plus 8.
  const int top = r.top() + (TitleText.isEmpty() ? small.height() / 2 + 2 : title.height() + 8);
  // The left margin is sized for the label of YMaximum, plus gaps and the tick.
  const int left = r.left() + 2 + small.horizontalAdvance(YLabel(YMaximum)) + 3 + TickLength;
  int right = r.right() - 6;
  int bottom = r.bottom() - 2 - TickLength;
  if (BottomLabels) {
    // Keeps room on the right for half of a four-digit label, because labels are centred on their
    // ticks.
    right -= small.horizontalAdvance(QStringLiteral("0000")) / 2;
    bottom -= small.height() + 1;
  }
  // The plot is at least 2 by 2 pixels, even in a widget too small for its margins.
  Plot = QRect(QPoint(left, top), QPoint(std::max(left + 1, right), std::max(top + 1, bottom)));
  // Every layout change forces the cached background to be rebuilt.
  BackgroundStale = true;
}

QRect TLineChart::BottomLabelStrip() const {
  const QRect r = contentsRect();
  const int top = Plot.bottom() + TickLength + 1;
  return QRect(r.left(), top, r.width(), r.bottom() - top + 1);
}

void TLineChart::PaintBackground() {
  const qreal ratio = devicePixelRatioF();
  // The pixmap is sized in device pixels, so the cache stays sharp on high-density screens.
  Background = QPixmap(size() * ratio);
  Background.setDevicePixelRatio(ratio);
  Background.fill(BackgroundColour);
  QPainter painter(&Background);
  drawFrame(&painter);

  const QRect r = contentsRect();
  painter.setFont(TitleFont(font()));
  painter.setPen(TitleColour);
  painter.drawText(QRect(r.left(), r.top(), r.width(), Plot.top() - r.top()), Qt::AlignCenter, TitleText);

  const QRectF plot = PlotPixels(Plot);
  painter.setPen(QPen(GridColour, 1));
  for (int i = 0; i < XTicks; ++i) {
    // Seven ticks at sixths of the width, rounded to whole pixels so 1-pixel lines stay crisp:
    // across 299 pixels they fall at 0, 50, 100, 150, 199, 249 and 299.
    const double x = std::round(plot.left() + plot.width() * i / (XTicks - 1));
    if (VGrid) painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + TickLength));
  }
  const QFont small = SmallFont(font());
  const QFontMetrics metrics(small);
  painter.setFont(small);
  for (int i = 0; i < YTicks; ++i) {
    // Five ticks, at 0, 25, 50, 75 and 100 % of the height, counted from the bottom.
    const double y = std::round(plot.bottom() - plot.height() * i / (YTicks - 1));
    painter.setPen(QPen(GridColour, 1));
    if (HGrid) painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    painter.drawLine(QPointF(plot.left() - TickLength, y), QPointF(plot.left(), y));
    painter.setPen(LabelColour);
    const QRectF label(r.left() + 2, y - metrics.height() / 2.0, plot.left() - TickLength - 3 - (r.left() + 2),
                       metrics.height());
    painter.drawText(label, Qt::AlignRight | Qt::AlignVCenter,
                     YLabel(YMinimum + (YMaximum - YMinimum) * i / (YTicks - 1)));
  }
  painter.setPen(QPen(GridColour, 1));
  painter.drawLine(plot.bottomLeft(), plot.topLeft());
  painter.drawLine(plot.bottomLeft(), plot.bottomRight());
  BackgroundStale = false;
}

void TLineChart::PaintBottomLabels(QPainter& painter) const {
  const QRect strip = BottomLabelStrip();
  const QRectF plot = PlotPixels(Plot);
  painter.setFont(SmallFont(font()));
  painter.setPen(LabelColour);
  const QFontMetrics metrics(painter.font());
  for (int i = 0; i < XTicks; ++i) {
    const double value = XMin + (XMax - XMin) * i / (XTicks - 1);
    const QString text = BottomText ? BottomText(value) : QString::number(value, 'f', 0);
    const double x = plot.left() + plot.width() * i / (XTicks - 1);
    const int width = metrics.horizontalAdvance(text);
    // Each label is centred on its tick but clamped inside the strip, so the first and last do not
    // overhang.
    const double left = std::clamp(x - width / 2.0, double(strip.left()), double(strip.right() - width));
    painter.drawText(QRectF(left, strip.top(), width + 1, strip.height()), Qt::AlignLeft | Qt::AlignTop, text);
  }
}

void TLineChart::paintEvent(QPaintEvent* event) {
  const qreal ratio = devicePixelRatioF();
  // The pixmap is rebuilt when it is flagged stale or no longer matches the widget's size or pixel
  // ratio. The trace is then recomputed for the new plot.
  if (BackgroundStale || Background.devicePixelRatio() != ratio || Background.size() != size() * ratio) {
    PaintBackground();
    Trace = CurrentTrace();
  }
  QPainter painter(this);
  // Copies only the dirty rectangles, scaled to the pixmap's device pixels.
  for (const QRect& rect : event->region()) {
    const QRectF source(rect.x() * ratio, rect.y() * ratio, rect.width() * ratio, rect.height() * ratio);
    painter.drawPixmap(QRectF(rect), Background, source);
  }
  // The labels are not in the pixmap, so they are drawn whenever the dirty region touches their
  // strip.
  if (BottomLabels && event->region().intersects(BottomLabelStrip())) PaintBottomLabels(painter);
  // The clip includes the plot's last row and column, where the trace's right and bottom edges
  // lie.
  painter.setClipRect(Plot.adjusted(0, 0, 1, 1));
  painter.setPen(QPen(SeriesColour, 1));
  painter.drawPolyline(Trace);
}

void TLineChart::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  // A size change moves the plot, so the layout and the background are redone.
  Relayout();
}

void TLineChart::changeEvent(QEvent* event) {
  QFrame::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange ||
      event->type() == QEvent::PaletteChange) {
    Relayout();
    update();
  }
}
