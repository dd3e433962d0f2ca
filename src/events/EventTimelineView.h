#pragma once
// The event view's timeline: one painted trace per channel on the board's
// local time axis. The wheel zooms around the pointer, dragging pans, a
// hover shows the nearest event, a click picks it.

#include <QWidget>
#include <memory>

#include "events/EventTimeline.h"

class TEventTimelineView : public QWidget {
  Q_OBJECT
public:
  explicit TEventTimelineView(QWidget* parent = nullptr);

  // A new file: the whole history in view, no cursor.
  void SetTimeline(std::shared_ptr<const TEventTimeline> timeline);
  const TEventTimeline* Timeline() const { return Model.get(); }

  // The companion's EIO traces below the file's.
  void SetShowExtended(bool show);
  bool ShowExtended() const { return Extended; }

  void FitAll();
  // The visible range, seconds as the model's.
  void SetView(double from, double to);
  double ViewFrom() const { return From; }
  double ViewTo() const { return To; }

  // The picked event (file index), -1 for none. Setting it brings it into view
  // and does not raise EventClicked.
  long CursorEvent() const { return Cursor; }
  void SetCursorEvent(long event);

  // Widget x of a time and back, in the plot area.
  double XForTime(double t) const;
  double TimeAtX(double x) const;
  // What the hover box shows for the pointer at `x`: the nearest event's time and lines.
  QStringList HoverLines(double x) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

signals:
  void EventClicked(long event);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  // Left and Right step the cursor through the events, + and - zoom around it, Home fits all.
  void keyPressEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;

private:
  QRect PlotRect() const;
  int NameWidth() const;
  int TraceCount() const;
  int RowHeight() const;
  QString TickText(double time, double step) const;
  void ZoomAround(double anchor, double steps);

  std::shared_ptr<const TEventTimeline> Model;
  bool Extended = false;
  double From = 0, To = 1;
  long Cursor = -1;
  int HoverX = -1;
  bool Pressed = false, Dragging = false;
  int PressX = 0;
  double PressFrom = 0, PressTo = 1;
};

// The board's local time of a timeline time, in the user's locale, with milliseconds.
QString TimelineTimeText(double seconds);
