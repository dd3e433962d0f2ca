/*
 * Runs the program from start to end: RunStartup performs the start-up steps, shows any exception
 * escaping them, then unbinds the link library and destroys the forms, returning 0 on every path.
 * The steps convert the arguments to ANSI and parse them, bind the library, set up translation,
 * create and translate the forms, ask for a logon when the command line lacked one, and run the
 * event loop until the start window closes. The forms are global pointers created together and
 * destroyed in reverse order.
 */
#include "shell/Startup.h"

#include <QApplication>
#include <QString>
#include <exception>
#include <stdexcept>

#include "common/Ansi.h"
#include "common/Dialogs.h"
#include "common/GetStringListWin.h"
#include "link/NciBinding.h"
#include "shell/Forms.h"
#include "shell/IdentificazioneUtenteWin.h"
#include "shell/InputPasswordWin.h"
#include "shell/ReqInfoWin.h"
#include "shell/StartWin.h"
#include "shell/StartupSettings.h"
#include "shell/UlmLocalize.h"

#if __has_include("console/MainWin.h")
#include "console/MainWin.h"
#define QR5_HAS_MAIN_FORM 1
#endif

namespace {

constexpr const char* ApplicationTitle = "Service Qr5-Corvex";
// Thrown when binding the link library fails; RunStartup shows it.
constexpr const char* LibraryMissing = "NevoCoInt13.dll not found!";

// Nulling the global after deleting it leaves any later check on the pointer seeing no form.
template <typename TForm>
void Destroy(TForm*& form) {
  delete form;
  form = nullptr;
}

void InitialiseApplication() {
  QApplication::setApplicationDisplayName(QString::fromLatin1(ApplicationTitle));
  // The start form ends the program when it closes, visible windows or not.
  QApplication::setQuitOnLastWindowClosed(false);
}

// Asks only when a name or password is missing; both are cleared first so a half-given pair never
// pre-fills the logon form.
void Logon(TLogonArguments& logon) {
  if (logon.UserName.empty() || logon.Password.empty()) {
    logon.UserName.clear();
    logon.Password.clear();
    LogonFrm->AskLogon(logon.UserName, logon.Password);
  }
}

// A caller can replace QApplication::exec through hooks.RunMessageLoop; its return value is
// ignored by RunSteps.
int RunLoop(const TStartupHooks& hooks) {
  QObject::connect(StartFrm, &TStartFrm::Closed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
  StartFrm->show();
  return hooks.RunMessageLoop ? hooks.RunMessageLoop() : QApplication::exec();
}

void RunSteps(const std::vector<std::string>& arguments, const TStartupHooks& hooks) {
  TStartupSettings& settings = StartupSettings();
  TLogonArguments logon;
  // Cleared before parsing, so only the present command line can set an address.
  settings.RemoteAddress.clear();

  std::vector<std::string> ansiArguments;
  ansiArguments.reserve(arguments.size());
  for (const std::string& argument : arguments) ansiArguments.push_back(Utf8ToAnsi(argument));
  ParseCommandLine(ansiArguments, settings, logon);

  // A nonzero result means the library could not be bound; the throw skips forms and loop.
  if (Nci().Bind(hooks.LibraryPath) != 0) throw std::runtime_error(LibraryMissing);

  // Translation is set up before CreateForms so the forms are built in the saved language.
  InitTranslation();
  InitialiseApplication();
  CreateForms();
  TranslateAllForms();
  // Needs LogonFrm, so it comes after CreateForms.
  Logon(logon);
  settings.UserName = logon.UserName;
  settings.UserPassword = logon.Password;
  RunLoop(hooks);
}

}  // namespace

void ShowException(const std::string& message) { ShowError(QString::fromUtf8(message.c_str())); }

// The start window's constructor already loads the saved settings and may show an error box.
void CreateForms() {
  StartFrm = new TStartFrm;
#ifdef QR5_HAS_MAIN_FORM
  MainFrm = new TMainFrm;
#endif
  GetStringListFrm = new TGetStringListFrm;
  LogonFrm = new TLogonFrm;
  InputPasswordFrm = new TInputPasswordFrm;
  ReqSuInfoFrm = new TReqSuInfoFrm;
}

void DestroyForms() {
  Destroy(ReqSuInfoFrm);
  Destroy(InputPasswordFrm);
  Destroy(LogonFrm);
  Destroy(GetStringListFrm);
#ifdef QR5_HAS_MAIN_FORM
  Destroy(MainFrm);
#endif
  Destroy(StartFrm);
}

// Unbind and DestroyForms also run when binding or creating the forms failed partway.
int RunStartup(const std::vector<std::string>& arguments, const TStartupHooks& hooks) {
  try {
    RunSteps(arguments, hooks);
  } catch (const std::exception& error) {
    ShowException(error.what());
  } catch (...) {
    ShowException("");
  }
  Nci().Unbind();
  DestroyForms();
  return 0;
}
