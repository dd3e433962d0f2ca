#include "events/EventDownload.h"

#include <algorithm>
#include <functional>
#include <span>
#include <vector>

#include "common/AtomicFile.h"
#include "common/Translate.h"
#include "common/Ut.h"
#include "events/EventFile.h"

namespace {

std::string CommunicationErrorText() { return _("Si è verificato un errore di comunicazione."); }

std::string FileErrorText(const std::string& detail) {
  return std::string(_("Errore nella scrittura del file")) + ": " + detail;
}

// A reply shorter than the records asked for would hand over stale bytes.
bool TakeBlock(const TQr5Msg& reply, std::uint8_t count, TEventRecord* destination) {
  if (reply.Command() != 'E' || reply.Length() < static_cast<std::size_t>(count) * TEventRecord::Size) return false;
  std::size_t offset = 0;
  for (std::uint8_t i = 0; i < count; ++i)
    if (!reply.TakeEventRecord(destination[i], offset)) return false;
  return true;
}

// Setting the clock and reading change nothing that a repeat would spoil, so
// a request lost on a noisy line (no reply, or a short one) is simply made
// again. Clearing is never repeated: a second clear could take events logged
// since the first.
constexpr int Attempts = 4;

bool WithRetries(const std::function<bool()>& request) {
  for (int attempt = 0; attempt < Attempts; ++attempt)
    if (request()) return true;
  return false;
}

bool ReadBlock(TQr5Requests& link, std::uint16_t first, std::uint8_t count, TEventRecord* destination) {
  return WithRetries([&] {
    TQr5Msg reply;
    return link.ReadEvents(first, count, reply) && TakeBlock(reply, count, destination);
  });
}

// The board's event count as it is now, not as last polled.
bool FreshEventCount(TQr5Requests& link, std::uint16_t& count) {
  if (!WithRetries([&] { return link.ReadFreshStatus(); })) return false;
  count = link.GetStatus().EventCount();
  return true;
}

// Reads records from events.size() up to `count`, appending them; on failure
// or abort the task is finished and false returned.
bool ReadRange(TTransferTask& task, TQr5Requests& link, std::vector<TEventRecord>& events, std::uint32_t count) {
  std::uint32_t first = static_cast<std::uint32_t>(events.size());
  events.resize(count);
  while (first < count) {
    const auto size = static_cast<std::uint8_t>(std::min<std::uint32_t>(EventBlock, count - first));
    if (!ReadBlock(link, static_cast<std::uint16_t>(first), size, &events[first])) {
      task.Finish(OutcomeFailed, EventCodeReadBlock, CommunicationErrorText());
      return false;
    }
    first += size;
    task.AddDone(size);
    if (task.TerminationRequested()) {
      task.Finish(OutcomeAborted, EventCodeAborted, _("Prelevamento interrotto dall'utente."));
      return false;
    }
  }
  return true;
}

std::string StillLoggingText() {
  return _("Il controller ha continuato a registrare eventi: il suo registro NON è stato cancellato. "
           "I file contengono gli eventi letti.");
}

bool EarlierEvent(const TEventRecord& a, const TEventRecord& b) {
  if (a.Seconds() != b.Seconds()) return a.Seconds() < b.Seconds();
  return a.Milliseconds() < b.Milliseconds();
}

std::string DumpBytes(std::span<const TEventRecord> events) {
  std::string bytes;
  bytes.reserve(events.size() * TEventRecord::Size);
  for (const TEventRecord& event : events) bytes.append(event.Bytes.begin(), event.Bytes.end());
  return bytes;
}

}  // namespace

std::string RawDumpFileName(const std::string& eventFileName, TDateTime now) {
  const auto slash = eventFileName.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : eventFileName.substr(0, slash + 1);
  return directory + DateTimeToText(now) + ".dat";
}

void RunEventDownload(TTransferTask& task, TQr5Requests& link, const TEventDownloadJob& job,
                      TEventDownloadResult* result) {
  TEventDownloadResult scratch;
  TEventDownloadResult& done = result ? *result : scratch;
  done = {};
  auto fail = [&task](std::int32_t code, const std::string& text) { task.Finish(OutcomeFailed, code, text); };
  task.SetErrorCode(0);
  if (!task.HoldLink()) return fail(EventCodeNotHeld, CommunicationErrorText());
  if (!WithRetries([&] { return link.SyncClock(); })) return fail(EventCodeClock, CommunicationErrorText());

  // The polled count can be many polls old: ask the board now.
  std::uint16_t count = 0;
  if (!FreshEventCount(link, count)) return fail(EventCodeReadBlock, CommunicationErrorText());
  if (count == 0) return task.Finish(OutcomeDone, EventCodeNoEvents, _("NON ci sono eventi nel controller."));

  // Sized to what the board announces (at most 65 535): nothing is left on the board.
  std::vector<TEventRecord> events;
  task.SetTotal(count + 3);
  if (!ReadRange(task, link, events, count)) return;

  TVersionBlock versions;
  std::uint8_t versionBytes[TVersionBlock::Size] = {};
  if (!WithRetries([&] { return link.ReadVersions(versionBytes); })) return fail(EventCodeVersions, CommunicationErrorText());
  std::copy(std::begin(versionBytes), std::end(versionBytes), versions.Bytes.begin());
  task.AddDone();

  const TDateTime now = job.Now();
  const std::string note = job.Note.substr(0, EventNoteMax);
  const TDeviceIdentity identity = link.DeviceIdentity();
  const auto report =
      BuildConfigurationReport(note, identity, link.GetFirmwareVersion(), versions, link.GetConfig(), job.ReportDate);

  // The user's files are complete before the board forgets its events; events
  // logged while they were read are read too, so the clear takes nothing unseen.
  for (int round = 0;; ++round) {
    std::stable_sort(events.begin(), events.end(), EarlierEvent);
    std::string reason;
    const std::string dump = DumpBytes(events);
    const bool dumpWritten = done.DumpName.empty()
                                 ? WriteNewFile(RawDumpFileName(job.FileName, now), dump, done.DumpName, reason)
                                 : WriteFileAtomically(done.DumpName, dump, reason);
    if (!dumpWritten) return fail(EventCodeDump, FileErrorText(reason));  // the reason names the file
    if (!SaveEventFileImages(job.FileName, BuildEventFileImages(note, identity, now, events, report), reason))
      return fail(EventCodeEventFile, FileErrorText(reason));
    done.Events = events.size();
    done.FilesWritten = true;
    if (!job.ClearLog) break;

    std::uint16_t fresh = 0;
    const bool known = FreshEventCount(link, fresh);
    if (known && fresh == events.size()) {
      if (!link.ClearEvents()) return fail(EventCodeClear, CommunicationErrorText());
      done.Cleared = true;
      break;
    }
    if (!known) return fail(EventCodeClear, CommunicationErrorText());
    // A shrunk log was changed by someone else: its indices no longer match ours.
    if (fresh < events.size() || round + 1 >= EventGrowthRounds)
      return fail(EventCodeStillLogging, StillLoggingText());
    task.SetTotal(fresh + 3);
    if (!ReadRange(task, link, events, fresh)) return;
  }
  task.ReleaseLink();
  task.Finish(OutcomeDone, EventCodeSuccess, _("Eventi scaricati con successo"));
}
