/*
 * Runs the event download against a scripted board and checks what it leaves behind. It checks the
 * requests made (clock sync, block reads, versions, clear), the event file with its companion, the
 * raw dump, and the code and text that end the task. TBoard answers block reads from a generated
 * log and records each request; Download runs one task on its own thread and polls until it stops.
 * The cases cover block sizes, sorting, abort, each failing step, retries, an unheld link and a
 * log that grows during the download.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "common/Ut.h"
#include "events/EventDownload.h"
#include "events/EventFile.h"
#include "events/EventsTestSupport.h"
#include "support/FakeRequests.h"

namespace {

// A day count with fraction; the dump's file name below is built from it.
const TDateTime Now = 41705.654282407404;  // 07-03-2014 15.42
const char* DumpName = "07-03-2014 15.42.dat";

// A board holding `count` events, announced in the status and answered in
// reverse time order (so the sort shows), each with a distinct second.
struct TBoard {
  // The event count is announced in status bytes 1 and 2; the read handler then answers any
  // first/count pair from the generated log.
  explicit TBoard(std::uint16_t count) : Count(count) {
    devbytes::PutU16(&Link.Status.Bytes[1], count);
    Link.OnReadEvents = [this](std::uint16_t first, std::uint8_t n, TQr5Msg& reply) {
      Requests.push_back({first, n});
      reply.SetCommand('E');
      // A reply normally carries 14 bytes per record; ShortBy makes it one byte short so the
      // download must treat it as lost.
      reply.SetLength(static_cast<std::uint8_t>(n * 14 - ShortBy));
      for (int i = 0; i < n; ++i) {
        const TEventRecord e = Event(first + i);
        std::copy(e.Bytes.begin(), e.Bytes.end(), reply.Payload() + i * 14);
      }
      // The short replies count down, and the reply that reaches zero restores full length for the
      // next ones.
      if (ShortReplies > 0 && --ShortReplies == 0) ShortBy = 0;
      if (OnBlock) OnBlock(first, n);
    };
  }
  // Times fall as the index rises (index 0 at 1000000 s, index 19 at 999981 s), so the board
  // answers newest first and a sorted file must reverse it. The milliseconds are index % 1000.
  TEventRecord Event(int index) const {
    return MakeEvent(static_cast<std::uint32_t>(1000000 - index), static_cast<std::uint16_t>(index % 1000), 0x02,
                     0x01);
  }
  // The next `times` replies come one byte short.
  void ReplyShort(int times) {
    ShortReplies = times;
    ShortBy = 1;
  }

  TFakeRequests Link;
  std::uint16_t Count;
  // Each block read as (first, count), in the order asked.
  std::vector<std::pair<int, int>> Requests;
  // Called after each reply is built, so a test can act between blocks.
  std::function<void(int first, int n)> OnBlock;
  int ShortReplies = 0;
  int ShortBy = 0;
};

struct TResult {
  std::int32_t Outcome = 0;
  std::int32_t ErrorCode = 0;
  std::string Text;
};

// Runs the download on a task thread and waits up to 20 s for it to leave OutcomeRunning.
// `current`, when given, receives the task so a callback can terminate it.
TResult Download(TBoard& board, const std::string& fileName, std::atomic<TTransferTask*>* current = nullptr) {
  TEventDownloadJob job;
  job.FileName = fileName;
  job.Note = "impianto nord";
  job.Now = [] { return Now; };
  // The job is captured by reference; it must outlive the task, which holds here because the
  // function waits for the outcome.
  TTransferTask task(&board.Link, [&](TTransferTask& t) {
    if (current) *current = &t;
    RunEventDownload(t, board.Link, job);
  });
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (task.Outcome() == OutcomeRunning && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return {task.Outcome(), task.ErrorCode(), task.StatusText()};
}

}  // namespace

TEST(EventDownload, NoEventsEndsWithTheInformationAndNoFile) {
  TBoard board(0);
  TScratchDir dir;
  const TResult r = Download(board, dir / "site.fgk");
  EXPECT_EQ(r.Outcome, OutcomeDone);
  // An empty log ends as done but with code 2 and the message that there are no events. The clock
  // is still synced once, and nothing is read, written or cleared.
  EXPECT_EQ(r.ErrorCode, 2);
  EXPECT_EQ(r.Text, "NON ci sono eventi nel controller.");
  EXPECT_EQ(board.Link.CountOf("SyncClock"), 1);
  EXPECT_EQ(board.Link.CountOf("ReadEvents"), 0);
  EXPECT_EQ(board.Link.CountOf("ClearEvents"), 0);
  EXPECT_EQ(dir.FileCount(), 0);
  EXPECT_TRUE(board.Link.Released());
}

// Blocks hold 15 records, and the last holds the rest. For 50001 records that is ceil(50001/15) =
// 3334 requests, the last starting at 3333 * 15 = 49995 with 6 records.
TEST(EventDownload, ReadsTheLogInBlocksOfFifteen) {
  const struct {
    std::uint16_t count;
    std::vector<std::pair<int, int>> firstAndLast;  // the first and last request
    int requests;
  } cases[] = {
      {15, {{0, 15}, {0, 15}}, 1},
      {16, {{0, 15}, {15, 1}}, 2},
      {50001, {{0, 15}, {49995, 6}}, 3334},  // beyond 50 000: everything the board announces
  };
  for (const auto& c : cases) {
    TBoard board(c.count);
    TScratchDir dir;
    const TResult r = Download(board, dir / "site.fgk");
    ASSERT_EQ(r.Outcome, OutcomeDone) << c.count << " " << r.Text;
    // Success here ends with code 6 and the success text.
    EXPECT_EQ(r.ErrorCode, 6);
    EXPECT_EQ(r.Text, "Eventi scaricati con successo");
    ASSERT_EQ(static_cast<int>(board.Requests.size()), c.requests) << c.count;
    EXPECT_EQ(board.Requests.front(), c.firstAndLast[0]);
    EXPECT_EQ(board.Requests.back(), c.firstAndLast[1]);

    TEventFileData data;
    ASSERT_EQ(LoadEventFile(dir / "site.fgk", data), TEventFileLoad::Loaded);
    ASSERT_EQ(data.Points.size(), c.count);
    // The earliest record is the one with the highest index, so its time must head the file.
    EXPECT_EQ(data.Points.front().Time, EventTime(board.Event(c.count - 1))) << "sorted, earliest first";
    EXPECT_EQ(data.Points.back().Time, EventTime(board.Event(0)));
    EXPECT_EQ(data.Header.Note, "impianto nord");
    EXPECT_TRUE(std::filesystem::exists(dir / "site-extio.fgk"));
    const std::string dump = ReadBytes(dir / DumpName);
    // The dump is in the same sorted order, 14 raw bytes per record.
    ASSERT_EQ(dump.size(), c.count * 14u) << "the raw dump lies beside the event file";
    const TEventRecord earliest = board.Event(c.count - 1);
    EXPECT_EQ(dump.substr(0, 14), std::string(earliest.Bytes.begin(), earliest.Bytes.end()));
    auto requests = board.Link.Calls();
    // Hold and Release wrap the link, so they are dropped before looking for the last request.
    std::erase_if(requests, [](const std::string& call) { return call == "Hold" || call == "Release"; });
    EXPECT_EQ(requests.back(), "ClearEvents") << "the log is cleared last";
    EXPECT_EQ(board.Link.CountOf("ClearEvents"), 1);
    EXPECT_TRUE(board.Link.Released());
  }
}

TEST(EventDownload, RecordsWithTheSameSecondAreOrderedByMilliseconds) {
  TBoard board(3);
  // Two records share second 50 and one is at second 49. Sorting by second then millisecond must
  // give values 4 (49 s), 2 (50 s, 100 ms), 1 (50 s, 900 ms).
  board.Link.OnReadEvents = [](std::uint16_t, std::uint8_t n, TQr5Msg& reply) {
    const TEventRecord events[] = {MakeEvent(50, 900, 1, 0), MakeEvent(50, 100, 2, 0), MakeEvent(49, 999, 4, 0)};
    reply.SetCommand('E');
    reply.SetLength(static_cast<std::uint8_t>(n * 14));
    for (int i = 0; i < n; ++i) std::copy(events[i].Bytes.begin(), events[i].Bytes.end(), reply.Payload() + i * 14);
  };
  TScratchDir dir;
  ASSERT_EQ(Download(board, dir / "site.fgk").Outcome, OutcomeDone);
  TEventFileData data;
  ASSERT_EQ(LoadEventFile(dir / "site.fgk", data), TEventFileLoad::Loaded);
  ASSERT_EQ(data.Points.size(), 3u);
  EXPECT_EQ(data.Points[0].Value, 4);
  EXPECT_EQ(data.Points[1].Value, 2);
  EXPECT_EQ(data.Points[2].Value, 1);
}

TEST(EventDownload, AbortDuringTheLastBlockEndsWithCodeFourAndNoFile) {
  TBoard board(16);
  std::atomic<TTransferTask*> current{nullptr};
  // With 16 records the read starting at 15 is the second and last block, so the abort comes after
  // every record has been read.
  board.OnBlock = [&current](int first, int) {
    if (first == 15) (*current).Terminate();
  };
  TScratchDir dir;
  const TResult r = Download(board, dir / "site.fgk", &current);
  EXPECT_EQ(r.Outcome, OutcomeAborted);
  EXPECT_EQ(r.ErrorCode, 4);
  EXPECT_EQ(r.Text, "Prelevamento interrotto dall'utente.");
  // Aborting leaves no file and no clear, but the link is still released.
  EXPECT_EQ(dir.FileCount(), 0);
  EXPECT_EQ(board.Link.CountOf("ClearEvents"), 0);
  EXPECT_TRUE(board.Link.Released());
}

// Each step is tried four times before its code ends the task, and the clear is tried only once.
// The clock fails with 1, the block reads with 3, the versions with 6, the dump with 7, the event
// file with 8 and the clear with 5.
TEST(EventDownload, EachFailingStepEndsWithItsCodeAndKeepsTheBoardsLog) {
  const std::string communication = "Si è verificato un errore di comunicazione.";
  const struct {
    const char* what;
    std::function<void(TBoard&)> arrange;
    const char* fileName;
    std::int32_t code;
    bool filesWritten;
  } cases[] = {
      {"clock, four times", [](TBoard& b) { b.Link.QueueResults("SyncClock", {false, false, false, false}); },
       "site.fgk", 1, false},
      {"second block, four times",
       [](TBoard& b) { b.Link.QueueResults("ReadEvents", {true, false, false, false, false}); }, "site.fgk", 3, false},
      {"short reply four times", [](TBoard& b) { b.ReplyShort(4); }, "site.fgk", 3, false},
      {"versions, four times",
       [](TBoard& b) { b.Link.QueueResults("ReadVersions", {false, false, false, false}); }, "site.fgk", 6, false},
      {"raw dump", [](TBoard&) {}, "missing/site.fgk", 7, false},
      {"event file", [](TBoard&) {}, "folder", 8, false},
      {"event file over a FIFO", [](TBoard&) {}, "pipe.fgk", 8, false},
      {"clear", [](TBoard& b) { b.Link.QueueResults("ClearEvents", {false}); }, "site.fgk", 5, true},
  };
  for (const auto& c : cases) {
    TBoard board(20);
    c.arrange(board);
    TScratchDir dir;
    // Made in every row so each case also checks that a directory and a FIFO are never overwritten
    // or filled.
    std::filesystem::create_directory(dir / "folder");
    ::mkfifo((dir / "pipe.fgk").c_str(), 0600);
    const TResult r = Download(board, dir / c.fileName);
    EXPECT_EQ(r.Outcome, OutcomeFailed) << c.what;
    EXPECT_EQ(r.ErrorCode, c.code) << c.what;
    if (c.code == 7 || c.code == 8)
      EXPECT_NE(r.Text.find("Errore nella scrittura del file"), std::string::npos) << c.what << ": " << r.Text;
    else
      EXPECT_EQ(r.Text, communication) << c.what;
    const int clears = board.Link.CountOf("ClearEvents");
    // Any failure before the files are written leaves the board's log uncleared.
    EXPECT_EQ(clears, c.code == 5 ? 1 : 0) << c.what << ": the log is cleared only after the files";
    // This row's own files: the event file and its companion both or neither,
    // never an orphan companion beside a failed event file.
    const std::filesystem::path eventFile = dir / c.fileName;
    const std::filesystem::path companion = CompanionFileName(eventFile.string());
    EXPECT_EQ(std::filesystem::is_regular_file(eventFile), c.filesWritten) << c.what;
    EXPECT_EQ(std::filesystem::exists(companion), c.filesWritten) << c.what << ": " << companion;
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder")) << c.what;
    EXPECT_TRUE(std::filesystem::is_empty(dir / "folder")) << c.what;
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "pipe.fgk")) << c.what << ": what is not a file is never replaced";
    EXPECT_TRUE(board.Link.Released()) << c.what;
  }
}

TEST(EventDownload, LostRequestsExceptTheClearAreMadeAgain) {
  TBoard board(20);
  board.ReplyShort(1);
  // Records 0 to 19 take two blocks. The first reply is short, the next two calls fail and the
  // fourth succeeds, so block one takes four calls and block two one: five reads.
  board.Link.QueueResults("ReadEvents", {true, false, false, true});
  board.Link.QueueResults("SyncClock", {false, true});
  board.Link.QueueResults("ReadVersions", {false, false, true});
  TScratchDir dir;
  const TResult r = Download(board, dir / "site.fgk");
  EXPECT_EQ(r.Outcome, OutcomeDone) << r.Text;
  EXPECT_EQ(board.Link.CountOf("ReadEvents"), 5);
  EXPECT_EQ(board.Link.CountOf("SyncClock"), 2);
  EXPECT_EQ(board.Link.CountOf("ReadVersions"), 3);
  // The clear runs once, with no failure queued.
  EXPECT_EQ(board.Link.CountOf("ClearEvents"), 1);
}

TEST(EventDownload, ALinkThatIsNotHeldFailsWithCodeMinusTwo) {
  TBoard board(20);
  // The fake does not grant the hold, so the download waits for it and is cut short by Terminate.
  board.Link.HoldHonoured = false;
  TEventDownloadJob job;
  TScratchDir dir;
  job.FileName = dir / "site.fgk";
  TTransferTask task(&board.Link, [&](TTransferTask& t) { RunEventDownload(t, board.Link, job); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  task.Terminate();  // cuts the 20 s wait for the hold short
  while (task.Outcome() == OutcomeRunning) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(task.Outcome(), OutcomeFailed);
  // Code -2 marks the failed hold; nothing was requested or written.
  EXPECT_EQ(task.ErrorCode(), -2);
  EXPECT_EQ(board.Link.CountOf("SyncClock"), 0);
  EXPECT_EQ(dir.FileCount(), 0);
}

namespace {

// The board's count as the status says it.
void SetCount(TBoard& board, std::uint16_t count) { devbytes::PutU16(&board.Link.Status.Bytes[1], count); }

// A file that does not load gives an empty set, which fails the size checks below.
std::set<double> TimesIn(const std::string& file) {
  TEventFileData data;
  std::set<double> times;
  if (LoadEventFile(file, data) != TEventFileLoad::Loaded) return times;
  for (const TSeriesPoint& point : data.Points) times.insert(point.Time);
  return times;
}

}  // namespace

// Events the board logs while the download runs are read before the clear;
// a log that keeps growing is not cleared at all. Nothing is lost or doubled.
TEST(EventDownload, EventsLoggedDuringTheDownloadAreNeverErasedUnseen) {
  const struct {
    const char* what;
    // For {0, 3} the first fresh status read adds nothing and the second adds three, so 23 records
    // end up in the files.
    std::vector<int> growth;  // added at each fresh status read, in turn
    bool keepLog;
    std::uint16_t inFiles;
    std::int32_t code;
    int clears;
  } cases[] = {
      {"nothing new", {}, false, 20, EventCodeSuccess, 1},
      {"three while the blocks were read", {0, 3}, false, 23, EventCodeSuccess, 1},
      {"more after the first re-read", {0, 3, 2}, false, 25, EventCodeSuccess, 1},
      {"growing every time", {0, 1, 1, 1, 1, 1, 1}, false, 22, EventCodeStillLogging, 0},
      {"a copy is not re-read", {0, 3}, true, 20, EventCodeSuccess, 0},
  };
  for (const auto& c : cases) {
    TBoard board(20);
    std::size_t reads = 0;
    // Each fresh status read grows the board's count by the next step of the case; once the steps
    // run out it stays.
    board.Link.OnReadFreshStatus = [&] {
      const int added = reads < c.growth.size() ? c.growth[reads] : 0;
      ++reads;
      board.Count = static_cast<std::uint16_t>(board.Count + added);
      SetCount(board, board.Count);
    };
    TScratchDir dir;
    TEventDownloadJob job;
    job.FileName = dir / "site.fgk";
    job.ClearLog = !c.keepLog;
    job.Now = [] { return Now; };
    TEventDownloadResult result;
    TTransferTask task(&board.Link, [&](TTransferTask& t) { RunEventDownload(t, board.Link, job, &result); });
    while (task.Outcome() == OutcomeRunning) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    EXPECT_EQ(task.ErrorCode(), c.code) << c.what << ": " << task.StatusText();
    EXPECT_EQ(task.Outcome(), c.code == EventCodeSuccess ? OutcomeDone : OutcomeFailed) << c.what;
    EXPECT_EQ(board.Link.CountOf("ClearEvents"), c.clears) << c.what;
    // Cleared is set only when the one clear request was made.
    EXPECT_EQ(result.Cleared, c.clears == 1) << c.what;
    EXPECT_EQ(result.Events, c.inFiles) << c.what;
    // Distinct times: every record of the board once, none twice.
    const std::set<double> times = TimesIn(dir / "site.fgk");
    EXPECT_EQ(times.size(), c.inFiles) << c.what;
    // The dump holds exactly the records in the event file, 14 bytes each.
    EXPECT_EQ(ReadBytes(result.DumpName).size(), c.inFiles * 14u) << c.what;
    if (c.clears == 0 && !c.keepLog) {
      EXPECT_GT(board.Count, c.inFiles) << c.what << ": what the files lack is still on the board";
    }
    EXPECT_TRUE(board.Link.Released()) << c.what;
  }
}

// Two downloads in the same minute to dated names: four event files, two
// dumps, each companion with its own download's note.
TEST(EventDownload, DownloadsInTheSameMinuteKeepEveryFile) {
  TScratchDir dir;
  // Both downloads share the same Now, so their dump names collide.
  const std::string names[] = {"gate.12.12.2026.fgk", "gate.13.12.2026.fgk"};
  std::vector<std::string> dumps;
  for (const std::string& name : names) {
    TBoard board(20);
    TEventDownloadJob job;
    job.FileName = dir / name;
    job.Note = name;
    job.Now = [] { return Now; };
    TEventDownloadResult result;
    TTransferTask task(&board.Link, [&](TTransferTask& t) { RunEventDownload(t, board.Link, job, &result); });
    while (task.Outcome() == OutcomeRunning) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(task.Outcome(), OutcomeDone) << task.StatusText();
    dumps.push_back(result.DumpName);
  }
  // Two event files, two companions and two dumps.
  EXPECT_EQ(dir.FileCount(), 6);
  EXPECT_EQ(dumps[0], dir / "07-03-2014 15.42.dat");
  // The second dump takes the next free name with a " (2)" suffix instead of replacing the first.
  EXPECT_EQ(dumps[1], dir / "07-03-2014 15.42 (2).dat");
  for (const std::string& name : names) {
    TEventFileData companion;
    ASSERT_EQ(LoadEventFile(CompanionFileName(dir / name), companion), TEventFileLoad::Loaded) << name;
    // Each companion carries the note of its own download.
    EXPECT_EQ(companion.Header.Note, name);
  }
}
