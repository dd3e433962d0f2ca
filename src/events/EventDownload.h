#pragma once
// One event download as the body of a transfer task: hold the link, set the
// board's clock, read the log 15 records at a time, sort it, keep a raw dump,
// write the event file, and only then clear the board's log, once the board
// says it logged nothing more meanwhile.

#include <cstdint>
#include <functional>
#include <string>

#include "common/DateTime.h"
#include "link/TransferTask.h"
#include "transfer/ConfigReport.h"

inline constexpr std::uint8_t EventBlock = 15;

// Error codes the dialog shows in brackets; the last two are for files.
enum TEventDownloadCode : std::int32_t {
  EventCodeNotHeld = -2,
  EventCodeClock = 1,
  EventCodeNoEvents = 2,
  EventCodeReadBlock = 3,
  EventCodeAborted = 4,
  EventCodeClear = 5,
  EventCodeVersions = 6,
  EventCodeSuccess = 6,
  EventCodeDump = 7,
  EventCodeEventFile = 8,
  EventCodeStillLogging = 9,  // files written, the log kept: it kept growing
};

// Rounds of "read what was logged meanwhile" before the clear is given up.
inline constexpr int EventGrowthRounds = 3;

struct TEventDownloadJob {
  std::string FileName;  // the event file chosen by the user
  std::string Note;      // 8-bit text
  bool ClearLog = true;  // false: the board keeps its log (a copy, not a collection)
  std::function<TDateTime()> Now = NowDateTime;
  TShortDateText ReportDate = ItalianShortDate;
};

// What a download left behind; complete once the task's outcome is set.
struct TEventDownloadResult {
  std::size_t Events = 0;   // records in the files
  bool FilesWritten = false;  // the event file, its companion and the dump
  std::string DumpName;     // the dump as written (never replacing another)
  bool Cleared = false;     // the board's log was emptied
};

// "dir/07-03-2014 15.42.dat": the raw dump lies beside the event file. When
// that name is taken the dump is written as "07-03-2014 15.42 (2).dat" ….
std::string RawDumpFileName(const std::string& eventFileName, TDateTime now);

// The body; ends the task with its outcome, code and text in every case.
void RunEventDownload(TTransferTask& task, TQr5Requests& link, const TEventDownloadJob& job,
                      TEventDownloadResult* result = nullptr);

// The download running on its own thread from construction on.
class TUpLoadEventTask {
public:
  TUpLoadEventTask(TQr5Requests& link, TEventDownloadJob job)
      : Settings(std::move(job)),
        Task(&link, [this, &link](TTransferTask& task) { RunEventDownload(task, link, Settings, &Outcome); }) {}
  TTransferTask& Progress() { return Task; }
  // Read only once the task's outcome is set.
  const TEventDownloadResult& Result() const { return Outcome; }
  const TEventDownloadJob& Job() const { return Settings; }

private:
  const TEventDownloadJob Settings;
  TEventDownloadResult Outcome;
  TTransferTask Task;  // last: joined before Job goes away
};
