#pragma once
// One timed acquisition run by the board: the settings sent with the start
// request, the wait for the board's start and end bits, and the collection of
// the samples in blocks of eight. No widgets: the form (or the command line)
// supplies the timer and shows the outcome.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "link/Qr5Requests.h"
#include "scope/AcquisitionFile.h"

inline constexpr std::uint8_t NoTrigger = 0xFF;
inline constexpr std::uint8_t TriggerLf = 1;
inline constexpr std::uint8_t TriggerHf = 2;
// The items of the trigger channel list, in this order.
inline constexpr std::array<const char*, 3> TriggerItems = {"None", "LF", "HF"};

inline constexpr double MinRecordingSeconds = 2.0;
inline constexpr double MaxRecordingSeconds = 7.5;
inline constexpr double DefaultRecordingSeconds = 7.5;
inline constexpr int MaxSamplesPerBlock = 8;

// Samples recorded in `seconds`: the quotient by 0.008, truncated. The divisor
// is the double nearest 0.008 (slightly above it) and the division is done in
// extended precision, so an exact multiple of 8 ms gives one sample less.
std::uint16_t SampleCountFor(double seconds);
// 1 for "LF", 2 for "HF", "no trigger" for anything else.
std::uint8_t TriggerChannelForItem(int itemIndex);

// The 7-byte block sent with the start request.
struct TScopeParams {
  std::uint16_t SampleCount = SampleCountFor(DefaultRecordingSeconds);
  std::uint8_t TriggerChannel = NoTrigger;
  std::uint16_t TriggerLevel = 0;  // 0 to 15
  std::int16_t MarkOffset = 500;   // the sample that carries "M", -1000 to 1000

  std::array<std::uint8_t, 7> Bytes() const;
};

TScopeParams ScopeParamsFrom(double seconds, int triggerItem, int level, int mark);

// The one-shot timer of the wait; the form's is a 500 ms widget timer, a test's
// only records whether it is armed.
class TWaitTimer {
public:
  virtual ~TWaitTimer() = default;
  virtual void Start() = 0;  // one tick after a full interval
  virtual void Stop() = 0;
};

enum class TTickOutcome {
  Idle,             // no acquisition waits (or its connection is gone)
  Waiting,          // the timer is armed again
  Collected,        // every sample read; the record holds the acquisition
  CollectionFailed,  // a block failed twice; the record holds what came before it
  LinkLost           // the link broke and a status request of the wait's own failed too
};

class TAcquisition {
public:
  static constexpr int TickMilliseconds = 500;

  explicit TAcquisition(TWaitTimer& timer) : Timer(timer) {}

  TScopeParams Params;
  TFan Record;
  int MarkIndex = -1;  // -1: no mark
  // Called with (0, total) before the first block and (done, total) after each block.
  std::function<void(int done, int total)> OnProgress;

  // Sends the settings; on success the wait begins. False: the board refused or
  // the link failed, and nothing changed.
  bool Start(TQr5Requests& link, const TScopeParams& params);
  // The timer's handler.
  TTickOutcome Tick();
  // Back to idle: the timer stops and a pending wait ends.
  void StopWaiting();
  // The connection has ended: never touch that controller again.
  void ForgetLink();

  bool IsWaiting() const { return Waiting; }
  int Phase() const { return WaitPhase; }
  // "M" for the LF point that carries the mark, "" for every other point.
  std::string MarkText(int pointIndex) const;

  // Reads all blocks with the polling held; false when a block failed twice.
  bool Collect(TQr5Requests& link);
  // A failed load leaves the acquisition as it was; a good one shows no mark.
  bool Load(const std::string& path, std::string& error);

private:
  bool ReadBlock(TQr5Requests& link, std::uint16_t first, std::uint8_t count, std::uint8_t* destination);
  void Report(int done) const;

  TWaitTimer& Timer;
  TQr5Requests* Link = nullptr;
  bool Waiting = false;
  bool FreshStatusPending = false;
  int WaitPhase = 0;  // 0: waiting for the start bit, 1: for the end bit
};

// The file header for the controller that is connected now, stamped with `now`.
TFanHeader FanHeaderFrom(TQr5Requests& link, TDateTime now);
