#pragma once
// Event files sent to the maker's service: the desktop's mail program opens
// with recipient, subject, the typed message and the files attached.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

class QWidget;

inline constexpr const char* EventMailSubject = "CORVEX QR5 (AUTO)";
// The service's address when the settings name none; translations may redirect it.
inline constexpr const char* DefaultMailRecipient = "assistenza@nevodedevure.it";

// How a message reaches the mail program. Tests hand in their own, so that
// no mail program is ever started.
struct TMailLauncher {
  // The full path of a program on the PATH, "" when there is none.
  std::function<QString(const QString& program)> FindProgram;
  // Runs a program and gives its exit status; 0 also when it still runs after
  // a few seconds (a mail program it stays in); -1 when it could not start.
  std::function<int(const QString& program, const QStringList& arguments)> Run;
  // Opens a link with the desktop's handler; false when refused.
  std::function<bool(const QUrl& link)> OpenLink;
};

// The launcher in use: the real desktop unless a test installed another.
const TMailLauncher& MailLauncher();
// The environment of a program the service starts: the one it was started
// with, not the language chosen in the options.
QProcessEnvironment ChildEnvironment();
// `launcher` is copied; nullptr goes back to the desktop's.
void SetMailLauncher(const TMailLauncher* launcher);

// The body as the link carries it: every line followed by CR LF.
QString MailBody(const QStringList& lines);
// The body as a program argument: every line followed by LF (the mail program
// adds its own CR; CR LF would come out as CR CR LF).
QString MailBodyArgument(const QStringList& lines);
// "mailto:" with every part percent-encoded, so that "&", "?", "#" or "%"
// typed by the user stay in their part; one "Attach" field per file.
QUrl MailtoLink(const QString& address, const QString& subject, const QStringList& bodyLines,
                const QStringList& files);
// xdg-email's arguments: subject, body, one --attach per file, then the address.
QStringList XdgEmailArguments(const QString& address, const QString& subject, const QStringList& bodyLines,
                              const QStringList& files);

// Hands the message to xdg-email, or to the mailto handler where xdg-email
// is missing. True when the mail program could be started; otherwise false
// with `why` saying what failed (xdg-email's exit status explained).
bool SimpleSendEmail(const QString& subject, const QStringList& bodyLines, const QString& address,
                     const QStringList& files, const TMailLauncher& launcher = MailLauncher(),
                     QString* why = nullptr);

// The recipient: the configured address, else the default, through `_`.
QString MailRecipient(const QString& configured);

// The four "Invia e-mail a NEVO" entry points: choose files, type the message,
// send. When the mail program cannot take the message the user is told why and
// the folder holding the files opens, so that they can be attached by hand. `editBody` asks for the message (the multi-line text form unless a
// test hands in its own); false when cancelled.
void SendEventMail(QWidget* parent, const QString& recipient,
                   const std::function<bool(QStringList& lines)>& editBody = {});
