#pragma once
// What the two software-transfer commands share on screen.

#include <QApplication>
#include <QString>

#include "common/Translate.h"

namespace transfergui {

inline QString Tr(const char* text) { return QString::fromUtf8(_(text)); }

// Both updates erase the board's event log: the user confirms first.
inline QString EraseEventsQuestion() {
  return Tr("Stanno per essere cancellati TUTTI gli eventi") + QLatin1Char('\r') + Tr("SI VUOLE PROCEDERE?");
}

// The hourglass for one scope, put back however the scope is left.
class TBusyCursor {
public:
  TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
};

}  // namespace transfergui
