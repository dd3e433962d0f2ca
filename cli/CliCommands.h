#pragma once
// The commands of qr5-cli. Each returns the exit status and prints its
// failure on standard error.

#include "CliOptions.h"
#include "CliSession.h"

// With `json`, the same facts as one JSON object.
int RunStatus(TCliSession& session, bool json);
int RunClockSync(TCliSession& session);
int RunConfigSave(TCliSession& session, const std::string& file);
int RunConfigLoad(TCliSession& session, const std::string& file);
int RunAppUpload(TCliSession& session, const std::string& file, bool quiet);
// Waits at most `restartWaitMs` for the restarted board to answer again.
int RunFirmwareUpload(TCliSession& session, const std::string& file, std::int32_t userLevel, bool quiet,
                      std::int32_t restartWaitMs);
// Without --keep-log the board's log is cleared once the files are safe.
int RunEventsDownload(TCliSession& session, const std::string& file, const std::string& note, bool keepLog,
                      bool quiet);
// Offline: the listing on standard output, or into `output` when given.
int RunEventsShow(const std::string& file, const std::string& output);
// Offline: the export on standard output, or written whole into `output`.
int RunEventsExport(const std::string& file, const std::string& format, const std::string& output);
// One acquisition saved as FILE.fan (and as text with --csv); prints the sample count.
int RunScopeAcquire(TCliSession& session, const std::string& file, const TCliOptions& options);
