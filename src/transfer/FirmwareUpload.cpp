/*
 * Runs a firmware upload as the body of a transfer task, then waits for the board to restart.
 * UploadFirmware holds the link while SendFirmware sends begin, blocks and end, then releases it.
 * AwaitBoard rebuilds the link and polls until the board answers; only then are the firmware
 * versions read before and after compared. StartFirmwareUpload loads and checks the file first, so
 * a task is created only for an accepted image.
 */
#include "transfer/FirmwareUpload.h"

#include <chrono>
#include <utility>

#include "common/Translate.h"
#include "common/Ut.h"
#include "transfer/TransferTexts.h"

namespace {

// Beyond the controller's own deadline, a request already under way may
// still take the library's time-outs; a link that never reports back (its
// thread gone) must not keep the task for ever.
constexpr std::int32_t WaitMarginMs = 30000;

std::string ProgrammingError(const std::string& detail) {
  return std::string(_("Errore in programmazione")) + "\n" + detail;
}

// Rounds milliseconds up to whole seconds: 1500 gives 2, 1000 gives 1.
std::string Seconds(std::int32_t ms) { return std::to_string((ms + 999) / 1000); }

// Sends begin, blocks and end; 0 when all were accepted, else the failure's code
// with `detail` saying which request failed.
std::int32_t SendFirmware(TTransferTask& task, const TFirmwareImage& firmware, std::string& detail) {
  TQr5Requests& link = *task.Link();
  if (task.TerminationRequested()) {
    detail = _("Trasferimento interrotto");
    return FirmwareAborted;
  }
  // Count and size are narrowed to the request's widths. CheckFirmwareHeader keeps a loaded
  // BlockCount within MaxFirmwareBlocks, and block sizes are 64 or 128.
  if (!link.BeginTransfer(static_cast<std::uint16_t>(firmware.BlockCount),
                          static_cast<std::uint8_t>(firmware.BlockSize))) {
    detail = _("la scheda non ha accettato l'inizio del trasferimento");
    return FirmwareBeginFailed;
  }
  for (std::size_t i = 0; i < firmware.BlockCount; ++i) {
    if (task.TerminationRequested()) {
      detail = _("Trasferimento interrotto");
      return FirmwareAborted;
    }
    if (!link.SendBlock(static_cast<std::uint16_t>(i), firmware.BlockSize, firmware.Block(i))) {
      detail = FillIn(_("il trasferimento si è fermato al blocco %1 di %2"),
                      {std::to_string(i + 1), std::to_string(firmware.BlockCount)});
      return FirmwareBlockFailed;
    }
    // Done is updated after odd indices only, so every second block: after index 1 it is 1, after
    // index 3 it is 3; UploadFirmware sets the final count.
    if (i % 2 == 1) task.SetDone(static_cast<std::int32_t>(i));
  }
  if (!link.FinishFirmwareTransfer()) {
    detail = _("la scheda non ha confermato la fine del trasferimento");
    return FirmwareEndFailed;
  }
  return 0;
}

enum class TWait { Back, NoAnswer, Cancelled };

// Rebuilds the link, keeping at it while the board restarts, until it polls.
TWait AwaitBoard(TTransferTask& task, const TFirmwareRestart& restart) {
  TQr5Requests& link = *task.Link();
  // Waits DelayMs before restarting the link; a false from Pause is treated as cancellation.
  if (!task.Pause(restart.DelayMs)) return TWait::Cancelled;
  link.RestartLinkWithin(restart.WaitMs);
  // The deadline is WaitMs plus the 30 s margin: with WaitMs 60000 the loop gives up after 90 s.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(restart.WaitMs + WaitMarginMs);
  while (std::chrono::steady_clock::now() < end) {
    // Polling means the board is back; a link reported failed ends the wait at once as no answer.
    if (link.IsPolling()) return TWait::Back;
    if (link.IsLinkFailed()) return TWait::NoAnswer;
    if (!task.Pause(RestartPollMs)) return TWait::Cancelled;
  }
  return TWait::NoAnswer;
}

}  // namespace

std::string FirmwareStageText(std::int32_t stage) {
  return stage == FirmwareRestarting ? _("la scheda si sta riavviando: attesa della risposta") : "";
}

bool FirmwareLinkBack(const TTransferTask& task) {
  if (task.Outcome() == OutcomeDone) return true;
  const std::int32_t code = task.ErrorCode();
  // False when the wait ended with no answer or was cancelled; any other failure was reported
  // after the board had answered again.
  return task.Outcome() == OutcomeFailed && code != FirmwareNoAnswer && code != FirmwareWaitCancelled;
}

void UploadFirmware(TTransferTask& task, const TFirmwareImage& firmware, const TFirmwareRestart& restart) {
  if (task.Link() == nullptr) return;
  TQr5Requests& link = *task.Link();
  // Read before sending, so it can be compared with the version reported after the restart.
  const std::uint32_t before = link.GetFirmwareVersion();
  task.SetTotal(static_cast<std::int32_t>(firmware.BlockCount));
  task.SetDone(0);
  task.SetStage(FirmwareSending);  // after the count: the window names the blocks from now on
  task.HoldLink(TTransferTask::ShortHoldRetryMs);
  std::string detail;
  const std::int32_t failure = SendFirmware(task, firmware, detail);
  // Released before waiting so that AwaitBoard can rebuild the link while the board restarts.
  task.ReleaseLink();
  task.SetDone(static_cast<std::int32_t>(firmware.BlockCount));

  // Whatever the outcome, the board's state is known only once it answers again.
  task.SetStage(FirmwareRestarting);
  const TWait wait = AwaitBoard(task, restart);
  if (wait != TWait::Back) {
    const std::string sent = failure == 0 ? std::string(_("Il firmware è stato inviato.")) : ProgrammingError(detail);
    std::string text;
    if (wait == TWait::Cancelled) {
      text = sent + "\n" + _("L'attesa della risposta della scheda è stata annullata.");
    } else {
      text = sent + "\n" + FillIn(_("La scheda non ha risposto entro %1 s."), {Seconds(restart.WaitMs)});
      const std::string reason = link.FailureReason();
      if (!reason.empty()) text += " (" + reason + ")";
    }
    task.Finish(OutcomeFailed, wait == TWait::Cancelled ? FirmwareWaitCancelled : FirmwareNoAnswer, text);
    return;
  }
  // Read only after the board polls again.
  const std::uint32_t after = link.GetFirmwareVersion();
  if (failure != 0) {
    std::string text = ProgrammingError(detail);
    if (after != before) text += "\n" + FillIn(_("La scheda riporta ora il firmware %1."), {VersionToText(after)});
    task.Finish(OutcomeFailed, failure, text);
    return;
  }
  // Equal versions still count as done, with a warning that the file may not be the one intended.
  if (after == before) {
    task.Finish(OutcomeDone, 0,
                FillIn(_("La scheda riporta lo stesso firmware di prima (%1): verificare che il file sia quello "
                         "voluto."),
                       {VersionToText(after)}));
    return;
  }
  task.Finish(OutcomeDone, 0, std::string());
}

std::unique_ptr<TTransferTask> StartFirmwareUpload(TQr5Requests& link, const std::string& fileName,
                                                   std::int32_t userLevel, std::string& error,
                                                   const TFirmwareRestart& restart) {
  TFirmwareImage firmware;
  if (!LoadFirmwareFile(fileName, link.GetStatus().DeviceCode(), userLevel, link.TransportCode(), firmware, error))
    return nullptr;
  // The image moves into the task's function, so the file is not read again when the task runs.
  return std::make_unique<TTransferTask>(&link, [firmware = std::move(firmware), restart](TTransferTask& task) {
    UploadFirmware(task, firmware, restart);
  });
}
