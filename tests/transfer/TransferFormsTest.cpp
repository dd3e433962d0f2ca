// The two update commands as a user drives them, against a fake connection:
// confirmation, file choice, the progress window and the boxes that follow.

#include <gtest/gtest.h>

#include <QProgressBar>

#include "TempFiles.h"
#include "TransferFixtures.h"
#include "connection/StartupSettings.h"
#include "support/FakeRequests.h"
#include "transfer/DownloadWin.h"
#include "transfer/FirmwareUploadWin.h"
#include "widgets/ScriptedDialogs.h"

namespace {

using Kind = TScriptedDialogs::Kind;

class TransferForms : public ::testing::Test {
protected:
  void SetUp() override {
    SetDialogs(&Dialogs);
    Link.Status.Bytes[0] = BoardCode;
    StartupSettings().UserLevel = 1;
  }
  void TearDown() override { SetDialogs(nullptr); }

  // Yes to the confirmation, then `bytes` as the chosen file.
  void ChooseFile(const std::string& name, const std::string& bytes) {
    Dialogs.AnswerQuestion(true);
    Dialogs.AnswerOpen(true, {QString::fromStdString(WriteTempFile(name, bytes))});
  }
  std::string FirstErrorLine() const { return FirstLine(Dialogs.LastText(Kind::Error).toStdString()); }

  // Says whether the link came back, and counts the waits.
  std::function<bool()> WaitAnswering(bool linkBack) {
    return [this, linkBack] {
      ++Waits;
      return linkBack;
    };
  }

  TScriptedDialogs Dialogs;
  TFakeRequests Link;
  int Waits = 0;
};

}  // namespace

TEST_F(TransferForms, NoAndCancelSendNothing) {
  EXPECT_FALSE(UpdateApplication(nullptr, Link));
  Dialogs.AnswerQuestion(true);  // then the file dialog is cancelled
  EXPECT_FALSE(UpdateApplication(nullptr, Link));
  EXPECT_TRUE(UpdateFirmware(nullptr, Link, WaitAnswering(true)));
  Dialogs.AnswerQuestion(true);
  EXPECT_TRUE(UpdateFirmware(nullptr, Link, WaitAnswering(true)));

  EXPECT_TRUE(Link.Calls().empty());
  EXPECT_EQ(Waits, 0);
  EXPECT_EQ(Dialogs.Count(Kind::Error), 0);
  EXPECT_EQ(Dialogs.Shown.front().Text, "Stanno per essere cancellati TUTTI gli eventi\rSI VUOLE PROCEDERE?");
  EXPECT_EQ(Dialogs.LastText(Kind::OpenFiles), QString()) << "the file dialog's caption";
  EXPECT_EQ(Dialogs.Shown.back().Caption, "Nevo firmware|*.frw|Al files|*.*");
}

TEST_F(TransferForms, AWrongFileIsRefusedWithItsMessageBeforeAnythingIsSent) {
  const std::string image = ImageBytes(1000);
  const struct {
    const char* name;
    bool firmware;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"program too short", false, ProgramBytes(3, 4).substr(0, 196955), "Errore nella lettura del file"},
      {"program signature", false, std::string(196956, '\x1A'), "Errore nella lettura del file"},
      {"firmware signature", true, FirmwareBytes(image, {.Signature = 0x1A5A021A}), "Formato del file errato"},
      {"other device code", true, FirmwareBytes(image, {.DeviceCode = 21}), "Formato del file errato"},
      {"checksum", true, FirmwareBytes(image, {.ChecksumDelta = 1}), "Errore di checksum"},
      {"shorter than its header", true, FirmwareBytes(image).substr(0, 91), "Formato del file errato"},
      {"header length beyond the file", true, FirmwareBytes(image, {.HeaderLength = 1200}), "Formato del file errato"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Dialogs.Shown.clear();
    ChooseFile(c.firmware ? "bad.frw" : "bad.fpn", c.bytes);
    if (c.firmware)
      EXPECT_TRUE(UpdateFirmware(nullptr, Link, WaitAnswering(true))) << "the console stays";
    else
      EXPECT_FALSE(UpdateApplication(nullptr, Link));
    EXPECT_EQ(Dialogs.Count(Kind::Error), 1);
    EXPECT_EQ(FirstErrorLine(), c.message);
    EXPECT_TRUE(Link.Calls().empty()) << "not even the hold";
    EXPECT_EQ(Waits, 0) << "the link was never touched";
  }
}

TEST_F(TransferForms, TheServiceAccountMayLoadFirmwareOfAnotherDeviceCode) {
  StartupSettings().UserLevel = ServiceUserLevel;
  ChooseFile("other.frw", FirmwareBytes(ImageBytes(1000), {.DeviceCode = 21}));
  EXPECT_TRUE(UpdateFirmware(nullptr, Link, WaitAnswering(true)));
  EXPECT_EQ(Dialogs.Count(Kind::Error), 0) << Dialogs.LastText(Kind::Error).toStdString();
  EXPECT_EQ(Link.CountOf("SendBlock"), 16) << "1000 bytes in 64-byte blocks over the modem";
  EXPECT_EQ(Link.CountOf("FinishFirmwareTransfer"), 1);
}

TEST_F(TransferForms, ApplicationDownloadShowsNothingOnSuccessAndWhyOnFailure) {
  TDownloadFrm form;
  DownloadFrm = &form;
  ChooseFile("good.fpn", ProgramBytes(3, 4));
  int monitorStops = 0;
  EXPECT_TRUE(UpdateApplication(nullptr, Link, [&] { ++monitorStops; }));
  EXPECT_EQ(Dialogs.Count(Kind::Error), 0) << Dialogs.LastText(Kind::Error).toStdString();
  EXPECT_EQ(Link.CountOf("SendBlock"), 285);
  EXPECT_EQ(Link.CountOf("FinishApplicationTransfer"), 1);
  EXPECT_TRUE(Link.Released());
  EXPECT_EQ(monitorStops, 1);
  EXPECT_EQ(form.ProgressBar->value(), 986) << "the bar follows the transfer to its end";
  EXPECT_EQ(form.windowTitle(), "Download sw applicativo");

  Link.QueueResults("SendBlock", {true, true, false});
  ChooseFile("good.fpn", ProgramBytes(3, 4));
  EXPECT_FALSE(UpdateApplication(nullptr, Link));
  EXPECT_EQ(Dialogs.Count(Kind::Error), 1);
  EXPECT_EQ(FirstErrorLine(), "Si è verificato un errore di comunicazione.");
  EXPECT_TRUE(Dialogs.LastText(Kind::Error).contains("La scheda mantiene l'applicazione precedente."));
  EXPECT_EQ(Link.CountOf("FinishApplicationTransfer"), 1) << "no end request after the failed block";
  EXPECT_TRUE(Link.Released());
  DownloadFrm = nullptr;
}

TEST_F(TransferForms, FirmwareUploadWaitsForTheLinkWhateverTheOutcomeAndClosesTheConsoleWhenItStaysDown) {
  const struct {
    const char* name;
    bool blockFails, linkBack;
    bool consoleStays;
    std::vector<std::string> errors;
  } cases[] = {
      {"upload done, link back", false, true, true, {}},
      {"block refused, link back", true, true, true, {"Errore in programmazione"}},
      {"upload done, link down", false, false, false, {"Impossibile effettuare il collegamento"}},
  };
  TFirmwareUploadFrm form;
  FirmwareUploadFrm = &form;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TFakeRequests link;
    link.Status.Bytes[0] = BoardCode;
    if (c.blockFails) link.QueueResults("SendBlock", {true, false});
    Dialogs.Shown.clear();
    Waits = 0;
    ChooseFile("good.frw", FirmwareBytes(ImageBytes(1000)));
    EXPECT_EQ(UpdateFirmware(nullptr, link, WaitAnswering(c.linkBack)), c.consoleStays);
    std::vector<std::string> errors;
    for (const auto& shown : Dialogs.Shown)
      if (shown.What == Kind::Error) errors.push_back(FirstLine(shown.Text.toStdString()));
    EXPECT_EQ(errors, c.errors);
    EXPECT_EQ(link.CountOf("RestartLink"), 1);
    EXPECT_EQ(Waits, 1);
    EXPECT_TRUE(link.Released());
    EXPECT_EQ(link.CountOf("FinishFirmwareTransfer"), c.blockFails ? 0 : 1);
  }
  FirmwareUploadFrm = nullptr;
}
