#include "events/EventMail.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <optional>

#include "common/Translate.h"
#include "widgets/Dialogs.h"
#include "widgets/GetStringListWin.h"

namespace {

TMailLauncher DesktopLauncher() {
  TMailLauncher launcher;
  launcher.FindProgram = [](const QString& program) { return QStandardPaths::findExecutable(program); };
  launcher.StartDetached = [](const QString& program, const QStringList& arguments) {
    return QProcess::startDetached(program, arguments);
  };
  launcher.OpenLink = [](const QUrl& link) { return QDesktopServices::openUrl(link); };
  return launcher;
}

std::optional<TMailLauncher>& InstalledLauncher() {
  static std::optional<TMailLauncher> installed;
  return installed;
}

QString Tr(const char* text) { return QString::fromUtf8(_(text)); }

// RFC 6068: everything but the unreserved characters is percent-encoded; the
// address keeps its "@".
QByteArray Encoded(const QString& text, const QByteArray& keep = {}) {
  return QUrl::toPercentEncoding(text, keep);
}

}  // namespace

const TMailLauncher& MailLauncher() {
  static const TMailLauncher desktop = DesktopLauncher();
  return InstalledLauncher() ? *InstalledLauncher() : desktop;
}

void SetMailLauncher(const TMailLauncher* launcher) {
  if (launcher)
    InstalledLauncher() = *launcher;
  else
    InstalledLauncher().reset();
}

QString MailBody(const QStringList& lines) {
  QString body;
  for (const QString& line : lines) body += line + QStringLiteral("\r\n");
  return body;
}

QUrl MailtoLink(const QString& address, const QString& subject, const QStringList& bodyLines,
                const QStringList& files) {
  QByteArray link = "mailto:" + Encoded(address, "@") + "?subject=" + Encoded(subject) +
                    "&body=" + Encoded(MailBody(bodyLines));
  for (const QString& file : files) link += "&Attach=" + Encoded(QFileInfo(file).absoluteFilePath());
  return QUrl::fromEncoded(link, QUrl::StrictMode);
}

QStringList XdgEmailArguments(const QString& address, const QString& subject, const QStringList& bodyLines,
                              const QStringList& files) {
  QStringList arguments{QStringLiteral("--subject"), subject, QStringLiteral("--body"), MailBody(bodyLines)};
  for (const QString& file : files) arguments << QStringLiteral("--attach") << QFileInfo(file).absoluteFilePath();
  arguments << address;
  return arguments;
}

bool SimpleSendEmail(const QString& subject, const QStringList& bodyLines, const QString& address,
                     const QStringList& files, const TMailLauncher& launcher) {
  const QString xdgEmail = launcher.FindProgram(QStringLiteral("xdg-email"));
  if (!xdgEmail.isEmpty())
    return launcher.StartDetached(xdgEmail, XdgEmailArguments(address, subject, bodyLines, files));
  return launcher.OpenLink(MailtoLink(address, subject, bodyLines, files));
}

QString MailRecipient(const QString& configured) {
  const QByteArray address = configured.trimmed().isEmpty() ? QByteArray(DefaultMailRecipient)
                                                            : configured.trimmed().toUtf8();
  return QString::fromUtf8(_(address.constData()));
}

void SendEventMail(QWidget* parent, const QString& recipient, const std::function<bool(QStringList& lines)>& editBody) {
  TFileDialogOptions options;
  options.Caption = Tr("Files da inviare in NEVO");
  options.Filter = QStringLiteral("File Grafico Kelta|*.fgk|Tutti i files|*.*");
  options.DefaultExtension = QStringLiteral("fgk");
  options.MultiSelect = true;
  QStringList files;
  if (!Dialogs().OpenFiles(parent, options, files) || files.isEmpty()) return;

  QStringList lines;
  const bool typed = editBody ? editBody(lines) : (GetStringListFrm && GetStringListFrm->EditLines(lines));
  if (!typed) return;
  if (!SimpleSendEmail(QString::fromUtf8(EventMailSubject), lines, recipient, files))
    ShowError(Tr("e-mail NON inviata a causa di un errore"));
}
