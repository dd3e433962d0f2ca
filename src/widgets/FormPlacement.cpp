/*
 * Sizes a form to its layout, then centres it on the active window when that is another visible
 * window, otherwise on the primary screen's free area.
 */
#include "widgets/FormPlacement.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

void CentreOnOwner(QWidget* form) {
  form->adjustSize();
  QWidget* owner = QApplication::activeWindow();
  QRect area;
  if (owner && owner != form && owner->isVisible())
    area = owner->frameGeometry();
  else if (QScreen* screen = QGuiApplication::primaryScreen())
    area = screen->availableGeometry();
  // An invalid area, such as when there is no screen, leaves the form where it was.
  if (area.isValid()) form->move(area.center() - form->rect().center());
}
