/*
 * Exercises the scope acquisition against a scripted controller fake and a fake wait timer. It
 * covers the pure helpers that turn a recording time, trigger and mark into settings, then the
 * Start, Tick and Collect sequence. Start asks the board to record and arms the timer. Each Tick
 * reads the status bits: it advances a phase on the start bit and collects once the end bit
 * follows. Collect holds the link's polling, reads samples in blocks of eight into Record, repeats
 * a failed block once, and releases the hold; FanHeaderFrom copies the controller's identity and
 * levels into a file header.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "scope/Acquisition.h"
#include "support/FakeRequests.h"

namespace {

using TBlock = std::pair<int, int>;  // first sample, count

// Stands in for the form's timer: Armed records whether the acquisition still wants ticks, which
// the tests compare with each outcome.
class TFakeTimer : public TWaitTimer {
public:
  void Start() override { Armed = true; }
  void Stop() override { Armed = false; }
  bool Armed = false;
};

// Answers each block with samples whose LF is their index and HF its negative.
void AnswerWithIndices(TFakeRequests& link, std::vector<TBlock>& served) {
  // Logs every requested block as (first, count) so tests can check block sizes and order, then
  // writes LF at byte 2 and HF at byte 4 of each TFan::SampleSize-byte sample.
  link.OnReadAcquisition = [&served](std::uint16_t first, std::uint8_t count, std::uint8_t* destination) {
    served.emplace_back(first, count);
    for (int k = 0; k < count; ++k) {
      std::uint8_t* sample = destination + k * TFan::SampleSize;
      const auto lf = static_cast<std::int16_t>(first + k);
      devbytes::PutI16(sample + 2, lf);
      devbytes::PutI16(sample + 4, static_cast<std::int16_t>(-lf));
    }
  };
}

// A controller whose status the poll loop left stale; only a fresh read shows the board's.
class TStaleStatusLink : public TFakeRequests {
public:
  std::uint8_t BoardFlags35 = 0;
  // Only a successful fresh read replaces byte 35 with BoardFlags35; a failed one leaves the stale
  // byte, so a test can tell which status a tick acted on.
  bool ReadFreshStatus() override {
    if (!TFakeRequests::ReadFreshStatus()) return false;
    Status.Bytes[35] = BoardFlags35;
    return true;
  }
};

}  // namespace

TEST(Acquisition, SampleCountTruncatesTheExtendedPrecisionQuotient) {
  // The expected counts sit just under seconds over the 8 ms step the form test shows (sample 10
  // at 0.08 s): 2.0 s gives 249 rather than 250 and 7.5 s gives 937 rather than 937.5, so whole
  // quotients lose one and halves are dropped.
  const std::array<std::pair<double, int>, 5> cases = {{{2.0, 249}, {2.5, 312}, {4.0, 499}, {7.0, 874}, {7.5, 937}}};
  for (const auto& [seconds, samples] : cases) EXPECT_EQ(SampleCountFor(seconds), samples) << seconds;
}

TEST(Acquisition, DefaultSettingsBytes) {
  const std::array<std::uint8_t, 7> expected = {0xA9, 0x03, 0xFF, 0x00, 0x00, 0xF4, 0x01};
  // A default-constructed TScopeParams must encode to the same seven bytes as
  // DefaultRecordingSeconds with zeros for the two middle arguments and mark 500.
  EXPECT_EQ(TScopeParams{}.Bytes(), expected);
  EXPECT_EQ(ScopeParamsFrom(DefaultRecordingSeconds, 0, 0, 500).Bytes(), expected);
  const std::array<std::uint8_t, 7> negativeMark = {0xF9, 0x00, 0x02, 0x0F, 0x00, 0x18, 0xFC};
  // A negative mark still encodes into the seven bytes rather than being refused.
  EXPECT_EQ(ScopeParamsFrom(2.0, 2, 15, -1000).Bytes(), negativeMark);
}

TEST(Acquisition, TriggerListMapping) {
  // The mapping below relies on this order: item 0 maps to 0xFF, and items 1 and 2 map to channels
  // 1 and 2.
  ASSERT_STREQ(TriggerItems[0], "None");
  ASSERT_STREQ(TriggerItems[1], "LF");
  ASSERT_STREQ(TriggerItems[2], "HF");
  EXPECT_EQ(TriggerChannelForItem(0), 0xFF);
  EXPECT_EQ(TriggerChannelForItem(1), 1);
  EXPECT_EQ(TriggerChannelForItem(2), 2);
  EXPECT_EQ(TriggerChannelForItem(-1), 0xFF);  // nothing chosen
}

TEST(Acquisition, CollectsInBlocksOfEightWithThePollingHeld) {
  TFakeTimer timer;
  TAcquisition acquisition(timer);
  TFakeRequests link;
  std::vector<TBlock> served;
  AnswerWithIndices(link, served);
  std::vector<int> progress;
  // Every progress call must report the default total of 937 samples.
  acquisition.OnProgress = [&progress](int done, int total) {
    EXPECT_EQ(total, 937);
    progress.push_back(done);
  };

  // Collect without a Start runs on the default parameters, 937 samples.
  ASSERT_TRUE(acquisition.Collect(link));
  // 937 samples make 117 full blocks of eight (samples 0 to 935) plus one block holding sample
  // 936, so 118 requests; block 116 starts at 116 × 8 = 928.
  ASSERT_EQ(served.size(), 118u);
  EXPECT_EQ(served[116], TBlock(928, 8));
  EXPECT_EQ(served.back(), TBlock(936, 1));
  EXPECT_EQ(acquisition.Record.Count(), 937u);
  // Each Lf equals its index, so every sample lands at its own position with no shift between
  // blocks.
  for (int i = 0; i < 937; ++i) ASSERT_EQ(acquisition.Record.Lf(i), i) << i;
  EXPECT_EQ(acquisition.Record.Hf(936), -936);
  // Progress is reported before the first block (0) and after the last (937).
  EXPECT_EQ(progress.front(), 0);
  EXPECT_EQ(progress.back(), 937);
  // The default mark is 500, and MarkText labels only that index.
  EXPECT_EQ(acquisition.MarkIndex, 500);
  EXPECT_EQ(acquisition.MarkText(500), "M");
  EXPECT_EQ(acquisition.MarkText(499), "");
  const auto calls = link.Calls();
  // Hold must be the first request and Release the last, so the poll loop never runs between
  // blocks.
  EXPECT_EQ(calls.front(), "Hold");
  EXPECT_EQ(calls.back(), "Release");
}

TEST(Acquisition, OneFailedBlockIsRepeatedTwoFailuresStop) {
  TFakeTimer timer;
  // One acquisition serves both collections, so the second Collect must replace the 937-sample
  // record rather than append to it.
  TAcquisition acquisition(timer);
  {
    TFakeRequests link;
    std::vector<TBlock> served;
    AnswerWithIndices(link, served);
    // Block 0 succeeds, and block 1 fails once and succeeds on its repeat, giving 118 + 1 = 119
    // reads.
    link.QueueResults("ReadAcquisition", {true, false, true});
    ASSERT_TRUE(acquisition.Collect(link));
    EXPECT_EQ(link.CountOf("ReadAcquisition"), 119);
    // The repeat asks for the same block, samples 8 to 15, so Lf(8) is 8 with no gap.
    EXPECT_EQ(served[1], TBlock(8, 8));
    EXPECT_EQ(acquisition.Record.Count(), 937u);
    EXPECT_EQ(acquisition.Record.Lf(8), 8);
  }
  TFakeRequests link;
  std::vector<TBlock> served;
  AnswerWithIndices(link, served);
  // Blocks 0 and 1 succeed (16 samples); block 2 fails on its read and on its single repeat, so
  // Collect stops after 4 reads.
  link.QueueResults("ReadAcquisition", {true, true, false, false});
  EXPECT_FALSE(acquisition.Collect(link));
  EXPECT_EQ(link.CountOf("ReadAcquisition"), 4);
  EXPECT_EQ(acquisition.Record.Count(), 16u);  // the partial trace stays
  EXPECT_EQ(acquisition.Record.Lf(15), 15);
  // The hold is released on the failing path as well.
  EXPECT_TRUE(link.Released());
}

TEST(Acquisition, WaitsForTheStartBitThenTheEndBitOnAFreshStatus) {
  TFakeTimer timer;
  TAcquisition acquisition(timer);
  TStaleStatusLink link;
  std::vector<TBlock> served;
  AnswerWithIndices(link, served);
  // The status the link holds still says "complete" from the previous acquisition.
  link.Status.Bytes[35] = 0xC0;
  link.BoardFlags35 = 0x00;

  // Start's own fresh read replaces the stale 0xC0 with the board's 0x00, so the completion left
  // from before cannot end this wait.
  ASSERT_TRUE(acquisition.Start(link, ScopeParamsFrom(2.0, 0, 0, 10)));
  EXPECT_EQ(link.Calls(), (std::vector<std::string>{"StartAcquisition", "ReadFreshStatus"}));
  EXPECT_TRUE(timer.Armed);

  // With no bits set the tick stays Waiting in phase 0 and the timer stays armed.
  EXPECT_EQ(acquisition.Tick(), TTickOutcome::Waiting);
  EXPECT_EQ(acquisition.Phase(), 0);
  EXPECT_TRUE(timer.Armed);

  // Both bits in the tick that first sees the start bit: collection waits a tick.
  link.Status.Bytes[35] = 0xC0;
  // The tick that first sees the start bit only moves to phase 1, even with the end bit set, and
  // reads no samples.
  EXPECT_EQ(acquisition.Tick(), TTickOutcome::Waiting);
  EXPECT_EQ(acquisition.Phase(), 1);
  EXPECT_EQ(link.CountOf("ReadAcquisition"), 0);

  // The next tick sees the end bit, collects the 249 samples for 2.0 s and disarms the timer;
  // ticks after that return Idle.
  EXPECT_EQ(acquisition.Tick(), TTickOutcome::Collected);
  EXPECT_FALSE(timer.Armed);
  EXPECT_FALSE(acquisition.IsWaiting());
  EXPECT_EQ(acquisition.Record.Count(), 249u);
  EXPECT_EQ(acquisition.Tick(), TTickOutcome::Idle);
}

TEST(Acquisition, NoTickCountsBeforeAFreshStatus) {
  TFakeTimer timer;
  TAcquisition acquisition(timer);
  TStaleStatusLink link;
  link.Status.Bytes[35] = 0xC0;
  // Both Start's read and the first tick's read fail, so neither counts, and the byte still holds
  // the stale 0xC0.
  link.QueueResults("ReadFreshStatus", {false, false});
  ASSERT_TRUE(acquisition.Start(link, TScopeParams{}));

  EXPECT_EQ(acquisition.Tick(), TTickOutcome::Waiting);  // the second read fails too
  EXPECT_EQ(acquisition.Phase(), 0);
  EXPECT_EQ(acquisition.Tick(), TTickOutcome::Waiting);  // fresh now: bits clear
  EXPECT_EQ(acquisition.Phase(), 0);
  // Start plus two ticks make three fresh reads, and the stale 0xC0 never leads to a sample read.
  EXPECT_EQ(link.CountOf("ReadFreshStatus"), 3);
  EXPECT_EQ(link.CountOf("ReadAcquisition"), 0);
}

TEST(Acquisition, ALinkInTroubleEndsTheWaitOnlyWhenItsOwnStatusRequestFailsToo) {
  struct TCase {
    const char* Name;
    bool LinkOk, LinkFailed, StatusAnswers;
    TTickOutcome Outcome;
  };
  // LinkLost needs either a link that has given up (LinkFailed), or a link that is not OK whose
  // own status read also fails; a healthy link that loses one status keeps waiting.
  const TCase cases[] = {
      {"recovering, the board answers", false, false, true, TTickOutcome::Waiting},
      {"recovering, the board is gone", false, false, false, TTickOutcome::LinkLost},
      {"given up", true, true, false, TTickOutcome::LinkLost},
      {"healthy, one status lost", true, false, false, TTickOutcome::Waiting},
  };
  for (const TCase& c : cases) {
    TFakeTimer timer;
    TAcquisition acquisition(timer);
    TFakeRequests link;
    ASSERT_TRUE(acquisition.Start(link, TScopeParams{})) << c.Name;
    link.LinkOk = c.LinkOk;
    link.LinkFailed = c.LinkFailed;
    link.QueueResults("ReadFreshStatus", {c.StatusAnswers});
    EXPECT_EQ(acquisition.Tick(), c.Outcome) << c.Name;
    // The timer stays armed and the acquisition stays waiting exactly when the outcome is Waiting.
    EXPECT_EQ(timer.Armed, c.Outcome == TTickOutcome::Waiting) << c.Name;
    EXPECT_EQ(acquisition.IsWaiting(), c.Outcome == TTickOutcome::Waiting) << c.Name;
  }
}

TEST(Acquisition, ARefusedStartChangesNothing) {
  TFakeTimer timer;
  TAcquisition acquisition(timer);
  TFakeRequests link;
  link.QueueResults("StartAcquisition", {false});
  // A refused start leaves the timer off and the acquisition not waiting. Params keep the default
  // 937 samples instead of the 249 that 2.0 s would give, and no status read follows.
  EXPECT_FALSE(acquisition.Start(link, ScopeParamsFrom(2.0, 1, 3, 0)));
  EXPECT_FALSE(timer.Armed);
  EXPECT_FALSE(acquisition.IsWaiting());
  EXPECT_EQ(acquisition.Params.SampleCount, 937);
  EXPECT_EQ(link.Calls(), std::vector<std::string>{"StartAcquisition"});
}

TEST(Acquisition, AForgottenLinkIsNeverTouched) {
  TFakeTimer timer;
  TAcquisition acquisition(timer);
  TFakeRequests link;
  link.Status.Bytes[35] = 0xC0;
  ASSERT_TRUE(acquisition.Start(link, TScopeParams{}));
  // ForgetLink disarms the timer, and the next Tick returns Idle without a single call on the
  // link, even though its status says complete.
  acquisition.ForgetLink();
  EXPECT_FALSE(timer.Armed);
  const auto before = link.Calls().size();
  EXPECT_EQ(acquisition.Tick(), TTickOutcome::Idle);
  EXPECT_EQ(link.Calls().size(), before);
}

TEST(Acquisition, FileHeaderComesFromTheConnectedController) {
  TFakeRequests link;
  link.Identity = {1, 2, 3, 4, 5, 6, 7};
  link.Status.Bytes[0] = 20;
  link.Config.Bytes[0] = 75;
  link.Config.Bytes[1] = 90;
  // The header takes the identity as is, StatusCode from status byte 0, the LF and HF levels from
  // config bytes 0 and 1, and SavedAt from the argument.
  const TFanHeader header = FanHeaderFrom(link, 12345.5);
  EXPECT_EQ(header.Identity, link.Identity);
  EXPECT_EQ(header.StatusCode, 20);
  EXPECT_EQ(header.LevelLf, 75);
  EXPECT_EQ(header.LevelHf, 90);
  EXPECT_EQ(header.SavedAt, 12345.5);
}
