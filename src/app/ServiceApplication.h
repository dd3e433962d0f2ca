#pragma once
#include <QApplication>

// The application object: an error that escapes an event handler is shown
// in an error box and the message loop goes on, as the rest of the program
// expects.
class TServiceApplication : public QApplication {
  Q_OBJECT
public:
  TServiceApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};
