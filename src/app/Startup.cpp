#include "app/Startup.h"

#include <QApplication>
#include <QString>
#include <QTimer>
#include <exception>
#include <stdexcept>

#include "common/Ansi.h"
#include "widgets/Dialogs.h"
#include "widgets/GetStringListWin.h"
#include "link/NciBinding.h"
#include "app/Forms.h"

#include "app/SignalShutdown.h"
#include "shell/IdentificazioneUtenteWin.h"
#include "connection/InputPasswordWin.h"
#include "connection/ReqInfoWin.h"
#include "shell/StartWin.h"
#include "connection/StartupSettings.h"
#include "shell/UlmLocalize.h"
#include "widgets/Logging.h"

namespace {

constexpr const char* ApplicationTitle = "Service Qr5-Corvex";
constexpr const char* LibraryMissing = "NevoCoInt13.dll not found!";

void InitialiseApplication() {
  // The name, not the display name: Qt appends a display name to every
  // window title, and the forms' captions must stay as they are.
  QApplication::setApplicationName(QString::fromLatin1(ApplicationTitle));
  // The start form ends the program when it closes, visible windows or not.
  QApplication::setQuitOnLastWindowClosed(false);
}

void Logon(TLogonArguments& logon) {
  if (logon.UserName.empty() || logon.Password.empty()) {
    logon.UserName.clear();
    logon.Password.clear();
    LogonFrm->AskLogon(logon.UserName, logon.Password);
  }
}

// An event file given on the command line (a double-click on it in the file
// manager): shown once the start form has checked who the user is.
std::string EventFileArgument(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (argument.empty() || argument[0] == '-') continue;
    const QString name = QString::fromStdString(argument);
    if (name.endsWith(QStringLiteral(".fgk"), Qt::CaseInsensitive)) return argument;
  }
  return {};
}

int RunLoop(const TStartupHooks& hooks, const std::string& eventFile) {
  QObject::connect(StartFrm, &TStartFrm::Closed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
  InstallSignalShutdown();
  StartFrm->show();
  if (!eventFile.empty()) {
    QTimer::singleShot(0, StartFrm, [eventFile] {
      if (VisEventiFrm && StartFrm->isVisible()) VisEventiFrm->ShowEventFile(QString::fromStdString(eventFile));
    });
  }
  return hooks.RunMessageLoop ? hooks.RunMessageLoop() : QApplication::exec();
}

void RunSteps(const std::vector<std::string>& arguments, const TStartupHooks& hooks) {
  TStartupSettings& settings = StartupSettings();
  TLogonArguments logon;
  settings.RemoteAddress.clear();

  std::vector<std::string> ansiArguments;
  ansiArguments.reserve(arguments.size());
  for (const std::string& argument : arguments) ansiArguments.push_back(Utf8ToAnsi(argument));
  ParseCommandLine(ansiArguments, settings, logon);
  TakePasswordsFromEnvironment(settings, logon);
  ForwardPlainLogToQt();

  if (Nci().Bind(hooks.LibraryPath) != 0) throw std::runtime_error(LibraryMissing);

  InitTranslation();
  InitialiseApplication();
  CreateForms();
  TranslateAllForms();
  Logon(logon);
  settings.UserName = logon.UserName;
  settings.UserPassword = logon.Password;
  RunLoop(hooks, EventFileArgument(arguments));
}

}  // namespace

void ShowException(const std::string& message) { ShowError(QString::fromUtf8(message.c_str())); }

int RunStartup(const std::vector<std::string>& arguments, const TStartupHooks& hooks) {
  try {
    RunSteps(arguments, hooks);
  } catch (const std::exception& error) {
    qCWarning(lcApp) << "start-up failed:" << error.what();
    ShowException(error.what());
  } catch (...) {
    qCWarning(lcApp) << "start-up failed with an unknown exception";
    ShowException("");
  }
  Nci().Unbind();
  DestroyForms();
  return 0;
}
