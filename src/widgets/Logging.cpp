/*
 * Defines the program's logging categories, each silent below warnings by default, and routes the
 * plain log's lines into them. ForwardPlainLogToQt installs ToQt as the sink, which picks a
 * category from the area name and logs at the matching Qt level.
 */
#include "widgets/Logging.h"

#include <cstring>
#include <string>

#include "common/Log.h"

// Off below warnings unless QT_LOGGING_RULES asks for more: a technician's
// terminal stays quiet.
Q_LOGGING_CATEGORY(lcCommon, "qr5.common", QtWarningMsg)
Q_LOGGING_CATEGORY(lcLink, "qr5.link", QtWarningMsg)
Q_LOGGING_CATEGORY(lcWidgets, "qr5.widgets", QtWarningMsg)
Q_LOGGING_CATEGORY(lcConnection, "qr5.connection", QtWarningMsg)
Q_LOGGING_CATEGORY(lcConsole, "qr5.console", QtWarningMsg)
Q_LOGGING_CATEGORY(lcEvents, "qr5.events", QtWarningMsg)
Q_LOGGING_CATEGORY(lcTransfer, "qr5.transfer", QtWarningMsg)
Q_LOGGING_CATEGORY(lcScope, "qr5.scope", QtWarningMsg)
Q_LOGGING_CATEGORY(lcShell, "qr5.shell", QtWarningMsg)
Q_LOGGING_CATEGORY(lcApp, "qr5.app", QtWarningMsg)

namespace {

using TCategory = const QLoggingCategory& (*)();

// Areas are compared by content; a null or unknown area falls back to lcApp.
TCategory CategoryOf(const char* area) {
  if (area != nullptr && std::strcmp(area, "link") == 0) return lcLink;
  if (area != nullptr && std::strcmp(area, "common") == 0) return lcCommon;
  return lcApp;
}

void ToQt(const char* area, TLogLevel level, const std::string& text) {
  const TCategory category = CategoryOf(area);
  const QString line = QString::fromUtf8(text.c_str());
  switch (level) {
    // noquote prints the QString without quotes; a level outside these three cases logs nothing.
    case TLogLevel::Debug: qCDebug(category).noquote() << line; break;
    case TLogLevel::Info: qCInfo(category).noquote() << line; break;
    case TLogLevel::Warning: qCWarning(category).noquote() << line; break;
  }
}

}  // namespace

void ForwardPlainLogToQt() { SetLogSink(&ToQt); }
