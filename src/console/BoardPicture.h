#pragma once
// The picture in the console's top left corner.

#include <QPixmap>

class QFont;
class QWidget;
class TPictureBox;

QPixmap BoardPicture(const QFont& font);
// "Image1": the picture, stretched to 109 x 177.
TPictureBox* NewBoardPicture(QWidget* owner);
