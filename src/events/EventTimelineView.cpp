/*
 * Paints and drives the timeline widget. From and To hold the visible range in the model's
 * seconds, and XForTime and TimeAtX map it linearly onto PlotRect, the area to the right of the
 * names and above the two axis lines. paintEvent draws the ticks, then one row of run-merged
 * columns per visible trace, then the cursor and the hover marks. The mouse, wheel and key
 * handlers change the range only through SetView or ZoomAround, which keep the span at least
 * MinSpan wide. They move the cursor through the model's NearestEvent and StepEvent.
 */
#include "events/EventTimelineView.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "common/DateTime.h"
#include "events/LocaleDateTime.h"

namespace {

constexpr int AxisLines = 2;      // tick labels, and the date of the left edge
constexpr int MinRowHeight = 9;
constexpr int MaxRowHeight = 20;
constexpr int TickSpacing = 90;   // pixels between labelled ticks, at least
constexpr int ClickSlop = 3;      // pixels a press may move and still be a click
// Keeps To above From, so the mappings between x and time never divide by zero.
constexpr double MinSpan = 0.02;  // seconds across the whole plot

// The model counts seconds while DecodeDateTime takes days; false when the time cannot be decoded.
bool Parts(double seconds, TDateParts& parts) { return DecodeDateTime(seconds / SecondsPerDay, parts); }

QDateTime LocalClock(const TDateParts& parts) {
  return QDateTime(QDate(parts.Year, parts.Month, parts.Day),
                   QTime(parts.Hour, parts.Minute, parts.Second, parts.Millisecond));
}

// The locale's long time without its zone: the board's clock has none.
QString SecondsFormat() {
  // Drops the zone fields (runs of "t") together with the spaces before them.
  return QLocale().timeFormat(QLocale::LongFormat).remove(QRegularExpression(QStringLiteral("\\s*t+"))).trimmed();
}

QString MillisecondsFormat() {
  QString format = SecondsFormat();
  const qsizetype seconds = format.lastIndexOf(QStringLiteral("ss"));
  // Milliseconds go right after the last seconds field; a format without "ss" gets none.
  if (seconds >= 0) format.insert(seconds + 2, QStringLiteral(".zzz"));
  return format;
}

}  // namespace

QString TimelineTimeText(double seconds) {
  TDateParts parts;
  // Shown for a time that cannot be decoded.
  if (!Parts(seconds, parts)) return QStringLiteral("-----");
  const QDateTime when = LocalClock(parts);
  const QLocale locale;
  return LocaleDate(when.date()) + QLatin1Char(' ') +
         locale.toString(when.time(), MillisecondsFormat());
}

TEventTimelineView::TEventTimelineView(QWidget* parent) : QWidget(parent) {
  // Tracking lets the hover line follow the pointer with no button held. Opaque painting holds
  // because paintEvent fills the whole widget. Strong focus lets the keys reach keyPressEvent.
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void TEventTimelineView::SetTimeline(std::shared_ptr<const TEventTimeline> timeline) {
  Model = std::move(timeline);
  Cursor = -1;
  HoverX = -1;
  Extended = false;
  FitAll();
  // The trace count feeds the size hints.
  updateGeometry();
}

void TEventTimelineView::SetShowExtended(bool show) {
  if (show == Extended) return;
  Extended = show;
  updateGeometry();
  update();
}

int TEventTimelineView::TraceCount() const {
  if (!Model) return 0;
  return static_cast<int>(Extended ? Model->Traces().size() : Model->MainTraceCount());
}

void TEventTimelineView::FitAll() {
  double start = Model ? Model->Start() : 0.0, end = Model ? Model->End() : 0.0;
  // Room on both sides, so that the first and last changes are not on the frame.
  const double margin = end > start ? (end - start) * 0.02 : 30.0;
  SetView(start - margin, end + margin);
}

void TEventTimelineView::SetView(double from, double to) {
  // A non-finite bound leaves the old range unchanged.
  if (!std::isfinite(from) || !std::isfinite(to)) return;
  // Example: from = to = 50 widens to 49.99..50.01.
  if (to - from < MinSpan) {
    const double middle = (from + to) / 2;
    from = middle - MinSpan / 2;
    to = middle + MinSpan / 2;
  }
  From = from;
  To = to;
  update();
}

void TEventTimelineView::SetCursorEvent(long event) {
  if (!Model || event < 0 || static_cast<std::size_t>(event) >= Model->EventCount()) return;
  Cursor = event;
  const double t = Model->EventTime(static_cast<std::size_t>(event));
  // The view recentres only when the event is outside it, and keeps its span.
  if (t < From || t > To) {
    const double span = To - From;
    SetView(t - span / 2, t + span / 2);
  }
  update();
}

QRect TEventTimelineView::PlotRect() const {
  const int axis = AxisLines * fontMetrics().height() + 6;
  // max(1, …) keeps the width positive for the divisions in TimeAtX and Columns.
  return QRect(NameWidth(), 2, std::max(1, width() - NameWidth() - 4), std::max(1, height() - axis - 2));
}

int TEventTimelineView::NameWidth() const {
  // Also reserves room for the left-edge date drawn under the names.
  int widest = fontMetrics().horizontalAdvance(QStringLiteral("00/00/0000"));
  // All traces are measured, including hidden companion ones, so toggling them does not move the
  // plot's left edge.
  if (Model)
    for (const TTimelineTrace& trace : Model->Traces())
      widest = std::max(widest, fontMetrics().horizontalAdvance(QString::fromStdString(trace.Name)));
  return widest + 10;
}

int TEventTimelineView::RowHeight() const {
  const int count = std::max(1, TraceCount());
  // With many traces the rows stay 9 px high and painting stops at the bottom.
  return std::clamp(PlotRect().height() / count, MinRowHeight, MaxRowHeight);
}

double TEventTimelineView::XForTime(double t) const {
  const QRect plot = PlotRect();
  return plot.left() + (t - From) / (To - From) * plot.width();
}

double TEventTimelineView::TimeAtX(double x) const {
  const QRect plot = PlotRect();
  return From + (x - plot.left()) * (To - From) / plot.width();
}

QStringList TEventTimelineView::HoverLines(double x) const {
  if (!Model) return {};
  const long event = Model->NearestEvent(TimeAtX(x));
  if (event < 0) return {};
  QStringList lines{TimelineTimeText(Model->EventTime(static_cast<std::size_t>(event)))};
  for (const std::string& line : Model->EventLines(static_cast<std::size_t>(event)))
    lines << QString::fromStdString(line);
  return lines;
}

QSize TEventTimelineView::sizeHint() const {
  const int axis = AxisLines * fontMetrics().height() + 8;
  // 16 px per trace, with at least four rows.
  return QSize(600, std::max(TraceCount(), 4) * 16 + axis);
}

QSize TEventTimelineView::minimumSizeHint() const {
  const int axis = AxisLines * fontMetrics().height() + 8;
  // MinRowHeight per trace, with at least two rows.
  return QSize(200, std::max(TraceCount(), 2) * MinRowHeight + axis);
}

QString TEventTimelineView::TickText(double time, double step) const {
  TDateParts parts;
  if (!Parts(time, parts)) return QString();
  const QDateTime when = LocalClock(parts);
  const QLocale locale;
  // Day steps, or minute-or-longer steps on a midnight tick, show the date. Minute steps show the
  // short time, second steps the seconds, and smaller steps the milliseconds. Example: a 600 s
  // step labels 00:00 with the date and 00:10 with the time.
  const bool midnight = parts.Hour == 0 && parts.Minute == 0 && parts.Second == 0 && parts.Millisecond == 0;
  if (step >= SecondsPerDay || (midnight && step >= 60)) return LocaleDate(when.date());
  if (step >= 60) return locale.toString(when.time(), QLocale::ShortFormat);
  if (step >= 1) return locale.toString(when.time(), SecondsFormat());
  return locale.toString(when.time(), MillisecondsFormat());
}

void TEventTimelineView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  const QRect plot = PlotRect();
  painter.fillRect(plot, Qt::white);
  const QFontMetrics metrics = fontMetrics();
  const int rows = TraceCount();
  const int rowHeight = RowHeight();

  // Ticks and their grid.
  const std::vector<TTimelineTick> ticks = TimelineTicks(From, To, plot.width(), TickSpacing);
  const int axisTop = plot.bottom() + 3;
  for (const TTimelineTick& tick : ticks) {
    const int x = static_cast<int>(std::lround(XForTime(tick.Time)));
    painter.setPen(QColor(0xDD, 0xDD, 0xDD));
    painter.drawLine(x, plot.top(), x, plot.bottom());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawLine(x, axisTop, x, axisTop + 3);
    const QString text = TickText(tick.Time, tick.Step);
    const int textWidth = metrics.horizontalAdvance(text);
    // Grid lines and notches are always drawn, but a label only when it fits between just left of
    // the plot and the widget's right edge.
    if (x - textWidth / 2 >= plot.left() - 4 && x + textWidth / 2 <= width())
      painter.drawText(x - textWidth / 2, axisTop + 3 + metrics.ascent(), text);
  }
  // The date of the left edge, under the names.
  TDateParts left;
  if (Parts(From, left))
    painter.drawText(4, axisTop + 3 + metrics.height() + metrics.ascent(),
                     LocaleDate(LocalClock(left).date()));

  // Without a model only the axis is drawn.
  if (!Model) return;
  const std::vector<TTimelineTrace>& traces = Model->Traces();
  // Names shrink with the rows when many traces share the height.
  QFont nameFont = font();
  // Names shrink to one pixel less than the row, but never below 7 px.
  if (rowHeight < metrics.height()) nameFont.setPixelSize(std::max(7, rowHeight - 1));
  const QFontMetrics nameMetrics(nameFont);
  for (int row = 0; row < rows; ++row) {
    const int top = plot.top() + row * rowHeight;
    // A row that does not fit entirely stops the painting, so the later traces are left out.
    if (top + rowHeight > plot.bottom() + 1) break;
    if (row % 2 == 1) painter.fillRect(QRect(plot.left(), top, plot.width(), rowHeight), QColor(0xF4, 0xF6, 0xFA));
    // The row index is the trace index, because the file's traces come first and rows counts the
    // companion's only when they are shown.
    const TTimelineTrace& trace = traces[static_cast<std::size_t>(row)];
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(nameFont);
    painter.drawText(QRect(4, top, plot.left() - 8, rowHeight), Qt::AlignVCenter | Qt::AlignLeft,
                     nameMetrics.elidedText(QString::fromStdString(trace.Name), Qt::ElideRight, plot.left() - 8));
    painter.setFont(font());

    const int high = top + 2, low = top + rowHeight - 3;
    const QColor colour = trace.Extended ? QColor(0x1B, 0x7A, 0x3A) : QColor(0x1A, 0x3C, 0x9C);
    QColor fill = colour;
    fill.setAlpha(0x30);
    painter.setPen(QPen(colour, 1));
    // One column per pixel of the plot's width.
    const std::vector<TTimelineColumn> columns =
        Model->Columns(static_cast<std::size_t>(row), From, To, plot.width());
    // Runs of one level are one line; a column with both levels is a vertical stroke.
    std::size_t c = 0;
    while (c < columns.size()) {
      const TColumnLevel level = columns[c].Level;
      std::size_t end = c + 1;
      // Only Low and High runs are merged; None and Both columns are taken one at a time, and None
      // draws nothing.
      if (level == TColumnLevel::Low || level == TColumnLevel::High)
        while (end < columns.size() && columns[end].Level == level) ++end;
      const int x0 = plot.left() + static_cast<int>(c), x1 = plot.left() + static_cast<int>(end) - 1;
      // The line reaches one pixel past the run, so it meets the next run or stroke.
      if (level == TColumnLevel::Low) painter.drawLine(x0, low, x1 + 1, low);
      else if (level == TColumnLevel::High) {
        // The time a line is set reads at a glance as a band.
        painter.fillRect(QRect(x0, high, x1 - x0 + 1, low - high), fill);
        painter.drawLine(x0, high, x1 + 1, high);
      }
      else if (level == TColumnLevel::Both) painter.drawLine(x0, high, x0, low);
      c = end;
    }
  }
  painter.setPen(QColor(0x99, 0x99, 0x99));
  // The frame is drawn after the traces, so it lies on top.
  painter.drawRect(plot.adjusted(0, 0, -1, -1));

  if (Cursor >= 0) {
    const int x = static_cast<int>(std::lround(XForTime(Model->EventTime(static_cast<std::size_t>(Cursor)))));
    // The cursor is drawn only when its time lies inside the plot.
    if (x >= plot.left() && x <= plot.right()) {
      painter.setPen(QPen(QColor(0xD0, 0x20, 0x20), 2));
      painter.drawLine(x, plot.top(), x, plot.bottom());
    }
  }

  // HoverX is -1 after the pointer leaves, so no hover marks are drawn.
  if (HoverX >= plot.left() && HoverX <= plot.right()) {
    painter.setPen(QPen(QColor(0x60, 0x60, 0x60), 1, Qt::DashLine));
    painter.drawLine(HoverX, plot.top(), HoverX, plot.bottom());
    // Marks the time of the event the hover box describes.
    const long nearest = Model->NearestEvent(TimeAtX(HoverX));
    if (nearest >= 0) {
      const int x = static_cast<int>(std::lround(XForTime(Model->EventTime(static_cast<std::size_t>(nearest)))));
      painter.setPen(QPen(QColor(0xE0, 0x80, 0x00), 1));
      if (x >= plot.left() && x <= plot.right()) painter.drawLine(x, plot.top(), x, plot.bottom());
    }
    const QStringList lines = HoverLines(HoverX);
    if (!lines.isEmpty()) {
      int boxWidth = 0;
      for (const QString& line : lines) boxWidth = std::max(boxWidth, metrics.horizontalAdvance(line));
      boxWidth += 12;
      const int boxHeight = static_cast<int>(lines.size()) * metrics.height() + 8;
      int boxLeft = HoverX + 10;
      // The box flips to the pointer's left when it would cross the plot's right edge, but never
      // past the plot's left edge.
      if (boxLeft + boxWidth > plot.right()) boxLeft = std::max(plot.left(), HoverX - 10 - boxWidth);
      const QRect box(boxLeft, plot.top() + 4, boxWidth, boxHeight);
      painter.setPen(QColor(0x80, 0x80, 0x80));
      painter.setBrush(QColor(0xFF, 0xFB, 0xE0, 0xF0));
      painter.drawRect(box);
      painter.setPen(Qt::black);
      for (int i = 0; i < lines.size(); ++i)
        painter.drawText(box.left() + 6, box.top() + 4 + i * metrics.height() + metrics.ascent(), lines[i]);
    }
  }
}

void TEventTimelineView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  Pressed = true;
  Dragging = false;
  // The range at the press is kept, so the drag shift is measured from the press and not added up
  // per move.
  PressX = event->position().toPoint().x();
  PressFrom = From;
  PressTo = To;
}

void TEventTimelineView::mouseMoveEvent(QMouseEvent* event) {
  const int x = event->position().toPoint().x();
  HoverX = x;
  if (Pressed && (event->buttons() & Qt::LeftButton)) {
    // Once the pointer moves past ClickSlop, the press stays a drag until release, even if the
    // pointer comes back.
    if (std::abs(x - PressX) > ClickSlop) Dragging = true;
    if (Dragging) {
      // The shift is pixels times the seconds per pixel at the press. Example: 900 s over 900 px,
      // moved 30 px right → the view moves 30 s earlier, so the content follows the pointer.
      const double shift = (x - PressX) * (PressTo - PressFrom) / PlotRect().width();
      SetView(PressFrom - shift, PressTo - shift);
    }
  }
  // Always repaints, for the hover line.
  update();
}

void TEventTimelineView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !Pressed) return;
  Pressed = false;
  // A drag never picks. A click picks the nearest event, sets the cursor without recentring
  // (unlike SetCursorEvent) and emits.
  if (Dragging || !Model) return;
  const long nearest = Model->NearestEvent(TimeAtX(event->position().x()));
  if (nearest < 0) return;
  Cursor = nearest;
  update();
  emit EventClicked(nearest);
}

void TEventTimelineView::wheelEvent(QWheelEvent* event) {
  // One wheel notch is 120 units, so a notch is one step and finer wheels give fractions; upward
  // zooms in.
  const double steps = event->angleDelta().y() / 120.0;
  if (steps == 0) return;
  ZoomAround(TimeAtX(event->position().x()), steps);
  event->accept();
}

void TEventTimelineView::keyPressEvent(QKeyEvent* event) {
  // + and - zoom around the cursor's time, or around the middle of the view without a cursor.
  const double cursorTime =
      Model && Cursor >= 0 ? Model->EventTime(static_cast<std::size_t>(Cursor)) : (From + To) / 2;
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
      if (!Model || Model->EventCount() == 0) break;
      const long step = event->key() == Qt::Key_Left ? -1 : 1;
      // Without a cursor either arrow picks the earliest event, since StepEvent(-1, 0) gives it.
      const long next = Cursor < 0 ? Model->StepEvent(-1, 0) : Model->StepEvent(Cursor, step);
      // At either end StepEvent returns the same event, so nothing is emitted.
      if (next == Cursor) break;
      SetCursorEvent(next);
      emit EventClicked(next);
      break;
    }
    case Qt::Key_Plus:
    case Qt::Key_Equal: ZoomAround(cursorTime, 1); break;
    case Qt::Key_Minus: ZoomAround(cursorTime, -1); break;
    case Qt::Key_Home: FitAll(); break;
    // Other keys go to the base class and are not accepted here.
    default: QWidget::keyPressEvent(event); return;
  }
  event->accept();
}

void TEventTimelineView::ZoomAround(double anchor, double steps) {
  // Each step scales the span by 0.8: +1 narrows it and -1 widens it by 1.25.
  const double factor = std::pow(0.8, steps);
  const double full = Model ? Model->End() - Model->Start() : 0.0;
  // Zooming out stops at four times the history's span, or at an hour.
  const double maxSpan = std::max(full * 4, 3600.0);
  const double span = std::clamp((To - From) * factor, MinSpan, maxSpan);
  const double ratio = span / (To - From);
  // Points scale about the anchor, which keeps its place on screen. Example: view 0..100, anchor
  // 25, one step in → span 80, ratio 0.8 → 5..85, with 25 still a quarter across.
  SetView(anchor - (anchor - From) * ratio, anchor + (To - anchor) * ratio);
}

void TEventTimelineView::leaveEvent(QEvent*) {
  HoverX = -1;
  update();
}
