#include "app/Forms.h"

#include "connection/StartupSettings.h"
#include "link/Qr5Controller.h"
#include "widgets/GetPasswordWin.h"

namespace {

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
  DownloadFrm = new TDownloadFrm;
  FirmwareUploadFrm = new TFirmwareUploadFrm;
  // The start form's connect runs one connection on the main form.
  StartFrm->ConsoleRunner = [](const TConnectionParams& params) {
    if (MainFrm) MainFrm->RunConsole(params);
  };
  // The console's software updates: it confirms and picks the file, the
  // transfer forms check it, send it and show the outcome.
  MainFrm->Services.DownloadApplication = [](const QString& fileName, TQr5Controller* controller) {
    if (controller) DownloadApplicationFile(*controller, fileName);
  };
  MainFrm->Services.UploadFirmware = [](const QString& fileName, TQr5Controller* controller) {
    if (controller && FirmwareUploadFrm)
      FirmwareUploadFrm->UploadFirmware(*controller, fileName, StartupSettings().UserLevel);
  };
  // The options form changes the user's own password with the console's dialog.
  OpzioniFrm->PasswordChanger = [](std::string& password, int maxLength, int minLength) {
    return TGetPasswordFrm::ChangePassword(OpzioniFrm, password, maxLength, minLength);
  };
}

void DestroyForms() {
  Destroy(FirmwareUploadFrm);
  Destroy(DownloadFrm);
  Destroy(OpzioniSerialeFrm);
  Destroy(OpzioniFrm);
  Destroy(ReqSuInfoFrm);
  Destroy(InputPasswordFrm);
  Destroy(LogonFrm);
  Destroy(GetStringListFrm);
  Destroy(MainFrm);
  Destroy(StartFrm);
}
