/*
 * Sends event files that the user picks by mail. SendEventMail asks for the files and the body
 * lines, then SimpleSendEmail runs xdg-email when the launcher finds it, and otherwise opens a
 * mailto link; on failure it shows the reason and opens the folder of the first file. The launcher
 * is a set of three callables, and a replacement set with SetMailLauncher takes the place of the
 * desktop one that MailLauncher returns. Started programs get the LANGUAGE the process had at
 * start, not the one chosen in the options.
 */
#include "events/EventMail.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <cstdlib>
#include <optional>
#include <string>

#include "common/Translate.h"
#include "widgets/Dialogs.h"
#include "widgets/GetStringListWin.h"

namespace {

// xdg-email returns once the mail program has the message, or stays while it runs.
constexpr int MailProgramWaitMs = 8000;

// The process's LANGUAGE is the one chosen in the options, for our own
// texts; the mail program keeps the user's, as it was when we started.
class TStartLanguageScope {
public:
  // Records whether LANGUAGE was set and its value, then puts in the start value or removes the
  // variable; the destructor puts back exactly what was recorded. Copying is deleted so that the
  // restore runs only once.
  TStartLanguageScope() {
    const char* now = std::getenv("LANGUAGE");
    HadLanguage = now != nullptr;
    if (now) Saved = now;
    std::string start;
    if (StartLanguageVariable(start))
      setenv("LANGUAGE", start.c_str(), 1);
    else
      unsetenv("LANGUAGE");
  }
  ~TStartLanguageScope() {
    if (HadLanguage)
      setenv("LANGUAGE", Saved.c_str(), 1);
    else
      unsetenv("LANGUAGE");
  }
  TStartLanguageScope(const TStartLanguageScope&) = delete;
  TStartLanguageScope& operator=(const TStartLanguageScope&) = delete;

private:
  bool HadLanguage = false;
  std::string Saved;
};

TMailLauncher DesktopLauncher() {
  TMailLauncher launcher;
  launcher.FindProgram = [](const QString& program) { return QStandardPaths::findExecutable(program); };
  // Returns -1 when the process does not start within 5 s or ends abnormally, 0 when it is still
  // running after the wait, and the exit code otherwise.
  launcher.Run = [](const QString& program, const QStringList& arguments) {
    // Lives on after this call should xdg-email wait for the mail program.
    auto* process = new QProcess(QCoreApplication::instance());
    // Parented to the application and deleted once it finishes, so a process left running when Run
    // returns is still cleaned up.
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->setProcessEnvironment(ChildEnvironment());
    process->start(program, arguments);
    if (!process->waitForStarted(5000)) {
      process->deleteLater();
      return -1;
    }
    // Still running counts as success (0), since xdg-email may stay for as long as the mail
    // program runs.
    if (!process->waitForFinished(MailProgramWaitMs)) return 0;
    return process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
  };
  launcher.OpenLink = [](const QUrl& link) {
    // The environment is switched only for the duration of the openUrl call.
    const TStartLanguageScope startLanguage;
    return QDesktopServices::openUrl(link);
  };
  return launcher;
}

std::optional<TMailLauncher>& InstalledLauncher() {
  // Empty until SetMailLauncher installs a copy of a launcher.
  static std::optional<TMailLauncher> installed;
  return installed;
}

QString Tr(const char* text) { return QString::fromUtf8(_(text)); }

// xdg-email's documented exit codes.
QString XdgEmailFailure(int status) {
  switch (status) {
    // -1 is Run's own code, not one of xdg-email's.
    case -1: return Tr("xdg-email non si è avviato");
    case 1: return Tr("xdg-email: errore negli argomenti");
    case 2: return Tr("xdg-email: uno dei file non esiste");
    case 3: return Tr("nessun programma di posta configurato");
    case 4: return Tr("il programma di posta non ha accettato il messaggio");
    case 5: return Tr("xdg-email: file non leggibile");
    default: return Tr("xdg-email è terminato con il codice") + QLatin1Char(' ') + QString::number(status);
  }
}

// RFC 6068: everything but the unreserved characters is percent-encoded; the
// address keeps its "@".
QByteArray Encoded(const QString& text, const QByteArray& keep = {}) {
  // Only the characters in `keep` escape encoding: a space becomes %20, CRLF becomes %0D%0A and
  // '/' becomes %2F.
  return QUrl::toPercentEncoding(text, keep);
}

}  // namespace

QProcessEnvironment ChildEnvironment() {
  // A copy of the whole system environment in which only LANGUAGE is replaced or removed, used for
  // the xdg-email process.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  std::string start;
  if (StartLanguageVariable(start))
    environment.insert(QStringLiteral("LANGUAGE"), QString::fromLocal8Bit(start.c_str()));
  else
    environment.remove(QStringLiteral("LANGUAGE"));
  return environment;
}

const TMailLauncher& MailLauncher() {
  // The desktop launcher is built on the first call and kept.
  static const TMailLauncher desktop = DesktopLauncher();
  return InstalledLauncher() ? *InstalledLauncher() : desktop;
}

void SetMailLauncher(const TMailLauncher* launcher) {
  // The launcher is copied, so the caller's object need not outlive the call; null brings back the
  // desktop launcher.
  if (launcher)
    InstalledLauncher() = *launcher;
  else
    InstalledLauncher().reset();
}

QString MailBody(const QStringList& lines) {
  QString body;
  // CRLF after every line, the last one included, for the mailto body; xdg-email's --body gets
  // plain '\n' from MailBodyArgument.
  for (const QString& line : lines) body += line + QStringLiteral("\r\n");
  return body;
}

QString MailBodyArgument(const QStringList& lines) {
  QString body;
  for (const QString& line : lines) body += line + QLatin1Char('\n');
  return body;
}

QUrl MailtoLink(const QString& address, const QString& subject, const QStringList& bodyLines,
                const QStringList& files) {
  QByteArray link = "mailto:" + Encoded(address, "@") + "?subject=" + Encoded(subject) +
                    "&body=" + Encoded(MailBody(bodyLines));
  // Attachments use the "Attach" parameter with absolute, fully encoded paths, so "/home/u/a.fgk"
  // becomes %2Fhome%2Fu%2Fa.fgk. StrictMode fits because the link is already encoded.
  for (const QString& file : files) link += "&Attach=" + Encoded(QFileInfo(file).absoluteFilePath());
  return QUrl::fromEncoded(link, QUrl::StrictMode);
}

QStringList XdgEmailArguments(const QString& address, const QString& subject, const QStringList& bodyLines,
                              const QStringList& files) {
  QStringList arguments{QStringLiteral("--subject"), subject, QStringLiteral("--body"), MailBodyArgument(bodyLines)};
  for (const QString& file : files) arguments << QStringLiteral("--attach") << QFileInfo(file).absoluteFilePath();
  // The address goes after all the options.
  arguments << address;
  return arguments;
}

bool SimpleSendEmail(const QString& subject, const QStringList& bodyLines, const QString& address,
                     const QStringList& files, const TMailLauncher& launcher, QString* why) {
  const QString xdgEmail = launcher.FindProgram(QStringLiteral("xdg-email"));
  // Once xdg-email is found, its status alone decides the result; the mailto link is used only
  // when xdg-email is missing.
  if (!xdgEmail.isEmpty()) {
    const int status = launcher.Run(xdgEmail, XdgEmailArguments(address, subject, bodyLines, files));
    if (status != 0 && why) *why = XdgEmailFailure(status);
    return status == 0;
  }
  if (launcher.OpenLink(MailtoLink(address, subject, bodyLines, files))) return true;
  if (why) *why = Tr("nessun programma di posta configurato");
  return false;
}

QString MailRecipient(const QString& configured) {
  // A blank or whitespace-only setting falls back to DefaultMailRecipient. Either address passes
  // through _(), so a translation can replace it.
  const QByteArray address = configured.trimmed().isEmpty() ? QByteArray(DefaultMailRecipient)
                                                            : configured.trimmed().toUtf8();
  return QString::fromUtf8(_(address.constData()));
}

void SendEventMail(QWidget* parent, const QString& recipient, const std::function<bool(QStringList& lines)>& editBody) {
  TFileDialogOptions options;
  options.Caption = Tr("Files da inviare in NEVO");
  options.Filter = Tr("File Grafico Kelta|*.fgk|Tutti i files|*.*");
  options.DefaultExtension = QStringLiteral("fgk");
  options.MultiSelect = true;
  QStringList files;
  // Cancelling the dialog or choosing no files ends the send with no message.
  if (!Dialogs().OpenFiles(parent, options, files) || files.isEmpty()) return;

  QStringList lines;
  // A given editBody replaces the dialog. Without it, a null GetStringListFrm counts as not typed,
  // and that also ends the send silently.
  const bool typed = editBody ? editBody(lines) : (GetStringListFrm && GetStringListFrm->EditLines(lines));
  if (!typed) return;
  const TMailLauncher& launcher = MailLauncher();
  QString why;
  if (SimpleSendEmail(QString::fromUtf8(EventMailSubject), lines, recipient, files, launcher, &why)) return;
  ShowError(Tr("e-mail NON inviata a causa di un errore"), why);
  // The files can still be attached by hand.
  launcher.OpenLink(QUrl::fromLocalFile(QFileInfo(files.first()).absolutePath()));
}
