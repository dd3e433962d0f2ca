/*
 * Tests the application download and the firmware upload against a fake link that logs each
 * request and can be scripted to fail. Each test runs a transfer as a TTransferTask and waits for
 * its outcome. It then checks the logged request sequence, the bytes sent block by block, the
 * progress value sampled inside the fake's send callback, and the error code and status text.
 * TGatedTask holds the task body until the test has stored the task pointer, because the callbacks
 * read that pointer while the transfer runs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <map>
#include <thread>

#include "TempFiles.h"
#include "support/FakeRequests.h"
#include "transfer/ApplicationDownload.h"
#include "transfer/FirmwareUpload.h"
#include "support/LinkSupport.h"

#include "link/DeviceData.h"

namespace {

using testsupport::WaitForOutcome;

// Polls every 2 ms until the condition holds or ms milliseconds pass. It returns a fresh
// evaluation of the condition, so a condition that turns true right at the deadline still counts.
bool WaitUntilTrue(const std::function<bool()>& condition, int ms = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!condition() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return condition();
}

// A task whose body waits until the test has its pointer, so that the fake's
// callbacks can look at the task's progress while it runs.
class TGatedTask {
public:
  // The body runs on the task's side and blocks on a shared copy of Go's future. Nothing is sent
  // until Start opens the gate, even though the task starts at construction.
  TGatedTask(TFakeRequests& link, std::function<void(TTransferTask&)> body) {
    std::shared_future<void> gate = Go.get_future().share();
    Task = std::make_unique<TTransferTask>(&link, [gate, body](TTransferTask& task) {
      gate.wait();
      body(task);
    });
  }
  // If Start was never called, the gate is opened here so that a body blocked in gate.wait() can
  // finish. The destructor body runs before Task is destroyed. Started prevents a second
  // set_value, which would throw std::future_error.
  ~TGatedTask() {
    if (!Started) Go.set_value();
  }
  // Callers must store the task pointer before calling this. From here on, the body may reach
  // callbacks that dereference that pointer.
  TTransferTask& Start() {
    Started = true;
    Go.set_value();
    return *Task;
  }

  std::promise<void> Go;  // before Task: the body waits on it
  bool Started = false;
  std::unique_ptr<TTransferTask> Task;
};

// Writes byte i as the low byte of i × 13 + i / 256. Because 13 × 256 wraps to 0, the i / 256 term
// keeps each 256-byte run distinct: byte 0 is 0 but byte 256 is 1. This lets a misplaced block
// show up as a byte mismatch.
std::vector<std::uint8_t> NumberedImage(std::size_t length) {
  std::vector<std::uint8_t> image(length);
  for (std::size_t i = 0; i < length; ++i) image[i] = static_cast<std::uint8_t>(i * 13 + i / 256);
  return image;
}

// Also keeps what the begin request announced.
class TAnnouncingRequests : public TFakeRequests {
public:
  // Records the announced count and size, then defers to the fake, so scripted results for
  // BeginTransfer still apply.
  bool BeginTransfer(std::uint16_t count, std::uint8_t size) override {
    AnnouncedCount = count;
    AnnouncedSize = size;
    return TFakeRequests::BeginTransfer(count, size);
  }
  // Atomic because they are written on the task's thread and read by the test. The value -1 shows
  // that no begin request was made.
  std::atomic<int> AnnouncedCount{-1}, AnnouncedSize{-1};
};

// The requests of the log, without the hold's comings and goings.
std::vector<std::string> WithoutHolds(const std::vector<std::string>& calls) {
  std::vector<std::string> requests;
  for (const auto& c : calls)
    if (c != "Hold" && c != "Release") requests.push_back(c);
  return requests;
}

}  // namespace

// 54036 bytes in 190-byte blocks gives 285 blocks. 284 full blocks cover 53960 bytes, so the last
// block holds the final 76 bytes and 114 bytes of padding.
TEST(ApplicationDownload, SendsTheImageIn285BlocksWithProgressEveryFourthBlock) {
  TAnnouncingRequests link;
  const auto image = NumberedImage(54036);
  // The version readback after the end request returns the image's own first 36 bytes, which is
  // what allows the outcome to be done.
  std::copy_n(image.begin(), 36, link.Versions);  // the board reports the image's own block
  // Atomic because the test stores it while the send callback reads it on the task's thread.
  std::atomic<TTransferTask*> self{nullptr};
  std::map<int, std::int32_t> doneAtBlock;
  std::vector<std::uint8_t> received;
  std::vector<std::uint8_t> lastBlock;
  // Samples Done() as each block is sent, so each entry shows the progress reported after earlier
  // blocks, not after this one.
  link.OnSendBlock = [&](std::uint16_t index, std::size_t size, const std::uint8_t* data) {
    doneAtBlock[index] = self.load()->Done();
    EXPECT_EQ(size, 190u);
    EXPECT_EQ(static_cast<std::size_t>(index) * 190, received.size()) << "in order from 0";
    received.insert(received.end(), data, data + size);
    if (index == 284) lastBlock.assign(data, data + size);
  };
  // Gated so that self is set before the first SendBlock callback can load it.
  TGatedTask gated(link, [&](TTransferTask& task) { DownloadApplication(task, image); });
  self = gated.Task.get();
  TTransferTask& task = gated.Start();
  ASSERT_TRUE(WaitForOutcome(task));
  EXPECT_EQ(task.Outcome(), OutcomeDone) << task.StatusText();
  // The hold must be released before the outcome is published.
  EXPECT_TRUE(link.Released()) << "released before the verdict";

  const auto requests = WithoutHolds(link.Calls());
  // 288 requests are one begin, 285 blocks, one end and one version read. This puts the end
  // request at index 286.
  ASSERT_EQ(requests.size(), 288u);
  EXPECT_EQ(requests.front(), "BeginTransfer");
  EXPECT_EQ(requests[286], "FinishApplicationTransfer");
  EXPECT_EQ(requests.back(), "ReadVersions") << "read back before the hold is released";
  EXPECT_EQ(link.Calls().front(), "Hold");
  EXPECT_EQ(link.AnnouncedCount, 285);
  EXPECT_EQ(link.AnnouncedSize, 190);

  ASSERT_EQ(received.size(), 285u * 190u);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), received.begin()));
  ASSERT_EQ(lastBlock.size(), 190u);
  EXPECT_TRUE(std::equal(image.end() - 76, image.end(), lastBlock.begin())) << "the final 76 bytes";
  EXPECT_EQ(std::count(lastBlock.begin() + 76, lastBlock.end(), 0), 114) << "then 114 bytes of padding";

  // On a bar of 0..1000: 99 / 285 × j × 10 after blocks j = 0, 4, 8 ...
  EXPECT_EQ(doneAtBlock[0], 0);
  // Blocks 1 to 4 still see 0 because the first report comes after block 0, and 990 × 0 / 285 is
  // 0.
  EXPECT_EQ(doneAtBlock[1], 0);
  EXPECT_EQ(doneAtBlock[4], 0) << "block 4's report comes after it";
  // After block 4 the bar reads 990 × 4 / 285 ≈ 13.9, truncated to 13.
  EXPECT_EQ(doneAtBlock[5], 13);
  EXPECT_EQ(doneAtBlock[8], 13);
  EXPECT_EQ(doneAtBlock[77], 264) << "990 × 76 / 285 is exactly 264";
  EXPECT_EQ(doneAtBlock[284], 972) << "reported after block 280";
  // This matches 990 × 284 / 285 ≈ 986.5, truncated, for the report after the last block, index
  // 284.
  EXPECT_EQ(task.Done(), 986) << "after the last block, near 990";
  EXPECT_EQ(task.Total(), 1000);
}

// The board's version block decides: "done" only when it is the image's own,
// whatever the end request said; a failure says what is known and no more.
TEST(ApplicationDownload, DoneOnlyWhenTheBoardReportsTheImagesVersionBlockAndAFailureSaysWhatIsKnown) {
  const auto image = NumberedImage(54036);
  std::uint8_t other[36] = {};
  devbytes::PutU32(other, 1000000);  // 12-01-1990 13.46
  devbytes::PutU32(other + 4, 0x02010009);
  devbytes::PutU32(other + 8, 0x06000102);
  const std::string otherText = "La scheda riporta ora: applicazione 2.1.0.9, compilatore 6.0.1.2, scaricata il 12-01-1990 13.46.";
  enum TBoard { Ours, Other, Unreadable };
  const struct {
    const char* name;
    std::map<std::string, std::vector<bool>> scripts;
    TBoard board;
    std::int32_t outcome, code;
    int blocks, finishes;
    std::vector<std::string> lines;  // the text, line by line
  } cases[] = {
      {"done and verified", {}, Ours, OutcomeDone, 0, 285, 1, {""}},
      {"end refused, yet the board runs the image", {{"FinishApplicationTransfer", {false}}}, Ours, OutcomeDone, 0,
       285, 1, {""}},
      {"begin refused", {{"BeginTransfer", {false}}}, Other, OutcomeFailed, ApplicationBeginFailed, 0, 0,
       {"Si è verificato un errore di comunicazione.",
        "La scheda non ha accettato l'inizio del trasferimento: nessun blocco è stato inviato."}},
      {"block 4 fails", {{"SendBlock", {true, true, true, false}}}, Other, OutcomeFailed, ApplicationBlockFailed, 4,
       0,
       {"Si è verificato un errore di comunicazione.",
        "Il trasferimento si è fermato al blocco 4 di 285: l'applicazione della scheda potrebbe essere incompleta. "
        "Ripetere l'aggiornamento.",
        otherText}},
      {"block 4 fails, board silent", {{"SendBlock", {true, true, true, false}}}, Unreadable, OutcomeFailed,
       ApplicationBlockFailed, 4, 0,
       {"Si è verificato un errore di comunicazione.",
        "Il trasferimento si è fermato al blocco 4 di 285: l'applicazione della scheda potrebbe essere incompleta. "
        "Ripetere l'aggiornamento."}},
      {"end refused", {{"FinishApplicationTransfer", {false}}}, Other, OutcomeFailed, ApplicationEndFailed, 285, 1,
       {"Si è verificato un errore di comunicazione.",
        "La scheda non ha confermato la fine del trasferimento: l'applicazione della scheda potrebbe essere "
        "incompleta. Ripetere l'aggiornamento.",
        otherText}},
      {"another upload ended on the board", {}, Other, OutcomeFailed, ApplicationNotVerified, 285, 1,
       {"La scheda non riporta l'applicazione inviata.", otherText, "Ripetere l'aggiornamento."}},
      {"end confirmed, version block unreadable", {}, Unreadable, OutcomeFailed, ApplicationNotVerified, 285, 1,
       {"Si è verificato un errore di comunicazione.",
        "La scheda ha confermato la fine del trasferimento, ma non si è potuto leggere quale applicazione riporta: "
        "l'aggiornamento non è verificato."}},
  };
  // Each case gets a fresh fake so that queued results and the version block do not carry over
  // between cases.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TFakeRequests link;
    // A queued false makes the matching call fail. In "block 4 fails", the fourth SendBlock call
    // fails, and that call is included in the count of 4.
    for (const auto& [request, results] : c.scripts) link.QueueResults(request, results);
    if (c.board == Ours) std::copy_n(image.begin(), 36, link.Versions);
    if (c.board == Other) std::copy_n(other, 36, link.Versions);
    // A queued failure for ReadVersions makes the board's version block unreadable after the
    // transfer.
    if (c.board == Unreadable) link.QueueResults("ReadVersions", {false});
    TTransferTask task(&link, [&](TTransferTask& t) { DownloadApplication(t, image); });
    ASSERT_TRUE(WaitForOutcome(task));
    EXPECT_TRUE(link.Released());
    EXPECT_EQ(task.Outcome(), c.outcome) << task.StatusText();
    EXPECT_EQ(task.ErrorCode(), c.code);
    EXPECT_EQ(link.CountOf("SendBlock"), c.blocks);
    EXPECT_EQ(link.CountOf("FinishApplicationTransfer"), c.finishes);
    std::vector<std::string> lines;
    std::string text = task.StatusText();
    // Splits the status text at each newline. The remainder after the last newline is pushed
    // below, so a text without newlines yields one line, possibly empty.
    for (std::size_t at; (at = text.find('\n')) != std::string::npos; text.erase(0, at + 1)) lines.push_back(text.substr(0, at));
    lines.push_back(text);
    EXPECT_EQ(lines, c.lines);
    // The status must never contain "mantiene", since no case checks what the board keeps.
    EXPECT_EQ(task.StatusText().find("mantiene"), std::string::npos) << "nobody verified that";
  }
  // Cancellation: Terminate is called from inside the send callback for block 9.
  TFakeRequests link;
  std::atomic<TTransferTask*> self{nullptr};
  link.OnSendBlock = [&](std::uint16_t index, std::size_t, const std::uint8_t*) {
    if (index == 9) self.load()->Terminate();
  };
  TGatedTask gated(link, [&](TTransferTask& t) { DownloadApplication(t, image); });
  self = gated.Task.get();
  TTransferTask& task = gated.Start();
  ASSERT_TRUE(WaitForOutcome(task));
  EXPECT_EQ(task.ErrorCode(), ApplicationAborted);
  // Blocks 0 through 9 make 10 calls. The abort is seen before block 10, and the end request is
  // skipped while the hold is still released.
  EXPECT_EQ(link.CountOf("SendBlock"), 10);
  EXPECT_EQ(link.CountOf("FinishApplicationTransfer"), 0);
  EXPECT_TRUE(link.Released());
}

TEST(ApplicationDownload, ARefusedProgramFileSendsNothing) {
  // Two all-zero files, of 1000 and 196956 bytes, are both refused while loading.
  for (const std::string& bytes : {std::string(1000, '\0'), std::string(196956, '\0')}) {
    TFakeRequests link;
    std::string error;
    EXPECT_EQ(StartApplicationDownload(link, WriteTempFile("bad.fpn", bytes), error), nullptr);
    EXPECT_EQ(FirstLine(error), "Errore nella lettura del file");
    // Not even the hold is requested, since the file is refused before anything touches the link.
    EXPECT_TRUE(link.Calls().empty());
  }
}

TEST(FirmwareUpload, SendsTheBlocksWithProgressAfterOddBlocksThenWaitsForTheRestartedBoard) {
  TAnnouncingRequests link;
  // The transport value chooses how SplitFirmwareImage cuts the image. With 1, the 1000 bytes
  // become 8 blocks of 128 bytes, the last one padded.
  link.Transport = 1;
  const auto bytes = NumberedImage(1000);
  const TFirmwareImage firmware = SplitFirmwareImage(bytes.data(), bytes.size(), link.Transport);
  std::atomic<TTransferTask*> self{nullptr};
  std::vector<std::int32_t> doneAtBlock;
  link.OnSendBlock = [&](std::uint16_t index, std::size_t size, const std::uint8_t* data) {
    EXPECT_EQ(index, doneAtBlock.size());
    EXPECT_EQ(size, 128u);
    // Each block on the link must match the split image's block with the same index, in order from
    // 0.
    EXPECT_TRUE(std::equal(data, data + size, firmware.Block(index)));
    doneAtBlock.push_back(self.load()->Done());
  };
  // The restarted board reports a firmware version different from the default, so the status text
  // stays empty.
  link.OnRestart = [](TFakeRequests& l, std::int32_t) { l.FirmwareVersion = 0x05060708; };
  TGatedTask gated(link, [&](TTransferTask& t) { UploadFirmware(t, firmware, {.DelayMs = 0}); });
  self = gated.Task.get();
  TTransferTask& task = gated.Start();
  ASSERT_TRUE(WaitForOutcome(task));
  EXPECT_EQ(task.Outcome(), OutcomeDone) << task.StatusText();
  // Progress is reported only after odd blocks, and then equals that block's index: 1 after block
  // 1, 3 after block 3. Each value is first seen at the following send. The final value is 8, the
  // total.
  EXPECT_EQ(doneAtBlock, (std::vector<std::int32_t>{0, 0, 1, 1, 3, 3, 5, 5}));
  EXPECT_EQ(task.Done(), 8);
  EXPECT_EQ(task.Total(), 8);
  EXPECT_EQ(link.AnnouncedCount, 8);
  EXPECT_EQ(link.AnnouncedSize, 128);
  // The hold is released after the end request and before the restart wait.
  const std::vector<std::string> expected = {"Hold",      "BeginTransfer", "SendBlock", "SendBlock", "SendBlock",
                                             "SendBlock", "SendBlock",     "SendBlock", "SendBlock", "SendBlock",
                                             "FinishFirmwareTransfer", "Release", "RestartLinkWithin"};
  const auto calls = link.Calls();
  ASSERT_GE(calls.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + expected.size()), expected);
  EXPECT_EQ(task.StatusText(), "") << "a new firmware: nothing to add";
}

TEST(FirmwareUpload, AFailureStopsTheRemainingRequestsReleasesTheHoldAndStillWaitsForTheBoard) {
  const struct {
    const char* name;
    std::string request;
    std::vector<bool> results;
    std::int32_t code;
    int blocks, finishes;
    std::string detail;
  } cases[] = {
      {"begin refused", "BeginTransfer", {false}, FirmwareBeginFailed, 0, 0,
       "la scheda non ha accettato l'inizio del trasferimento"},
      {"block 3 fails", "SendBlock", {true, true, false}, FirmwareBlockFailed, 3, 0,
       "il trasferimento si è fermato al blocco 3 di 16"},
      {"end refused", "FinishFirmwareTransfer", {false}, FirmwareEndFailed, 16, 1,
       "la scheda non ha confermato la fine del trasferimento"},
  };
  const auto bytes = NumberedImage(1000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TFakeRequests link;
    link.QueueResults(c.request, c.results);
    // With transport 2 the same 1000 bytes split into 16 blocks, which matches the "di 16" in the
    // detail text.
    const TFirmwareImage firmware = SplitFirmwareImage(bytes.data(), bytes.size(), 2);
    TTransferTask task(&link, [&](TTransferTask& t) { UploadFirmware(t, firmware, {.DelayMs = 0}); });
    ASSERT_TRUE(WaitForOutcome(task));
    EXPECT_EQ(task.Outcome(), OutcomeFailed);
    EXPECT_EQ(task.ErrorCode(), c.code);
    EXPECT_EQ(task.StatusText(), "Errore in programmazione\n" + c.detail);
    // Even after a failed step, the board is waited for once, and it is found answering again.
    EXPECT_TRUE(FirmwareLinkBack(task));
    EXPECT_EQ(link.CountOf("SendBlock"), c.blocks);
    EXPECT_EQ(link.CountOf("FinishFirmwareTransfer"), c.finishes);
    EXPECT_TRUE(link.Released());
    EXPECT_EQ(link.CountOf("RestartLinkWithin"), 1);
    // A failed upload still leaves the bar at its total.
    EXPECT_EQ(task.Done(), 16) << "the bar ends at its maximum";
  }
}

// After the end request the board restarts; "done" only once it answers
// again, whatever time that takes within the wait.
TEST(FirmwareUpload, DoneOnlyWhenTheRestartedBoardAnswersAndSaidWhenItsVersionDidNotChange) {
  enum TBack { Later, Never, SameVersion, Cancelled };
  const struct {
    const char* name;
    TBack back;
    std::int32_t outcome, code;
    bool linkBack;
    std::string text;
  } cases[] = {
      {"back after a while", Later, OutcomeDone, 0, true, ""},
      {"back with the old version", SameVersion, OutcomeDone, 0, true,
       "La scheda riporta lo stesso firmware di prima (1.2.3.4): verificare che il file sia quello voluto."},
      {"never back", Never, OutcomeFailed, FirmwareNoAnswer, false,
       "Il firmware è stato inviato.\nLa scheda non ha risposto entro 8 s. (no reply from the board)"},
      {"wait cancelled", Cancelled, OutcomeFailed, FirmwareWaitCancelled, false,
       "Il firmware è stato inviato.\nL'attesa della risposta della scheda è stata annullata."},
  };
  const auto bytes = NumberedImage(1000);
  const TFirmwareImage firmware = SplitFirmwareImage(bytes.data(), bytes.size(), 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TFakeRequests link;
    link.FirmwareVersion = 0x01020304;
    std::atomic<int> waitedFor{0};
    std::atomic<bool> restarted{false};
    // Runs when the restart wait begins. Turning polling off makes the board look silent until the
    // test turns it back on. Never also marks the link as failed with a reason that appears in the
    // status text.
    link.OnRestart = [&](TFakeRequests& l, std::int32_t withinMs) {
      waitedFor = withinMs;
      l.Polling = false;
      if (c.back == Never) {
        l.Failure = "no reply from the board";
        l.LinkFailed = true;
      }
      if (c.back == Later) l.FirmwareVersion = 0x01020305;
      restarted = true;
    };
    // WaitMs of 8000 is passed to the restart wait unchanged, and it appears as "8 s" in the text.
    TTransferTask task(&link, [&](TTransferTask& t) { UploadFirmware(t, firmware, {.DelayMs = 0, .WaitMs = 8000}); });
    ASSERT_TRUE(WaitUntilTrue([&] { return restarted.load(); }));
    // Once the restart callback has run, the task must be in its restarting stage.
    EXPECT_EQ(task.Stage(), FirmwareRestarting);
    if (c.back != Never) {
      // The board stays silent for 300 ms, and the task must still be running during that time,
      // before it is made to answer or the wait is cancelled.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      EXPECT_EQ(task.Outcome(), OutcomeRunning) << "the board has not answered yet";
      if (c.back == Cancelled)
        task.Terminate();
      else
        link.Polling = true;
    }
    ASSERT_TRUE(WaitForOutcome(task));
    EXPECT_EQ(waitedFor, 8000);
    EXPECT_EQ(task.Outcome(), c.outcome);
    EXPECT_EQ(task.ErrorCode(), c.code);
    // The link counts as back only when the board answered. A silent or cancelled wait leaves it
    // false.
    EXPECT_EQ(FirmwareLinkBack(task), c.linkBack);
    EXPECT_EQ(task.StatusText(), c.text);
  }
}
