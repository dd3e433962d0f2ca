/*
 * Paints a lamp as a shaded circle in CurrentColor, with its caption to the right. The setters
 * repaint only when the value changes. A caption change also tells layouts to read sizeHint again.
 */
#include "widgets/Led.h"

#include <QPainter>
#include <QRadialGradient>

namespace {
constexpr int LampDiameter = 14;
constexpr int LampTextGap = 6;
}  // namespace

TALed::TALed(const QColor& litColor, const QColor& unlitColor, QWidget* parent)
    : QWidget(parent), LitColor(litColor), UnlitColor(unlitColor) {}

void TALed::SetLit(bool lit) {
  // An unchanged state returns early, so repeated polls cost no repaint.
  if (lit == LitState) return;
  LitState = lit;
  update();
}

void TALed::SetStale(bool stale) {
  if (stale == StaleState) return;
  StaleState = stale;
  update();
}

void TALed::SetCaption(const QString& caption) {
  CaptionText = caption;
  // The caption's width is part of sizeHint, so layouts must be told.
  updateGeometry();
  update();
}

QSize TALed::sizeHint() const {
  const QFontMetrics metrics(font());
  // The width is lamp, gap and caption plus a 2-pixel margin. The height is the larger of lamp
  // plus margin and one text line: 14+2=16 against a 13-pixel line gives 16.
  return {LampDiameter + LampTextGap + metrics.horizontalAdvance(CaptionText) + 2,
          qMax(LampDiameter + 2, metrics.height())};
}

void TALed::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF lamp(1, (height() - LampDiameter) / 2.0, LampDiameter, LampDiameter);
  // A highlight towards the upper left makes the lamp read as a lens.
  const QColor colour = CurrentColor();
  QRadialGradient lens(lamp.center() - QPointF(2.5, 2.5), LampDiameter * 0.75);
  lens.setColorAt(0.0, colour.lighter(170));
  lens.setColorAt(0.6, colour);
  lens.setColorAt(1.0, colour.darker(140));
  painter.setBrush(lens);
  painter.setPen(QPen(QColor(64, 64, 64), 1));
  painter.drawEllipse(lamp);

  // A stale lamp also greys its caption, using the palette's disabled text colour.
  painter.setPen(palette().color(StaleState ? QPalette::Disabled : QPalette::Active, QPalette::WindowText));
  const QRect text(LampDiameter + LampTextGap, 0, width() - LampDiameter - LampTextGap, height());
  painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, CaptionText);
}
