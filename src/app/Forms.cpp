#include "app/Forms.h"

#include <QSettings>

#include "connection/StartupSettings.h"
#include "events/EventMail.h"
#include "link/Qr5Controller.h"
#include "shell/Pcconfig.h"
#include "transfer/ConfigFile.h"
#include "widgets/GetPasswordWin.h"

namespace {

// The service's address may be set in the settings file; "" keeps the default.
QString ConfiguredMailAddress() {
  const std::unique_ptr<QSettings> registry = OpenPcSettings();
  return registry ? registry->value(QStringLiteral("SOFTWARE/NEVO/Config/Qr5-Corvex/MailAddress")).toString()
                  : QString();
}

void SendEventsMailFrom(QWidget* form) { SendEventMail(form, MailRecipient(ConfiguredMailAddress())); }

// The event forms: the main form chooses the files, the event forms do the rest.
void WireEventForms(TConsoleServices& services) {
  services.DownloadEvents = [](const QString& fileName, TQr5Controller* controller) {
    if (UpLoadEventFrm && controller) UpLoadEventFrm->DownloadEvents(fileName, *controller);
  };
  services.ShowEventFile = [](const QString& fileName) {
    if (VisEventiFrm) VisEventiFrm->ShowEventFile(fileName);
  };
  services.SendEventMail = [](QWidget* form) { SendEventsMailFrom(form); };
}

template <typename TForm>
void Destroy(TForm*& form) {
  delete form;
  form = nullptr;
}

// The oscilloscope, the debug console and the about box of one connection.
void WireScopeForms(TConsoleServices& services) {
  services.Oscilloscope = [](TQr5Controller* controller) {
    if (ScopeFrm) ScopeFrm->ShowFor(controller);
  };
  services.DebugConsole = [](TQr5Controller* controller) {
    if (DebugFrm) DebugFrm->ShowFor(controller);
  };
  services.AboutBox = [](std::uint32_t firmwareVersion, const TVersionBlock& versions) {
    if (AboutFrm) AboutFrm->ShowVersions(firmwareVersion, versions.Bytes.data());
  };
  // A wait of the oscilloscope goes on while its form is hidden, but never
  // past the connection.
  services.ConnectionEnded = [] {
    if (ScopeFrm) ScopeFrm->ForgetController();
    if (DebugFrm) DebugFrm->ForgetController();
  };
}

}  // namespace

void WireTransferForms(TConsoleServices& services, const TFirmwareRestart& restart) {
  services.UpdateApplication = [](QWidget* owner, TQr5Controller* controller,
                                  const TConsoleServices::TStopMonitor& stopMonitor) {
    if (controller) UpdateApplication(owner, *controller, stopMonitor);
  };
  services.UpdateFirmware = [restart](QWidget* owner, TQr5Controller* controller,
                                      const TConsoleServices::TStopMonitor& stopMonitor) {
    if (!controller) return TFirmwareUpdateEnd::NothingSent;
    switch (UpdateFirmware(owner, *controller, stopMonitor, restart)) {
      case TFirmwareUploadFrm::LinkBack: return TFirmwareUpdateEnd::LinkBack;
      case TFirmwareUploadFrm::LinkLost: return TFirmwareUpdateEnd::LinkLost;
      default: return TFirmwareUpdateEnd::NothingSent;
    }
  };
}

void CreateForms() {
  StartFrm = new TStartFrm;
  MainFrm = new TMainFrm;
  GetStringListFrm = new TGetStringListFrm;
  LogonFrm = new TLogonFrm;
  InputPasswordFrm = new TInputPasswordFrm;
  ReqSuInfoFrm = new TReqSuInfoFrm;
  OpzioniFrm = new TOpzioniFrm;
  OpzioniSerialeFrm = new TOpzioniSerialeFrm;
  ScopeFrm = new TScopeFrm;
  DebugFrm = new TDebugFrm;
  AboutFrm = new TAboutFrm;
  DownloadFrm = new TDownloadFrm;
  FirmwareUploadFrm = new TFirmwareUploadFrm;
  UpLoadEventFrm = new TUpLoadEventFrm;
  VisEventiFrm = new TVisEventiFrm;
  // The start form's connect runs one connection on the main form.
  StartFrm->ConsoleRunner = [](const TConnectionParams& params) {
    if (MainFrm) MainFrm->RunConsole(params);
  };
  // The configuration file of the console.
  MainFrm->Services.SaveConfigFile = SaveConfigFile;
  MainFrm->Services.LoadConfigFile = LoadConfigFile;
  // The options form changes the user's own password with the console's dialog.
  OpzioniFrm->PasswordChanger = [](std::string& password, int maxLength, int minLength) {
    return TGetPasswordFrm::ChangePassword(OpzioniFrm, password, maxLength, minLength);
  };
  StartFrm->ShowAboutBox = [] {
    if (AboutFrm) AboutFrm->ShowVersions(0, nullptr);
  };
  StartFrm->ShowEventFiles = [] { ChooseAndShowEventFile(StartFrm); };
  StartFrm->SendEventsMail = [] { SendEventsMailFrom(StartFrm); };
  WireScopeForms(MainFrm->Services);
  WireTransferForms(MainFrm->Services);
  WireEventForms(MainFrm->Services);
}

void DestroyForms() {
  Destroy(VisEventiFrm);
  Destroy(UpLoadEventFrm);
  Destroy(FirmwareUploadFrm);
  Destroy(DownloadFrm);
  Destroy(AboutFrm);
  Destroy(DebugFrm);
  Destroy(ScopeFrm);
  Destroy(OpzioniSerialeFrm);
  Destroy(OpzioniFrm);
  Destroy(ReqSuInfoFrm);
  Destroy(InputPasswordFrm);
  Destroy(LogonFrm);
  Destroy(GetStringListFrm);
  Destroy(MainFrm);
  Destroy(StartFrm);
}
