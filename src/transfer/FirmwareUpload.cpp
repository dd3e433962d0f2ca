#include "transfer/FirmwareUpload.h"

#include <utility>

#include "common/Translate.h"

namespace {

std::string ProgrammingError(const std::string& detail) {
  return std::string(_("Errore in programmazione")) + "\n" + detail;
}

// Sends begin, blocks and end; 0 when all were accepted, else the failure's code
// with `detail` saying which request failed.
std::int32_t SendFirmware(TTransferTask& task, const TFirmwareImage& firmware, std::string& detail) {
  TQr5Requests& link = *task.Link();
  if (task.TerminationRequested()) {
    detail = _("Trasferimento interrotto");
    return FirmwareAborted;
  }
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
      detail = std::string(_("blocco")) + " " + std::to_string(i + 1) + "/" + std::to_string(firmware.BlockCount) +
               " " + _("non accettato");
      return FirmwareBlockFailed;
    }
    if (i % 2 == 1) task.SetDone(static_cast<std::int32_t>(i));
  }
  if (!link.FinishFirmwareTransfer()) {
    detail = _("la scheda non ha confermato la fine del trasferimento");
    return FirmwareEndFailed;
  }
  return 0;
}

}  // namespace

void UploadFirmware(TTransferTask& task, const TFirmwareImage& firmware, std::int32_t restartDelayMs) {
  if (task.Link() == nullptr) return;
  task.SetTotal(static_cast<std::int32_t>(firmware.BlockCount));
  task.SetDone(0);
  task.HoldLink();
  std::string detail;
  const std::int32_t failure = SendFirmware(task, firmware, detail);
  task.ReleaseLink();
  task.SetDone(static_cast<std::int32_t>(firmware.BlockCount));

  task.Pause(restartDelayMs);
  task.Link()->RestartLink();
  if (failure == 0) task.Finish(OutcomeDone, 0, std::string());
  else task.Finish(OutcomeFailed, failure, ProgrammingError(detail));
}

std::unique_ptr<TTransferTask> StartFirmwareUpload(TQr5Requests& link, const std::string& fileName,
                                                   std::int32_t userLevel, std::string& error) {
  TFirmwareImage firmware;
  if (!LoadFirmwareFile(fileName, link.GetStatus().DeviceCode(), userLevel, link.TransportCode(), firmware, error))
    return nullptr;
  return std::make_unique<TTransferTask>(
      &link, [firmware = std::move(firmware)](TTransferTask& task) { UploadFirmware(task, firmware); });
}
