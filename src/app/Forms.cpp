#include "app/Forms.h"

#include <QSettings>

#include "events/EventMail.h"
#include "link/Qr5Controller.h"
#include "shell/Pcconfig.h"

namespace {

// The service's address may be set in the settings file; "" keeps the default.
QString ConfiguredMailAddress() {
  QSettings registry(PcConfigFileName(), QSettings::IniFormat);
  return registry.value(QStringLiteral("SOFTWARE/NEVO/Config/Qr5-Corvex/MailAddress")).toString();
}

void SendEventsMailFrom(QWidget* form) { SendEventMail(form, MailRecipient(ConfiguredMailAddress())); }

template <typename TForm>
void Destroy(TForm*& form) {
  delete form;
  form = nullptr;
}

}  // namespace

void CreateForms() {
  StartFrm = new TStartFrm;
  MainFrm = new TMainFrm;
  GetStringListFrm = new TGetStringListFrm;
  LogonFrm = new TLogonFrm;
  InputPasswordFrm = new TInputPasswordFrm;
  ReqSuInfoFrm = new TReqSuInfoFrm;
  OpzioniFrm = new TOpzioniFrm;
  OpzioniSerialeFrm = new TOpzioniSerialeFrm;
  UpLoadEventFrm = new TUpLoadEventFrm;
  VisEventiFrm = new TVisEventiFrm;
  // The start form's connect runs one connection on the main form.
  StartFrm->ConsoleRunner = [](const TConnectionParams& params) {
    if (MainFrm) MainFrm->RunConsole(params);
  };
  StartFrm->ShowEventFiles = [] { ChooseAndShowEventFile(StartFrm); };
  StartFrm->SendEventsMail = [] { SendEventsMailFrom(StartFrm); };
  // The main form chooses the files; the event forms do the rest.
  MainFrm->Services.DownloadEvents = [](const QString& fileName, TQr5Controller* controller) {
    if (UpLoadEventFrm && controller) UpLoadEventFrm->DownloadEvents(fileName, *controller);
  };
  MainFrm->Services.ShowEventFile = [](const QString& fileName) {
    if (VisEventiFrm) VisEventiFrm->ShowEventFile(fileName);
  };
  MainFrm->Services.SendEventMail = [](QWidget* form) { SendEventsMailFrom(form); };
}

void DestroyForms() {
  Destroy(VisEventiFrm);
  Destroy(UpLoadEventFrm);
  Destroy(OpzioniSerialeFrm);
  Destroy(OpzioniFrm);
  Destroy(ReqSuInfoFrm);
  Destroy(InputPasswordFrm);
  Destroy(LogonFrm);
  Destroy(GetStringListFrm);
  Destroy(MainFrm);
  Destroy(StartFrm);
}
