#include "app/ServiceApplication.h"

#include <QIcon>
#include <exception>

#include "app/Startup.h"

TServiceApplication::TServiceApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setStyle(QStringLiteral("Fusion"));
  setWindowIcon(QIcon(QStringLiteral(":/qr5/icons/qr5-service.png")));
}

bool TServiceApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    ShowException(error.what());
  } catch (...) {
    ShowException("");
  }
  return false;
}
