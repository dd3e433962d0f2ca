/*
 * Sets the Fusion style and the service icon, and wraps each event dispatch so that an exception
 * from a handler is logged and shown through ShowException instead of leaving the message loop.
 */
#include "app/ServiceApplication.h"

#include <QIcon>
#include <exception>

#include "app/Startup.h"
#include "widgets/Logging.h"

TServiceApplication::TServiceApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setStyle(QStringLiteral("Fusion"));
  setWindowIcon(QIcon(QStringLiteral(":/qr5/icons/qr5-service.png")));
}

bool TServiceApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    qCWarning(lcApp) << "exception from an event handler:" << error.what();
    ShowException(error.what());
  } catch (...) {
    qCWarning(lcApp) << "unknown exception from an event handler";
    ShowException("");
  }
  // Reached only after one of the catches, so the failed event is reported as not handled.
  return false;
}
