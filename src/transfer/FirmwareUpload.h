#pragma once
// Sends a firmware image to the board on a transfer task: hold the poll loop,
// begin, the blocks, end, release; then the board restarts with its new
// firmware, and the task rebuilds the link until the board answers again or
// the wait is over (also after a failure: the board's state is then unknown).
// Progress runs 0..block count; the stage says when the restart wait began.

#include <cstdint>
#include <memory>
#include <string>

#include "link/Qr5Requests.h"
#include "link/TransferTask.h"
#include "transfer/FirmwareFile.h"

inline constexpr std::int32_t RestartDelayMs = 1500;          // lets the board begin its restart
inline constexpr std::int32_t FirmwareRestartWaitMs = 60000;  // the program's connection wait
inline constexpr std::int32_t RestartPollMs = 100;

enum TFirmwareStage : std::int32_t { FirmwareStarting = 0, FirmwareSending = 1, FirmwareRestarting = 2 };

// Error codes of a failed upload (TTransferTask::ErrorCode). The first four
// say the link is back; the last two that it is not.
enum TFirmwareError : std::int32_t {
  FirmwareBeginFailed = 1,
  FirmwareBlockFailed = 2,
  FirmwareEndFailed = 3,
  FirmwareAborted = 4,
  FirmwareNoAnswer = 5,      // the board did not answer again within the wait
  FirmwareWaitCancelled = 6  // the user stopped waiting for it
};

struct TFirmwareRestart {
  std::int32_t DelayMs = RestartDelayMs;
  std::int32_t WaitMs = FirmwareRestartWaitMs;
};

// What the task is doing in `stage`, translated; "" while it sends.
std::string FirmwareStageText(std::int32_t stage);

// True when a finished upload task left the link polling the board.
bool FirmwareLinkBack(const TTransferTask& task);

// The body of the upload task. Done only when the board answers again; a
// Done with a status text says the board reports the same firmware as before.
void UploadFirmware(TTransferTask& task, const TFirmwareImage& firmware, const TFirmwareRestart& restart = {});

// Checks and reads the firmware file against the connected board (its device
// code, the user's level, the transport) and starts the upload. Null with
// `error` when the file is refused: then nothing was sent.
std::unique_ptr<TTransferTask> StartFirmwareUpload(TQr5Requests& link, const std::string& fileName,
                                                   std::int32_t userLevel, std::string& error,
                                                   const TFirmwareRestart& restart = {});
