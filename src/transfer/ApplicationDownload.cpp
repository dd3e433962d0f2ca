/*
 * Sends an application image to the board in fixed-size, zero-padded blocks on a transfer task and
 * then checks the result by reading the board's version block back. StartApplicationDownload loads
 * the program file, builds an image stamped with the current time and creates a task whose body
 * runs DownloadApplication on it. The download parks the link, opens the transfer, sends each
 * block, closes the transfer and compares the version block with the start of the image. Each
 * failure releases the link and finishes the task with its own code and a message saying how far
 * the board was changed.
 */
#include "transfer/ApplicationDownload.h"

#include <algorithm>
#include <array>

#include "common/Translate.h"
#include "common/Ut.h"
#include "transfer/ProgramFile.h"
#include "transfer/TransferTexts.h"

namespace {

std::string CommunicationError() { return _("Si è verificato un errore di comunicazione."); }

// Reads into a zeroed buffer and copies only on success, so `block` is left unchanged when the
// read fails.
bool ReadVersionBlock(TQr5Requests& link, TVersionBlock& block) {
  std::uint8_t bytes[TVersionBlock::Size] = {};
  if (!link.ReadVersions(bytes)) return false;
  std::copy(std::begin(bytes), std::end(bytes), block.Bytes.begin());
  return true;
}

// What the board reports now, as a line of its own; nothing when it cannot be asked.
std::string WhatTheBoardHolds(TQr5Requests& link) {
  TVersionBlock block;
  if (!ReadVersionBlock(link, block)) return std::string();
  return "\n" + FillIn(_("La scheda riporta ora: %1."), {VersionBlockText(block)});
}

// Nobody knows what a board makes of a transfer cut short: say where it stopped.
std::string StoppedAt(std::size_t block, std::size_t blockCount) {
  return FillIn(_("Il trasferimento si è fermato al blocco %1 di %2: l'applicazione della scheda potrebbe essere "
                  "incompleta. Ripetere l'aggiornamento."),
                {std::to_string(block), std::to_string(blockCount)});
}

// The link is released before Finish, so it is free again by the time the outcome is reported.
void Fail(TTransferTask& task, TApplicationError code, const std::string& text) {
  task.ReleaseLink();
  task.Finish(OutcomeFailed, code, text);
}

}  // namespace

// Ceiling division: an image one byte longer than two blocks needs three; an empty image needs
// none.
std::size_t ApplicationBlockCount(std::size_t imageSize) {
  return (imageSize + ApplicationBlockSize - 1) / ApplicationBlockSize;
}

void DownloadApplication(TTransferTask& task, const std::vector<std::uint8_t>& image) {
  // Without a link the task returns without calling Finish.
  if (task.Link() == nullptr) return;
  TQr5Requests& link = *task.Link();
  const std::size_t blockCount = ApplicationBlockCount(image.size());
  task.SetTotal(ApplicationProgressMax);
  task.SetDone(0);

  // The transfer goes on even when the link never reports parked.
  task.HoldLink(TTransferTask::ShortHoldRetryMs);
  // A failed pause ends the task before anything was sent, which the message states.
  if (!task.Pause(HoldSettleMs)) {
    Fail(task, ApplicationAborted, std::string(_("Trasferimento interrotto")) + "\n" +
                                       _("Nessun blocco è stato inviato: la scheda non è stata toccata."));
    return;
  }
  if (!link.BeginTransfer(static_cast<std::uint16_t>(blockCount), ApplicationBlockSize)) {
    Fail(task, ApplicationBeginFailed,
         CommunicationError() + "\n" + _("La scheda non ha accettato l'inizio del trasferimento: nessun blocco è stato inviato."));
    return;
  }
  // The result is not checked here; an abort during this pause is caught at the top of the loop.
  task.Pause(BeginSettleMs);

  std::array<std::uint8_t, ApplicationBlockSize> block{};
  for (std::size_t j = 0; j < blockCount; ++j) {
    if (task.TerminationRequested()) {
      Fail(task, ApplicationAborted, std::string(_("Trasferimento interrotto")) + "\n" + StoppedAt(j + 1, blockCount));
      return;
    }
    const std::size_t start = j * ApplicationBlockSize;
    const std::size_t length = std::min<std::size_t>(ApplicationBlockSize, image.size() - start);
    // Clearing first makes the short last block end in zeros rather than bytes of the block
    // before.
    block.fill(0);
    std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(start), length, block.begin());
    // Blocks are numbered from 0 on the link but from 1 in the messages.
    if (!link.SendBlock(static_cast<std::uint16_t>(j), block.size(), block.data())) {
      Fail(task, ApplicationBlockFailed,
           CommunicationError() + "\n" + StoppedAt(j + 1, blockCount) + WhatTheBoardHolds(link));
      return;
    }
    // 99 / blockCount × j on a bar of 0..1000, in whole numbers: no rounding error.
    if (j % 4 == 0) task.SetDone(static_cast<std::int32_t>(990 * j / blockCount));
  }
  // The answer is kept but checked only after the read-back, so a matching version block wins even
  // when the end was not confirmed.
  const bool endConfirmed = link.FinishApplicationTransfer();

  // The end request's answer says little: another transfer may have been
  // opened on the board meanwhile. Its version block says what it now runs.
  TVersionBlock onBoard;
  const bool readBack = ReadVersionBlock(link, onBoard);
  // The image has to be at least as long as a version block, and its first bytes must equal the
  // block read back.
  const bool ours = readBack && image.size() >= TVersionBlock::Size &&
                    std::equal(onBoard.Bytes.begin(), onBoard.Bytes.end(), image.begin());
  if (ours) {
    task.ReleaseLink();
    task.Finish(OutcomeDone, 0, std::string());
    return;
  }
  const std::string holds = readBack ? "\n" + FillIn(_("La scheda riporta ora: %1."), {VersionBlockText(onBoard)}) : "";
  // The failures are told apart in this order: end not confirmed, version block unreadable,
  // version block different.
  if (!endConfirmed) {
    Fail(task, ApplicationEndFailed,
         CommunicationError() + "\n" +
             _("La scheda non ha confermato la fine del trasferimento: l'applicazione della scheda potrebbe essere "
               "incompleta. Ripetere l'aggiornamento.") +
             holds);
    return;
  }
  if (!readBack) {
    Fail(task, ApplicationNotVerified,
         CommunicationError() + "\n" +
             _("La scheda ha confermato la fine del trasferimento, ma non si è potuto leggere quale applicazione "
               "riporta: l'aggiornamento non è verificato."));
    return;
  }
  Fail(task, ApplicationNotVerified,
       std::string(_("La scheda non riporta l'applicazione inviata.")) + holds + "\n" + _("Ripetere l'aggiornamento."));
}

// Returns null with `error` set when the file cannot be loaded; the task keeps a pointer to
// `link`, which must outlive it.
std::unique_ptr<TTransferTask> StartApplicationDownload(TQr5Requests& link, const std::string& fileName,
                                                        std::string& error) {
  TProgramFile program;
  if (!program.Load(fileName, error)) return nullptr;
  // The current time in seconds, cast to 32 bits, is stamped into the image.
  const auto downloadTime = static_cast<std::uint32_t>(DateTimeToSeconds(NowDateTime()));
  std::vector<std::uint8_t> image = program.BuildImage(downloadTime);
  // The image is moved into the task's body, so the task owns its own copy.
  return std::make_unique<TTransferTask>(
      &link, [image = std::move(image)](TTransferTask& task) { DownloadApplication(task, image); });
}
