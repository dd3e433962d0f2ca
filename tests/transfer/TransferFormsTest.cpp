// The two update commands as a user drives them, against a fake connection:
// confirmation, file choice, the progress window and the boxes that follow.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "TempFiles.h"
#include "TransferFixtures.h"
#include "connection/StartupSettings.h"
#include "support/FakeRequests.h"
#include "transfer/DownloadWin.h"
#include "transfer/FirmwareUploadWin.h"
#include "widgets/ScriptedDialogs.h"

namespace {

using Kind = TScriptedDialogs::Kind;

// Every box and file dialog goes through the scripted dialogs, which answer from a queue and
// record what was shown. Status byte 0 carries BoardCode, so fixture firmware matches the board.
// User level 1 is not the service account.
class TransferForms : public ::testing::Test {
protected:
  void SetUp() override {
    SetDialogs(&Dialogs);
    Link.Status.Bytes[0] = BoardCode;
    StartupSettings().UserLevel = 1;
  }
  // Uninstalls the dialogs before the member object is destroyed, so no later test reaches it.
  void TearDown() override { SetDialogs(nullptr); }

  // Yes to the confirmation, then `bytes` as the chosen file.
  void ChooseFile(const std::string& name, const std::string& bytes) {
    Dialogs.AnswerQuestion(true);
    Dialogs.AnswerOpen(true, {QString::fromStdString(WriteTempFile(name, bytes))});
  }
  std::string FirstErrorLine() const { return FirstLine(Dialogs.LastText(Kind::Error).toStdString()); }

  // No wait before the restart, then 9000 ms for the board, which gives the "9 s" in the window's
  // text.
  static constexpr TFirmwareRestart NoDelay{.DelayMs = 0, .WaitMs = 9000};

  TScriptedDialogs Dialogs;
  TFakeRequests Link;
};

}  // namespace

TEST_F(TransferForms, NoAndCancelSendNothing) {
  // Nothing is scripted, so the confirmation is answered no; on the second call the question is
  // answered yes and the unscripted file dialog is cancelled.
  EXPECT_FALSE(UpdateApplication(nullptr, Link));
  Dialogs.AnswerQuestion(true);  // then the file dialog is cancelled
  EXPECT_FALSE(UpdateApplication(nullptr, Link));
  EXPECT_EQ(UpdateFirmware(nullptr, Link), TFirmwareUploadFrm::NothingSent);
  Dialogs.AnswerQuestion(true);
  EXPECT_EQ(UpdateFirmware(nullptr, Link), TFirmwareUploadFrm::NothingSent);

  EXPECT_TRUE(Link.Calls().empty());
  EXPECT_EQ(Dialogs.Count(Kind::Error), 0);
  EXPECT_EQ(Dialogs.Shown.front().Text, "Stanno per essere cancellati TUTTI gli eventi\rSI VUOLE PROCEDERE?");
  // The file dialog's text is empty and its caption holds the filter string.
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
  // Dialogs.Shown is cleared each time, so the error count covers only the current case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Dialogs.Shown.clear();
    ChooseFile(c.firmware ? "bad.frw" : "bad.fpn", c.bytes);
    // The callback stops the console; it must run exactly once, after the file is chosen and
    // before the file is checked.
    int stops = 0;
    if (c.firmware)
      EXPECT_EQ(UpdateFirmware(nullptr, Link, [&] { ++stops; }), TFirmwareUploadFrm::NothingSent) << "the console stays";
    else
      EXPECT_FALSE(UpdateApplication(nullptr, Link, [&] { ++stops; }));
    EXPECT_EQ(Dialogs.Count(Kind::Error), 1);
    EXPECT_EQ(FirstErrorLine(), c.message);
    EXPECT_TRUE(Link.Calls().empty()) << "not even the hold, nor a restart of the link";
    EXPECT_EQ(stops, 1) << "once the file was chosen, and no wait for a link afterwards";
  }
}

TEST_F(TransferForms, TheServiceAccountMayLoadFirmwareOfAnotherDeviceCode) {
  StartupSettings().UserLevel = ServiceUserLevel;
  ChooseFile("other.frw", FirmwareBytes(ImageBytes(1000), {.DeviceCode = 21}));
  // Changing the firmware version on restart is what makes the board answer again.
  Link.OnRestart = [](TFakeRequests& link, std::int32_t) { link.FirmwareVersion = 0x05060708; };
  EXPECT_EQ(UpdateFirmware(nullptr, Link, {}, NoDelay), TFirmwareUploadFrm::LinkBack);
  EXPECT_EQ(Dialogs.Count(Kind::Error), 0) << Dialogs.LastText(Kind::Error).toStdString();
  // 16 blocks for 1000 bytes means 64-byte blocks, the size transport 2 gives in the firmware file
  // tests.
  EXPECT_EQ(Link.CountOf("SendBlock"), 16) << "1000 bytes in 64-byte blocks over the modem";
  EXPECT_EQ(Link.CountOf("FinishFirmwareTransfer"), 1);
}

TEST_F(TransferForms, ApplicationDownloadShowsNothingOnSuccessAndWhyOnFailure) {
  TDownloadFrm form;
  // UpdateApplication reports progress through this global form; it is cleared at the end so no
  // dangling pointer is left.
  DownloadFrm = &form;
  // The board reports the header of the image it received as its version block.
  Link.OnSendBlock = [this](std::uint16_t index, std::size_t, const std::uint8_t* data) {
    // Copying block 0 into Versions makes the version block the board reports equal to the header
    // it received.
    if (index == 0) std::memcpy(Link.Versions, data, sizeof Link.Versions);
  };
  ChooseFile("good.fpn", ProgramBytes(3, 4));
  int monitorStops = 0;
  EXPECT_TRUE(UpdateApplication(nullptr, Link, [&] { ++monitorStops; }));
  EXPECT_EQ(Dialogs.Count(Kind::Error), 0) << Dialogs.LastText(Kind::Error).toStdString();
  EXPECT_EQ(Link.CountOf("SendBlock"), 285);
  EXPECT_EQ(Link.CountOf("FinishApplicationTransfer"), 1);
  EXPECT_TRUE(Link.Released());
  EXPECT_EQ(monitorStops, 1);
  EXPECT_EQ(form.ProgressBar->value(), 986) << "the bar follows the transfer to its end";
  EXPECT_EQ(form.ProgressBar->text(), "98%");
  EXPECT_EQ(form.windowTitle(), "Download sw applicativo");

  // The first two blocks succeed and the third fails, hence "blocco 3 di 285".
  Link.QueueResults("SendBlock", {true, true, false});
  ChooseFile("good.fpn", ProgramBytes(3, 4));
  EXPECT_FALSE(UpdateApplication(nullptr, Link));
  EXPECT_EQ(Dialogs.Count(Kind::Error), 1);
  EXPECT_EQ(FirstErrorLine(), "Si è verificato un errore di comunicazione.");
  EXPECT_TRUE(Dialogs.LastText(Kind::Error).contains("si è fermato al blocco 3 di 285"))
      << Dialogs.LastText(Kind::Error).toStdString();
  // Link is shared by both runs, so the count of 1 is the first run's: the failed run sent no end
  // request.
  EXPECT_EQ(Link.CountOf("FinishApplicationTransfer"), 1) << "no end request after the failed block";
  EXPECT_TRUE(Link.Released());
  DownloadFrm = nullptr;
}

// The window says what it is doing: the blocks with a percentage, then the
// board's restart with Annulla; the console learns whether the link is back.
TEST_F(TransferForms, FirmwareWindowFollowsTheTransferAndTheRestartAndTellsWhetherTheLinkIsBack) {
  enum TBoard { Answers, NeverAnswers, UserCancels };
  const struct {
    const char* name;
    bool blockFails;
    TBoard board;
    TFirmwareUploadFrm::TResult result;
    std::vector<std::string> errors;
    std::string detail;
  } cases[] = {
      {"upload done, link back", false, Answers, TFirmwareUploadFrm::LinkBack, {}, ""},
      {"block refused, link back", true, Answers, TFirmwareUploadFrm::LinkBack, {"Errore in programmazione"}, ""},
      {"upload done, board never back", false, NeverAnswers, TFirmwareUploadFrm::LinkLost,
       {"Impossibile effettuare il collegamento"},
       "Il firmware è stato inviato.\nLa scheda non ha risposto entro 9 s. (no reply from the board)"},
      {"upload done, wait cancelled", false, UserCancels, TFirmwareUploadFrm::LinkLost,
       {"Impossibile effettuare il collegamento"},
       "Il firmware è stato inviato.\nL'attesa della risposta della scheda è stata annullata."},
  };
  TFirmwareUploadFrm form;
  FirmwareUploadFrm = &form;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TFakeRequests link;
    // Transport 1 is set so the case texts and counts hold: 8 blocks and " di 8".
    link.Transport = 1;  // 128-byte blocks: 1000 bytes in 8
    link.Status.Bytes[0] = BoardCode;
    link.FirmwareVersion = 0x01020304;
    // The second block fails: no end request follows, but the board still restarts.
    if (c.blockFails) link.QueueResults("SendBlock", {true, false});
    std::vector<QString> sendingTexts;
    // The first block waits until the window has shown the sending.
    std::atomic<bool> sendingSeen{false};
    link.OnSendBlock = [&](std::uint16_t index, std::size_t, const std::uint8_t*) {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (index == 0 && !sendingSeen && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    // On restart the board stops answering and reports a new version; the failure text is what the
    // never-back case expects in the detail.
    link.OnRestart = [&](TFakeRequests& l, std::int32_t) {
      l.Polling = false;
      l.FirmwareVersion = 0x01020305;
      l.Failure = "no reply from the board";
    };
    // Watches the window: once it shows the restart, the board answers or the user gives up.
    QString restartText, barText;
    bool cancelShown = false, restartFits = false;
    // UpdateFirmware runs the event loop while it waits, so this timer samples the window every 20
    // ms during the transfer.
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (!form.isVisible()) return;
      if (!form.Label1->text().startsWith(QStringLiteral("La scheda si sta riavviando"))) {
        const QString text = form.Label1->text();
        // Only changed, non-empty texts are kept, so each block's text is checked once.
        if (!text.isEmpty() && (sendingTexts.empty() || sendingTexts.back() != text)) sendingTexts.push_back(text);
        if (!text.isEmpty()) sendingSeen = true;
        return;
      }
      // The restart screen is sampled and acted on only once, on its first appearance.
      if (!restartText.isEmpty()) return;
      restartText = form.Label1->text();
      restartFits = form.Label1->width() >= form.Label1->sizeHint().width();
      barText = form.ProgressBar->text();
      cancelShown = form.CancelBtn->isVisible();
      if (c.board == Answers) link.Polling = true;
      // Polling stays off, so the board never answers, and the link reports that its own time ran
      // out.
      if (c.board == NeverAnswers) link.LinkFailed = true;  // the link's own deadline passed
      if (c.board == UserCancels) form.CancelBtn->click();
    });
    watch.start();
    Dialogs.Shown.clear();
    int stops = 0;
    ChooseFile("good.frw", FirmwareBytes(ImageBytes(1000)));
    EXPECT_EQ(UpdateFirmware(nullptr, link, [&] { ++stops; }, NoDelay), c.result);
    watch.stop();

    std::vector<std::string> errors;
    for (const auto& shown : Dialogs.Shown)
      if (shown.What == Kind::Error) errors.push_back(FirstLine(shown.Text.toStdString()));
    EXPECT_EQ(errors, c.errors);
    if (!c.detail.empty()) {
      EXPECT_EQ(Dialogs.LastDetail(Kind::Error).toStdString(), c.detail);
    }
    // The console is stopped once before the transfer and resumed once more only when the link
    // comes back.
    EXPECT_EQ(stops, c.result == TFirmwareUploadFrm::LinkBack ? 2 : 1) << "again once the link is back";
    // Even after a refused block the board is restarted once, and the link is released in every
    // case.
    EXPECT_EQ(link.CountOf("RestartLinkWithin"), 1);
    EXPECT_TRUE(link.Released());
    EXPECT_EQ(link.CountOf("FinishFirmwareTransfer"), c.blockFails ? 0 : 1);
    EXPECT_TRUE(restartText.startsWith(QStringLiteral("La scheda si sta riavviando: attesa della risposta (")))
        << restartText.toStdString();
    EXPECT_TRUE(restartText.endsWith(QStringLiteral(" s di 9 s)"))) << restartText.toStdString();
    EXPECT_TRUE(cancelShown) << "Annulla while the board restarts";
    EXPECT_TRUE(restartFits) << "the longer text is not cut off";
    EXPECT_EQ(barText, QStringLiteral("100%"));
    ASSERT_FALSE(sendingTexts.empty());
    for (const QString& text : sendingTexts)
      EXPECT_TRUE(text.startsWith(QStringLiteral("Invio del firmware: blocco ")) && text.endsWith(QStringLiteral(" di 8")))
          << text.toStdString();
    // Annulla is hidden again once the window is done.
    EXPECT_FALSE(form.CancelBtn->isVisible());
  }
  FirmwareUploadFrm = nullptr;
}
