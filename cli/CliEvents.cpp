#include <cstdio>

#include "CliCommands.h"
#include "CliProgress.h"
#include "common/AtomicFile.h"
#include "common/Translate.h"
#include "events/EventDecoder.h"
#include "events/EventDownload.h"
#include "events/EventExport.h"
#include "events/EventFile.h"

namespace {

int Fail(const std::string& text) {
  std::fprintf(stderr, "qr5-cli: %s\n", text.c_str());
  return ExitFailed;
}

std::string Listing(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

}  // namespace

int RunEventsDownload(TCliSession& session, const std::string& file, const std::string& note, bool keepLog,
                      bool quiet) {
  TEventDownloadJob job;
  job.FileName = file;
  job.Note = note;
  job.ClearLog = !keepLog;
  // One instant for the file's date and the dump's name, so the name can be told.
  const TDateTime now = NowDateTime();
  job.Now = [now] { return now; };
  const unsigned announced = session.Controller().GetStatus().EventCount();

  TUpLoadEventTask download(session.Controller(), job);
  TTransferTask& task = download.Progress();
  const std::int32_t outcome = FollowTask(task, "events", quiet);
  if (outcome != OutcomeDone)
    return Fail(WithLibraryReason(task.StatusText()) + " [" + std::to_string(task.ErrorCode()) + "]");
  if (task.ErrorCode() == EventCodeNoEvents) {
    std::printf("events: 0\n%s\n", task.StatusText().c_str());
    return ExitOk;
  }
  std::printf("events: %u\n", announced);
  std::printf("file: %s\n", file.c_str());
  std::printf("companion: %s\n", CompanionFileName(file).c_str());
  std::printf("dump: %s\n", RawDumpFileName(file, now).c_str());
  std::printf("log: %s\n", keepLog ? "kept" : "cleared");
  return ExitOk;
}

int RunEventsShow(const std::string& file, const std::string& output) {
  TEventFileData data;
  switch (LoadEventFile(file, data)) {
    case TEventFileLoad::CannotOpen: {
      std::string bytes, reason;
      ReadWholeFile(file, bytes, reason);
      return Fail(std::string(_("Errore nella lettura del file")) + ": " + reason);
    }
    case TEventFileLoad::NotValid: return Fail(file + ": " + EventFileInvalidText());
    case TEventFileLoad::Loaded: break;
  }
  const std::string text = Listing(DecodeEvents(data, ItalianDateTime));
  if (output.empty()) {
    std::fputs(text.c_str(), stdout);
    return ExitOk;
  }
  std::string error;
  if (!WriteFileAtomically(output, text, error)) return Fail(error);
  return ExitOk;
}

int RunEventsExport(const std::string& file, const std::string& format, const std::string& output) {
  TExportFormat chosen = TExportFormat::Csv;
  if (!ParseExportFormat(format, chosen)) return Fail("--format must be csv, json or vcd");
  TEventHistory history;
  const TEventFileLoad loaded = LoadEventHistory(file, history);
  if (loaded != TEventFileLoad::Loaded) return Fail(EventHistoryLoadError(file, loaded));
  std::string error;
  if (!output.empty()) return WriteEventExport(history, chosen, output, error) ? ExitOk : Fail(error);
  std::string text;
  if (!BuildEventExport(history, chosen, text, error)) return Fail(error);
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
    return Fail("cannot write to standard output");
  return ExitOk;
}
