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

namespace {

using testsupport::WaitForOutcome;

// A task whose body waits until the test has its pointer, so that the fake's
// callbacks can look at the task's progress while it runs.
class TGatedTask {
public:
  TGatedTask(TFakeRequests& link, std::function<void(TTransferTask&)> body) {
    std::shared_future<void> gate = Go.get_future().share();
    Task = std::make_unique<TTransferTask>(&link, [gate, body](TTransferTask& task) {
      gate.wait();
      body(task);
    });
  }
  ~TGatedTask() {
    if (!Started) Go.set_value();
  }
  TTransferTask& Start() {
    Started = true;
    Go.set_value();
    return *Task;
  }

  std::promise<void> Go;  // before Task: the body waits on it
  bool Started = false;
  std::unique_ptr<TTransferTask> Task;
};

std::vector<std::uint8_t> NumberedImage(std::size_t length) {
  std::vector<std::uint8_t> image(length);
  for (std::size_t i = 0; i < length; ++i) image[i] = static_cast<std::uint8_t>(i * 13 + i / 256);
  return image;
}

// Also keeps what the begin request announced.
class TAnnouncingRequests : public TFakeRequests {
public:
  bool BeginTransfer(std::uint16_t count, std::uint8_t size) override {
    AnnouncedCount = count;
    AnnouncedSize = size;
    return TFakeRequests::BeginTransfer(count, size);
  }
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

TEST(ApplicationDownload, SendsTheImageIn285BlocksWithProgressEveryFourthBlock) {
  TAnnouncingRequests link;
  const auto image = NumberedImage(54036);
  std::atomic<TTransferTask*> self{nullptr};
  std::map<int, std::int32_t> doneAtBlock;
  std::vector<std::uint8_t> received;
  std::vector<std::uint8_t> lastBlock;
  link.OnSendBlock = [&](std::uint16_t index, std::size_t size, const std::uint8_t* data) {
    doneAtBlock[index] = self.load()->Done();
    EXPECT_EQ(size, 190u);
    EXPECT_EQ(static_cast<std::size_t>(index) * 190, received.size()) << "in order from 0";
    received.insert(received.end(), data, data + size);
    if (index == 284) lastBlock.assign(data, data + size);
  };
  TGatedTask gated(link, [&](TTransferTask& task) { DownloadApplication(task, image); });
  self = gated.Task.get();
  TTransferTask& task = gated.Start();
  ASSERT_TRUE(WaitForOutcome(task));
  EXPECT_EQ(task.Outcome(), OutcomeDone) << task.StatusText();
  EXPECT_TRUE(link.Released()) << "released before the verdict";

  const auto requests = WithoutHolds(link.Calls());
  ASSERT_EQ(requests.size(), 287u);
  EXPECT_EQ(requests.front(), "BeginTransfer");
  EXPECT_EQ(requests.back(), "FinishApplicationTransfer");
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
  EXPECT_EQ(doneAtBlock[1], 0);
  EXPECT_EQ(doneAtBlock[4], 0) << "block 4's report comes after it";
  EXPECT_EQ(doneAtBlock[5], 13);
  EXPECT_EQ(doneAtBlock[8], 13);
  EXPECT_EQ(doneAtBlock[77], 264) << "990 × 76 / 285 is exactly 264";
  EXPECT_EQ(doneAtBlock[284], 972) << "reported after block 280";
  EXPECT_EQ(task.Done(), 986) << "after the last block, near 990";
  EXPECT_EQ(task.Total(), 1000);
}

TEST(ApplicationDownload, EveryEndingReleasesTheHoldAndAFailedBlockSaysTheBoardKeepsItsApplication) {
  const struct {
    const char* name;
    std::map<std::string, std::vector<bool>> scripts;
    std::int32_t outcome, code;
    int blocks, finishes;
  } cases[] = {
      {"begin refused", {{"BeginTransfer", {false}}}, OutcomeFailed, ApplicationBeginFailed, 0, 0},
      {"block 3 fails", {{"SendBlock", {true, true, true, false}}}, OutcomeFailed, ApplicationBlockFailed, 4, 0},
      {"end refused", {{"FinishApplicationTransfer", {false}}}, OutcomeFailed, ApplicationEndFailed, 285, 1},
  };
  const auto image = NumberedImage(54036);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TFakeRequests link;
    for (const auto& [request, results] : c.scripts) link.QueueResults(request, results);
    TTransferTask task(&link, [&](TTransferTask& t) { DownloadApplication(t, image); });
    ASSERT_TRUE(WaitForOutcome(task));
    EXPECT_TRUE(link.Released());
    EXPECT_EQ(task.Outcome(), c.outcome);
    EXPECT_EQ(task.ErrorCode(), c.code);
    EXPECT_EQ(link.CountOf("SendBlock"), c.blocks);
    EXPECT_EQ(link.CountOf("FinishApplicationTransfer"), c.finishes);
    EXPECT_EQ(FirstLine(task.StatusText()), "Si è verificato un errore di comunicazione.");
    const bool keptPrevious = task.StatusText().find("La scheda mantiene l'applicazione precedente.") != std::string::npos;
    EXPECT_EQ(keptPrevious, c.code != ApplicationEndFailed);
  }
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
  EXPECT_EQ(link.CountOf("SendBlock"), 10);
  EXPECT_EQ(link.CountOf("FinishApplicationTransfer"), 0);
  EXPECT_TRUE(link.Released());
}

TEST(ApplicationDownload, ARefusedProgramFileSendsNothing) {
  for (const std::string& bytes : {std::string(1000, '\0'), std::string(196956, '\0')}) {
    TFakeRequests link;
    std::string error;
    EXPECT_EQ(StartApplicationDownload(link, WriteTempFile("bad.fpn", bytes), error), nullptr);
    EXPECT_EQ(FirstLine(error), "Errore nella lettura del file");
    EXPECT_TRUE(link.Calls().empty());
  }
}

TEST(FirmwareUpload, SendsTheBlocksWithProgressAfterOddBlocksThenRestartsTheLink) {
  TAnnouncingRequests link;
  link.Transport = 1;
  const auto bytes = NumberedImage(1000);
  const TFirmwareImage firmware = SplitFirmwareImage(bytes.data(), bytes.size(), link.Transport);
  std::atomic<TTransferTask*> self{nullptr};
  std::vector<std::int32_t> doneAtBlock;
  link.OnSendBlock = [&](std::uint16_t index, std::size_t size, const std::uint8_t* data) {
    EXPECT_EQ(index, doneAtBlock.size());
    EXPECT_EQ(size, 128u);
    EXPECT_TRUE(std::equal(data, data + size, firmware.Block(index)));
    doneAtBlock.push_back(self.load()->Done());
  };
  TGatedTask gated(link, [&](TTransferTask& t) { UploadFirmware(t, firmware, 0); });
  self = gated.Task.get();
  TTransferTask& task = gated.Start();
  ASSERT_TRUE(WaitForOutcome(task));
  EXPECT_EQ(task.Outcome(), OutcomeDone) << task.StatusText();
  EXPECT_EQ(doneAtBlock, (std::vector<std::int32_t>{0, 0, 1, 1, 3, 3, 5, 5}));
  EXPECT_EQ(task.Done(), 8);
  EXPECT_EQ(task.Total(), 8);
  EXPECT_EQ(link.AnnouncedCount, 8);
  EXPECT_EQ(link.AnnouncedSize, 128);
  const std::vector<std::string> expected = {"Hold",      "BeginTransfer", "SendBlock", "SendBlock", "SendBlock",
                                             "SendBlock", "SendBlock",     "SendBlock", "SendBlock", "SendBlock",
                                             "FinishFirmwareTransfer", "Release", "RestartLink"};
  const auto calls = link.Calls();
  ASSERT_GE(calls.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + expected.size()), expected);
}

TEST(FirmwareUpload, AFailureStopsTheRemainingRequestsReleasesTheHoldAndStillRestarts) {
  const struct {
    const char* name;
    std::string request;
    std::vector<bool> results;
    std::int32_t code;
    int blocks, finishes;
  } cases[] = {
      {"begin refused", "BeginTransfer", {false}, FirmwareBeginFailed, 0, 0},
      {"block 2 fails", "SendBlock", {true, true, false}, FirmwareBlockFailed, 3, 0},
      {"end refused", "FinishFirmwareTransfer", {false}, FirmwareEndFailed, 16, 1},
  };
  const auto bytes = NumberedImage(1000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TFakeRequests link;
    link.QueueResults(c.request, c.results);
    const TFirmwareImage firmware = SplitFirmwareImage(bytes.data(), bytes.size(), 2);
    TTransferTask task(&link, [&](TTransferTask& t) { UploadFirmware(t, firmware, 0); });
    ASSERT_TRUE(WaitForOutcome(task));
    EXPECT_EQ(task.Outcome(), OutcomeFailed);
    EXPECT_EQ(task.ErrorCode(), c.code);
    EXPECT_EQ(FirstLine(task.StatusText()), "Errore in programmazione");
    EXPECT_EQ(link.CountOf("SendBlock"), c.blocks);
    EXPECT_EQ(link.CountOf("FinishFirmwareTransfer"), c.finishes);
    EXPECT_TRUE(link.Released());
    EXPECT_EQ(link.CountOf("RestartLink"), 1);
    EXPECT_EQ(task.Done(), 16) << "the bar ends at its maximum";
  }
}
