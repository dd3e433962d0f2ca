/*
 * Implements the event-log commands: downloading the board's log into an event file, and two
 * offline commands that read such a file back. The download runs a TUpLoadEventTask through
 * FollowTask and reports the files from its result, even when a later step failed. Show decodes
 * the file line by line, either straight to standard output or through a TAtomicFileWriter that is
 * committed at the end. Export checks the format, loads the history, and writes it to a file or
 * builds all of it in memory before printing.
 */
#include <cstdio>

#include "CliCommands.h"
#include "CliProgress.h"
#include "common/AtomicFile.h"
#include "common/Translate.h"
#include "events/EventDecoder.h"
#include "events/EventDownload.h"
#include "events/EventExport.h"
#include "events/EventFile.h"
#include "events/LocaleDateTime.h"

namespace {

int Fail(const std::string& text) {
  std::fprintf(stderr, "qr5-cli: %s\n", text.c_str());
  return ExitFailed;
}

}  // namespace

int RunEventsDownload(TCliSession& session, const std::string& file, const std::string& note, bool keepLog,
                      bool quiet) {
  TEventDownloadJob job;
  job.FileName = file;
  job.Note = note;
  job.ClearLog = !keepLog;

  TUpLoadEventTask download(session.Controller(), job);
  TTransferTask& task = download.Progress();
  const std::int32_t outcome = FollowTask(task, _("eventi"), quiet);
  const TEventDownloadResult& result = download.Result();
  // An empty log counts as success. The task's status text explains it, and no file lines are
  // printed.
  if (outcome == OutcomeDone && task.ErrorCode() == EventCodeNoEvents) {
    std::printf("events: 0\n%s\n", task.StatusText().c_str());
    return ExitOk;
  }
  // Files written before a later step failed are named all the same.
  if (result.FilesWritten) {
    std::printf("events: %zu\n", result.Events);
    std::printf("file: %s\n", file.c_str());
    std::printf("companion: %s\n", CompanionFileName(file).c_str());
    std::printf("dump: %s\n", result.DumpName.c_str());
    std::printf("log: %s\n", result.Cleared ? "cleared" : "kept");
  }
  if (outcome != OutcomeDone)
    return Fail(WithLibraryReason(task.StatusText()) + " [" + std::to_string(task.ErrorCode()) + "]");
  return ExitOk;
}

int RunEventsShow(const std::string& file, const std::string& output) {
  TEventFileData data;
  std::string why;
  switch (LoadEventFile(file, data, &why)) {
    case TEventFileLoad::CannotOpen: return Fail(std::string(_("Errore nella lettura del file")) + ": " + why);
    case TEventFileLoad::NotValid: return Fail(file + ": " + EventFileInvalidText() + " (" + why + ")");
    case TEventFileLoad::Loaded: break;
  }
  // Written as it is decoded: the listing of a full log runs to a million lines.
  if (output.empty()) {
    DecodeEvents(data, LocaleDateTime, [](const std::string& line) {
      std::fwrite(line.data(), 1, line.size(), stdout);
      std::fputc('\n', stdout);
    });
    // A write error may only show up at the flush, so both fflush and ferror are checked before
    // success is reported.
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? ExitOk : Fail(_("impossibile scrivere l'elenco"));
  }
  std::string error;
  TAtomicFileWriter writer;
  // When Open fails, error holds the reason and no line is decoded.
  if (!writer.Open(output, error)) return Fail(error);
  DecodeEvents(data, LocaleDateTime, [&writer](const std::string& line) {
    writer.Write(line);
    writer.Write("\n");
  });
  // A failed Commit is reported as a failure even though every line was decoded.
  if (!writer.Commit(error)) return Fail(error);
  return ExitOk;
}

int RunEventsExport(const std::string& file, const std::string& format, const std::string& output) {
  TExportFormat chosen = TExportFormat::Csv;
  if (!ParseExportFormat(format, chosen)) return Fail(_("--format deve essere csv, json o vcd"));
  TEventHistory history;
  const TEventFileLoad loaded = LoadEventHistory(file, history);
  if (loaded != TEventFileLoad::Loaded) return Fail(EventHistoryLoadError(file, loaded));
  std::string error;
  // With --output, WriteEventExport writes the export itself. Otherwise the whole text is built
  // first, so a failed build prints nothing.
  if (!output.empty()) return WriteEventExport(history, chosen, output, error) ? ExitOk : Fail(error);
  std::string text;
  if (!BuildEventExport(history, chosen, text, error)) return Fail(error);
  // A short fwrite or a failed flush is reported as a failure, even if part of the text was
  // already printed.
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
    return Fail(_("impossibile scrivere sullo standard output"));
  return ExitOk;
}
