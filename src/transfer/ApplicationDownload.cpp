#include "transfer/ApplicationDownload.h"

#include <algorithm>
#include <array>

#include "common/Translate.h"
#include "common/Ut.h"
#include "transfer/ProgramFile.h"

namespace {

// A begin or block that failed leaves the board's application as it was:
// the board drops an unfinished transfer and keeps running its old image.
std::string KeptPreviousApplication(const std::string& detail) {
  return std::string(_("Si è verificato un errore di comunicazione.")) + "\n" + detail + "\n" +
         _("La scheda mantiene l'applicazione precedente.");
}

void Fail(TTransferTask& task, TApplicationError code, const std::string& text) {
  task.ReleaseLink();
  task.Finish(OutcomeFailed, code, text);
}

}  // namespace

std::size_t ApplicationBlockCount(std::size_t imageSize) {
  return (imageSize + ApplicationBlockSize - 1) / ApplicationBlockSize;
}

void DownloadApplication(TTransferTask& task, const std::vector<std::uint8_t>& image) {
  if (task.Link() == nullptr) return;
  TQr5Requests& link = *task.Link();
  const std::size_t blockCount = ApplicationBlockCount(image.size());
  task.SetTotal(ApplicationProgressMax);
  task.SetDone(0);

  // The transfer goes on even when the link never reports parked.
  task.HoldLink();
  if (!task.Pause(HoldSettleMs)) {
    Fail(task, ApplicationAborted, KeptPreviousApplication(_("Trasferimento interrotto")));
    return;
  }
  if (!link.BeginTransfer(static_cast<std::uint16_t>(blockCount), ApplicationBlockSize)) {
    Fail(task, ApplicationBeginFailed, KeptPreviousApplication(_("Errore in send Info")));
    return;
  }
  task.Pause(BeginSettleMs);

  std::array<std::uint8_t, ApplicationBlockSize> block{};
  for (std::size_t j = 0; j < blockCount; ++j) {
    if (task.TerminationRequested()) {
      Fail(task, ApplicationAborted, KeptPreviousApplication(_("Trasferimento interrotto")));
      return;
    }
    const std::size_t start = j * ApplicationBlockSize;
    const std::size_t length = std::min<std::size_t>(ApplicationBlockSize, image.size() - start);
    block.fill(0);
    std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(start), length, block.begin());
    if (!link.SendBlock(static_cast<std::uint16_t>(j), block.size(), block.data())) {
      Fail(task, ApplicationBlockFailed,
           KeptPreviousApplication(std::string(_("Errore in send Data")) + " (" + _("blocco") + " " +
                                   std::to_string(j + 1) + "/" + std::to_string(blockCount) + ")"));
      return;
    }
    // 99 / blockCount × j on a bar of 0..1000, in whole numbers: no rounding error.
    if (j % 4 == 0) task.SetDone(static_cast<std::int32_t>(990 * j / blockCount));
  }
  if (!link.FinishApplicationTransfer()) {
    Fail(task, ApplicationEndFailed,
         std::string(_("Si è verificato un errore di comunicazione.")) + "\n" +
             _("La scheda non ha confermato la fine del trasferimento."));
    return;
  }
  task.ReleaseLink();
  task.Finish(OutcomeDone, 0, std::string());
}

std::unique_ptr<TTransferTask> StartApplicationDownload(TQr5Requests& link, const std::string& fileName,
                                                        std::string& error) {
  TProgramFile program;
  if (!program.Load(fileName, error)) return nullptr;
  const auto downloadTime = static_cast<std::uint32_t>(DateTimeToSeconds(NowDateTime()));
  std::vector<std::uint8_t> image = program.BuildImage(downloadTime);
  return std::make_unique<TTransferTask>(
      &link, [image = std::move(image)](TTransferTask& task) { DownloadApplication(task, image); });
}
