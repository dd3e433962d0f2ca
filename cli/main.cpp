// qr5-cli: what the service program does to a board that needs no person's
// eyes, for scripts, batches of boards and tests.

#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QLocale>
#include <cstdio>
#include <iostream>
#include <string>

#include "CliCommands.h"
#include "CliOptions.h"
#include "CliSession.h"
#include "common/Ansi.h"
#include "common/Translate.h"
#include "common/VersionInfo.h"
#include "link/LibraryReason.h"
#include "shell/Pcconfig.h"

namespace {

// Asked on the terminal without echo; nothing when standard input is not one.
bool AskBoardPassword(std::string& password) {
  if (::isatty(STDIN_FILENO) != 1) return false;
  std::fprintf(stderr, "%s: ", _("Password della scheda"));
  termios saved{};
  const bool canHide = ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (canHide) {
    termios hidden = saved;
    hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &hidden);
  }
  const bool read = static_cast<bool>(std::getline(std::cin, password));
  if (canHide) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  std::fputc('\n', stderr);
  return read;
}

int Usage(const std::string& text) {
  std::fprintf(stderr, "qr5-cli: %s\n", text.c_str());
  return ExitUsage;
}

// The level of the program account named by --user/--password (the accounts
// of the program's settings and the built-in service account); 0 without
// --user, -1 when the account is not recognised.
std::int32_t UserLevel(const TCliOptions& options) {
  if (options.UserName.empty()) return 0;
  TPcConfig config;
  const std::string unreadable = LoadPcConfig(config);
  if (!unreadable.empty()) std::fprintf(stderr, "qr5-cli: %s\n", unreadable.c_str());
  const std::int32_t level = IdentifyUser(config, Utf8ToAnsi(options.UserName), Utf8ToAnsi(options.UserPassword));
  return level > 0 ? level : -1;
}

int RunCommand(const TCliOptions& options, std::int32_t userLevel, TCliSession& session) {
  const QStringList& words = options.Command;
  const std::string first = words.value(0).toStdString();
  const std::string second = words.value(1).toStdString();
  const std::string file = words.value(2).toStdString();
  if (first == "status") return RunStatus(session, options.Json);
  if (first == "clock") return RunClockSync(session);
  if (first == "config" && second == "save") return RunConfigSave(session, file);
  if (first == "config" && second == "load") return RunConfigLoad(session, file);
  if (first == "events" && second == "download")
    return RunEventsDownload(session, file, options.Note, options.KeepLog, options.Quiet);
  if (first == "app") return RunAppUpload(session, file, options.Quiet);
  // The restarted board is awaited as long as a connection is (--timeout).
  if (first == "firmware")
    return RunFirmwareUpload(session, file, userLevel, options.Quiet, static_cast<int>(options.TimeoutSeconds * 1000));
  if (first == "scope" && second == "acquire") return RunScopeAcquire(session, file, options);
  return Usage(Substitute(_("'%1' non è disponibile"), {words.join(' ').toStdString()}));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  // The language of the environment, else Italian, as the program; dates
  // follow the texts' language there too.
  QLocale::setDefault(QLocale(QString::fromStdString(ChooseLanguage(""))));
  TCliOptions options;
  const TCliParse parse = ParseCliOptions(QCoreApplication::arguments(), options);
  switch (parse.Action) {
    case TCliParse::ShowHelp:
    case TCliParse::ShowCommandHelp: std::fputs(parse.Text.c_str(), stdout); return ExitOk;
    case TCliParse::ShowVersion: std::printf("qr5-cli %s\n", ReadVersionString("FileVersion").c_str()); return ExitOk;
    case TCliParse::Error: return Usage(parse.Text);
    case TCliParse::Run: break;
  }

  // The commands that need no board.
  if (IsOfflineCommand(options.Command)) {
    const std::string file = options.Command.value(2).toStdString();
    if (options.Command.value(1) == QLatin1String("show")) return RunEventsShow(file, options.Output);
    return RunEventsExport(file, options.Format, options.Output);
  }

  const std::int32_t userLevel = UserLevel(options);
  if (userLevel < 0) return Usage(_("--user/--password: nessun account del programma ha questo nome e questa password"));

  std::string boardPassword;
  if (options.BoardPassword)
    boardPassword = *options.BoardPassword;
  else if (!AskBoardPassword(boardPassword))
    return Usage(_("nessuna password della scheda: indicare --board-password-file o impostare QR5_BOARD_PASSWORD"));
  std::string ansi, refusal;
  if (!RecordText(_("la password della scheda"), boardPassword, ansi, refusal)) return Usage(refusal);

  std::string error;
  std::string note;
  if (!ResolveSerialDevice(options.Connection, note, error)) return Usage(error);
  if (!note.empty() && !options.Quiet) std::fprintf(stderr, "qr5-cli: %s\n", note.c_str());

  TCliSession session;
  if (!session.Open(options, boardPassword, error)) {
    std::fprintf(stderr, "qr5-cli: %s\n", error.c_str());
    return ExitNoConnection;
  }
  return RunCommand(options, userLevel, session);
}
