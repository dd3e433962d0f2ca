#pragma once
// Sends a firmware image to the board on a transfer task: hold the poll loop,
// begin, the blocks, end, release; then the link is rebuilt from scratch, as
// the board restarts with its new firmware (also after a failure: the board's
// state is then unknown). Progress runs 0..block count.

#include <cstdint>
#include <memory>
#include <string>

#include "link/Qr5Requests.h"
#include "link/TransferTask.h"
#include "transfer/FirmwareFile.h"

inline constexpr std::int32_t RestartDelayMs = 1500;  // lets the board begin its restart

// Error codes of a failed upload (TTransferTask::ErrorCode).
enum TFirmwareError : std::int32_t {
  FirmwareBeginFailed = 1,
  FirmwareBlockFailed = 2,
  FirmwareEndFailed = 3,
  FirmwareAborted = 4
};

// The body of the upload task.
void UploadFirmware(TTransferTask& task, const TFirmwareImage& firmware, std::int32_t restartDelayMs = RestartDelayMs);

// Checks and reads the firmware file against the connected board (its device
// code, the user's level, the transport) and starts the upload. Null with
// `error` when the file is refused: then nothing was sent.
std::unique_ptr<TTransferTask> StartFirmwareUpload(TQr5Requests& link, const std::string& fileName,
                                                   std::int32_t userLevel, std::string& error);
