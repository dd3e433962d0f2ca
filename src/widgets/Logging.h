#pragma once
// The program's logging categories, one per folder, all in one place so that
// QT_LOGGING_RULES="qr5.*=true" shows everything and "qr5.link=true" one part.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcCommon)
Q_DECLARE_LOGGING_CATEGORY(lcLink)
Q_DECLARE_LOGGING_CATEGORY(lcWidgets)
Q_DECLARE_LOGGING_CATEGORY(lcConnection)
Q_DECLARE_LOGGING_CATEGORY(lcConsole)
Q_DECLARE_LOGGING_CATEGORY(lcEvents)
Q_DECLARE_LOGGING_CATEGORY(lcTransfer)
Q_DECLARE_LOGGING_CATEGORY(lcScope)
Q_DECLARE_LOGGING_CATEGORY(lcShell)
Q_DECLARE_LOGGING_CATEGORY(lcApp)

// Sends the lines of the code without Qt (common, link) to qr5.common and
// qr5.link; lines from any other area go to qr5.app.
void ForwardPlainLogToQt();
