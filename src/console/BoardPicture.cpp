/*
 * Paints the console's corner picture into a fixed 109 by 177 pixmap. It draws a dark vertical
 * gradient, fence posts and wires with a green zigzag cable, and two bold text lines in sizes
 * derived from the given font. NewBoardPicture wraps that pixmap in a picture box named "Image1",
 * fixed at the same size.
 */
#include "console/BoardPicture.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "widgets/Controls.h"
#include "widgets/TranslatedTexts.h"

QPixmap BoardPicture(const QFont& font) {
  QPixmap picture(109, 177);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, 177);
  sky.setColorAt(0, QColor(18, 42, 92));
  sky.setColorAt(1, QColor(4, 12, 30));
  painter.fillRect(picture.rect(), sky);
  // A stretch of fence with its sensing cable.
  painter.setPen(QPen(QColor(150, 160, 170), 2));
  // Posts stand every 22 pixels from x = 10, from y = 100 down to 170.
  for (int x = 10; x < 109; x += 22) painter.drawLine(x, 100, x, 170);
  painter.setPen(QPen(QColor(110, 120, 130), 1));
  for (int y = 108; y < 170; y += 12) painter.drawLine(4, y, 105, y);
  QPainterPath cable;
  cable.moveTo(0, 130);
  // Each 6-pixel step alternates 3 pixels around y = 130: x = 0 gives 127, x = 6 gives 133, x = 12
  // gives 127.
  for (int x = 0; x <= 109; x += 6) cable.lineTo(x, 130 + ((x / 6) % 2 ? 3 : -3));
  painter.setPen(QPen(QColor(18, 175, 41), 2));
  painter.drawPath(cable);
  painter.setPen(QColor(255, 255, 0));
  QFont brand = font;
  brand.setBold(true);
  // The first line is 8 points larger than the given font; the second, after the drop of 6, is 2
  // points larger.
  brand.setPointSize(brand.pointSize() + 8);
  painter.setFont(brand);
  painter.drawText(QRect(0, 14, 109, 36), Qt::AlignCenter, QStringLiteral("QR5"));
  brand.setPointSize(brand.pointSize() - 6);
  painter.setFont(brand);
  painter.setPen(QColor(230, 230, 230));
  painter.drawText(QRect(0, 50, 109, 24), Qt::AlignCenter, QStringLiteral("Corvex"));
  return picture;
}

TPictureBox* NewBoardPicture(QWidget* owner) {
  auto* picture = Named(new TPictureBox(owner), "Image1");
  picture->setFixedSize(109, 177);
  picture->setScaledContents(true);
  // The pixmap is painted with the owner's font at creation and is not repainted afterwards.
  picture->setPixmap(BoardPicture(owner->font()));
  return picture;
}
