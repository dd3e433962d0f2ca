#pragma once
// Sends a download image to the board in blocks of 190 bytes on a transfer
// task: hold the poll loop, begin, the blocks, end, then the board's version
// block read back and compared with the image's own, release. Progress runs
// 0..1000 (the bar's range) and ends near 990.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "link/Qr5Requests.h"
#include "link/TransferTask.h"

inline constexpr std::uint8_t ApplicationBlockSize = 190;
inline constexpr std::int32_t ApplicationProgressMax = 1000;
inline constexpr std::int32_t HoldSettleMs = 40;   // after the link is parked
inline constexpr std::int32_t BeginSettleMs = 100;  // after the begin request

// Error codes of a failed download (TTransferTask::ErrorCode).
enum TApplicationError : std::int32_t {
  ApplicationBeginFailed = 1,  // "Errore in send Info"
  ApplicationBlockFailed = 2,  // "Errore in send Data"
  ApplicationEndFailed = 3,
  ApplicationAborted = 4,
  ApplicationNotVerified = 5  // the board does not report the image sent, or could not be asked
};

std::size_t ApplicationBlockCount(std::size_t imageSize);  // 285 for 54 036 bytes

// The body of the download task. Done only when the board reports the
// image's version block as its own.
void DownloadApplication(TTransferTask& task, const std::vector<std::uint8_t>& image);

// Reads and checks the program file, builds its image stamped with the PC's
// time and starts the download. Null with `error` when the file is refused:
// then nothing was sent.
std::unique_ptr<TTransferTask> StartApplicationDownload(TQr5Requests& link, const std::string& fileName,
                                                        std::string& error);
