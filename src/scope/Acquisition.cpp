/*
 * Drives one acquisition on the board. Start sends the seven setting bytes and arms the wait
 * timer; each Tick rereads the status until the start bit and then the end bit appear. Collect
 * then reads the samples in blocks of up to eight into the TFan record, reporting progress after
 * each block. The timer is stopped on entry to every Tick and re-armed only while the wait goes
 * on. ForgetLink drops the link so that no later Tick touches it.
 */
#include "scope/Acquisition.h"

#include <algorithm>
#include <cmath>

std::uint16_t SampleCountFor(double seconds) {
  // 7.5 s gives 937.5, truncated to 937 samples.
  const long double quotient = static_cast<long double>(seconds) / static_cast<long double>(0.008);
  return static_cast<std::uint16_t>(std::trunc(quotient));
}

std::uint8_t TriggerChannelForItem(int itemIndex) {
  switch (itemIndex) {
    // Item 0 ("None") and any unknown index map to 0xFF, no trigger.
    case 1: return TriggerLf;
    case 2: return TriggerHf;
    default: return NoTrigger;
  }
}

std::array<std::uint8_t, 7> TScopeParams::Bytes() const {
  const auto mark = static_cast<std::uint16_t>(MarkOffset);
  // Every field is sent low byte first. The default mark 500 (0x01F4) becomes F4 01, and a mark of
  // -1 becomes FF FF through the unsigned cast.
  return {static_cast<std::uint8_t>(SampleCount), static_cast<std::uint8_t>(SampleCount >> 8), TriggerChannel,
          static_cast<std::uint8_t>(TriggerLevel), static_cast<std::uint8_t>(TriggerLevel >> 8),
          static_cast<std::uint8_t>(mark), static_cast<std::uint8_t>(mark >> 8)};
}

TScopeParams ScopeParamsFrom(double seconds, int triggerItem, int level, int mark) {
  TScopeParams params;
  params.SampleCount = SampleCountFor(seconds);
  params.TriggerChannel = TriggerChannelForItem(triggerItem);
  params.TriggerLevel = static_cast<std::uint16_t>(level);
  params.MarkOffset = static_cast<std::int16_t>(mark);
  return params;
}

bool TAcquisition::Start(TQr5Requests& link, const TScopeParams& params) {
  std::uint8_t settings[7];
  const auto bytes = params.Bytes();
  std::copy(bytes.begin(), bytes.end(), settings);
  // Nothing is stored before the request succeeds, so a refused start leaves the previous state
  // untouched.
  if (!link.StartAcquisition(settings)) return false;
  Params = params;
  Link = &link;
  Waiting = true;
  WaitPhase = 0;
  // The status the link holds may predate the start request (it is read only
  // every 64 polls) and still carry the bits of the previous acquisition.
  FreshStatusPending = !link.ReadFreshStatus();
  Timer.Start();
  return true;
}

TTickOutcome TAcquisition::Tick() {
  Timer.Stop();
  if (!Waiting || !Link) return TTickOutcome::Idle;
  // A link in trouble may come back; one that cannot answer the wait's own
  // status request either is gone, and waiting for the end bit is pointless.
  const bool troubled = Link->IsLinkFailed() || !Link->IsLinkOk();
  // While a fresh status is still pending, the held status may be stale and is not tested. A
  // failed fresh read ends the wait only when the link is also troubled; otherwise the next tick
  // retries.
  if (FreshStatusPending || troubled) {
    const bool fresh = Link->ReadFreshStatus();
    if (!fresh && troubled) {
      StopWaiting();
      return TTickOutcome::LinkLost;
    }
    FreshStatusPending = FreshStatusPending && !fresh;
  }
  if (!FreshStatusPending) {
    const TDeviceStatus status = Link->GetStatus();
    // The else-if moves at most one phase per tick, so the end bit counts only once the start bit
    // has been seen on an earlier tick; a stale end bit alone cannot finish the wait.
    if (WaitPhase == 0 && status.AcquisitionStarted()) {
      WaitPhase = 1;
    } else if (WaitPhase == 1 && status.AcquisitionComplete()) {
      // Waiting is cleared before Collect and the timer stays stopped, so no further tick starts a
      // second collection.
      Waiting = false;
      return Collect(*Link) ? TTickOutcome::Collected : TTickOutcome::CollectionFailed;
    }
  }
  Timer.Start();
  return TTickOutcome::Waiting;
}

void TAcquisition::StopWaiting() {
  Timer.Stop();
  Waiting = false;
}

void TAcquisition::ForgetLink() {
  StopWaiting();
  Link = nullptr;
}

std::string TAcquisition::MarkText(int pointIndex) const { return pointIndex == MarkIndex ? "M" : ""; }

bool TAcquisition::ReadBlock(TQr5Requests& link, std::uint16_t first, std::uint8_t count,
                             std::uint8_t* destination) {
  // Each block gets one retry; a second failure aborts the collection.
  return link.ReadAcquisition(first, count, destination) || link.ReadAcquisition(first, count, destination);
}

void TAcquisition::Report(int done) const {
  if (OnProgress) OnProgress(done, Params.SampleCount);
}

bool TAcquisition::Collect(TQr5Requests& link) {
  TPollingHold hold(link);
  Record.SetCount(0);
  Report(0);
  const int total = Params.SampleCount;
  std::uint8_t block[MaxSamplesPerBlock * TFan::SampleSize];
  for (int done = 0; done < total;) {
    // 937 samples are read as 117 blocks of 8 and a last block of 1, with Report called after each
    // of them.
    const int count = std::min(total - done, MaxSamplesPerBlock);
    if (!ReadBlock(link, static_cast<std::uint16_t>(done), static_cast<std::uint8_t>(count), block)) return false;
    for (int k = 0; k < count; ++k) Record.Append(block + k * TFan::SampleSize);
    // The mark is set only once a block has arrived, so a collection that fails on its first block
    // leaves the earlier MarkIndex.
    MarkIndex = Params.MarkOffset;
    done += count;
    Report(done);
  }
  return true;
}

bool TAcquisition::Load(const std::string& path, std::string& error) {
  if (!LoadFan(path, Record, error)) return false;
  // A loaded file carries no mark offset, so no point shows "M".
  MarkIndex = -1;
  return true;
}

TFanHeader FanHeaderFrom(TQr5Requests& link, TDateTime now) {
  TFanHeader header;
  header.Identity = link.DeviceIdentity();
  header.StatusCode = link.GetStatus().DeviceCode();
  const TDeviceConfig config = link.GetConfig();
  // The first two configuration bytes become the LF and HF levels of the file header.
  header.LevelLf = config.Bytes[0];
  header.LevelHf = config.Bytes[1];
  header.SavedAt = now;
  return header;
}
