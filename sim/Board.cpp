/*
 * Simulates a board that answers request bodies. Handle first advances simulated time in fixed
 * steps, then dispatches on the first byte to a handler that returns a reply starting with the
 * command byte, or a refusal. Handlers share the login flag, a working and a stored configuration,
 * one pending block transfer, one scope acquisition and the event log. Each step moves noise and
 * intrusion levels on the LF and HF lines. When those levels cross the thresholds taken from the
 * working configuration, the output bits change, and every change to inputs or outputs is logged
 * as an event record stamped with device time. Test-side calls (ForceLevels, SetInputs, AddEvents
 * and others) advance time first, so their effects land at the current moment.
 */
#include "Board.h"

#include <algorithm>
#include <cmath>

#include "Bytes.h"
#include "DeviceTime.h"

namespace qr5sim {

namespace {

// Lines are simulated in 50 ms steps.
constexpr Board::Milliseconds StepMs = 50;
// After a long gap, at most 60000 / 50 = 1200 steps are replayed.
constexpr Board::Milliseconds MaxCatchUpMs = 60000;
// One intrusion lasts 3 s: a linear rise over 800 ms, a hold for 1200 ms, then a linear fall over
// 1000 ms.
constexpr Board::Milliseconds IntrusionRiseMs = 800, IntrusionHoldMs = 1200, IntrusionFallMs = 1000;
// The alarm stays on for 2 s after the lines were last above their threshold.
constexpr Board::Milliseconds AlarmHoldMs = 2000;
constexpr int MaxLevel = 127;
// Background noise walks within 0..12, below any intrusion peak.
constexpr int NoiseMax = 12;

// Commands whose reply the PC takes as success whatever it holds: refusing one
// with an empty echo would read as done, so the board stays silent instead and
// the request fails at the PC. Every other refusal is an empty echo.
bool AnyReplyMeansDone(std::uint8_t command) {
  switch (command) {
    case 'A': case 'B': case 'C': case 'D': case 'E': case 'G': case 'P': case 'R': case 'U': case 'X': return true;
    default: return false;
  }
}

// Holds the version block until an application download replaces it: device seconds of the
// download date at 0, the application version at 4 and the compiler version at 8.
VersionBlock FactoryVersions() {
  VersionBlock block{};
  PutU32(&block[0], DeviceSecondsFromCivil(2014, 3, 7, 15, 42, 0));
  PutU32(&block[4], 0x02010500);  // application 2.1.5.0
  PutU32(&block[8], 0x05010300);  // compiler 5.1.3.0
  return block;
}

// Builds the event record's input byte from the low four input bits, plus 0x10 when the BatteryOk
// output is clear and 0x80 for cable tamper. With inputs 0x2F, BatteryOk clear and no tamper, the
// byte is 0x0F | 0x10 = 0x1F.
std::uint8_t EventInputs(std::uint8_t inputs, std::uint8_t outputs, bool cableTamper) {
  std::uint8_t bits = inputs & 0x0F;
  if (!(outputs & iobit::BatteryOk)) bits |= 0x10;
  if (cableTamper) bits |= 0x80;
  return bits;
}

std::uint8_t EventOutputs(std::uint8_t outputs) {
  return outputs & (iobit::Alarm | iobit::TamperOut | iobit::Prealarm | iobit::Memory);
}

}  // namespace

// Received holds one flag per index, so a block sent twice counts once.
std::size_t Transfer::ReceivedCount() const {
  return static_cast<std::size_t>(std::count(Received.begin(), Received.end(), true));
}

// Working and Stored both start from the configured record, and device time starts from
// DeviceTimeAtStart at the clock's current reading.
Board::Board(const BoardSettings& settings, MonotonicClock clock)
    : Settings(settings), Clock(std::move(clock)), Random(settings.Seed), Working(settings.Config),
      Stored(settings.Config), VersionRecord(FactoryVersions()) {
  const Milliseconds now = Now();
  ClockBaseSeconds = settings.DeviceTimeAtStart;
  ClockBaseMs = now;
  LastStepMs = now;
  ScheduleNextIntrusion(now);
}

std::vector<std::uint8_t> Board::Handle(const std::vector<std::uint8_t>& requestBody) {
  // Note is cleared on every request, so it only ever describes the latest one.
  Note.clear();
  if (requestBody.empty()) {
    Note = "empty request";
    return {};
  }
  // Time is advanced before dispatch so that status, clock and events include everything up to
  // this request.
  Advance();
  const std::uint8_t command = requestBody[0];
  // The count includes refused commands.
  ++Executed[command];
  const Bytes payload(requestBody.begin() + 1, requestBody.end());
  // Before login, only the firmware version query and the login itself are served.
  if (!IsLoggedIn && command != '"' && command != '#') return Refuse(command, "not logged in");
  return Dispatch(command, payload);
}

Board::Bytes Board::Dispatch(std::uint8_t command, const Bytes& payload) {
  switch (command) {
    case '"': {
      // The reply is the command byte followed by the four bytes of the firmware version.
      Bytes reply{command};
      AppendU32(reply, Settings.FirmwareVersion);
      return reply;
    }
    case '#': return Login(payload);
    case '%': return Debug(payload);
    case '@': return ReadStatus();
    case 'A': return ReceiveBlock(payload);
    case 'B': return EndApplication();
    case 'C': return BeginTransfer(payload);
    case 'D': return SetClock(payload);
    case 'E': return ReadEvents(payload);
    case 'G': return ClearEventLog();
    case 'J': return ReadClock();
    case 'P': return StartAcquisition(payload);
    case 'Q': return ReadSamples(payload);
    case 'R': return WriteConfig(payload);
    case 'S': return ReadConfig();
    case 'T': return ReadIoWords();
    case 'U': return StoreConfig();
    case 'V': return ReadVersions();
    case 'X': return EndFirmware();
    default: return Refuse(command, "unknown command");
  }
}

Board::Bytes Board::Refuse(std::uint8_t command, const std::string& reason) {
  Note = reason;
  // Refusal gives an empty reply for those commands and a bare echo of the command byte for all
  // others.
  if (AnyReplyMeansDone(command)) return {};
  return {command};
}

// A new connection only drops the login; configuration, transfer and log are kept.
void Board::OnNewConnection() { IsLoggedIn = false; }

// The firmware version changes only if a completed firmware transfer asked for a restart. Unstored
// configuration writes are lost, and any scope run and pending transfer are dropped. The clock and
// the event log survive.
void Board::Restart() {
  if (WantsRestart) Settings.FirmwareVersion = FirmwareAfterRestart;
  WantsRestart = false;
  IsLoggedIn = false;
  Working = Stored;
  ScopeRunning = false;
  ScopeSamples.clear();
  Pending.reset();
}

Board::Bytes Board::Login(const Bytes& payload) {
  std::string text;
  // Each byte is unmasked with LoginMask, and the text ends at the first byte that unmasks to
  // zero.
  for (std::uint8_t masked : payload) {
    const auto c = static_cast<std::uint8_t>(masked ^ LoginMask);
    if (c == 0) break;
    text.push_back(static_cast<char>(c));
  }
  // The stored record, as after a restart: a password written but not stored
  // is not yet the board's.
  IsLoggedIn = text == ConfigPassword(Stored);
  if (!IsLoggedIn) Note = "wrong password";
  // A wrong password still gets a normal reply, with 0 in place of 1.
  return {'#', static_cast<std::uint8_t>(IsLoggedIn ? 1 : 0)};
}

// Status layout: device code at 0, event count at 1 (capped at 0xFFFF), inputs at 3, outputs at 5,
// level word at 7, LF×4 at 13, HF×8 at 15, flags at 35 and identity from 50. Bytes not named stay
// zero. The identity must fit in StatusSize − 50 bytes.
std::array<std::uint8_t, StatusSize> Board::Status() const {
  std::array<std::uint8_t, StatusSize> status{};
  status[0] = Settings.DeviceCode;
  PutU16(&status[1], static_cast<std::uint16_t>(std::min<std::size_t>(Events.size(), 0xFFFF)));
  status[3] = InputBits;
  status[5] = OutputBits;
  PutU32(&status[7], LevelWord());
  PutI16(&status[13], static_cast<std::int16_t>(CurrentLf * 4));
  PutI16(&status[15], static_cast<std::int16_t>(CurrentHf * 8));
  std::uint8_t flags = 0;
  if (CableTamper) flags |= 0x08;
  if (ScopeRunning) flags |= 0x40;
  if (AcquisitionComplete()) flags |= 0x80;
  status[35] = flags;
  std::copy(Settings.DeviceIdentity.begin(), Settings.DeviceIdentity.end(), status.begin() + 50);
  return status;
}

Board::Bytes Board::ReadStatus() {
  const auto status = Status();
  Bytes reply{'@'};
  reply.insert(reply.end(), status.begin(), status.end());
  return reply;
}

// Each level is divided by 8 and capped at 15, with LF in bits 4–7 and HF in bits 8–11. LF 100 and
// HF 127 give (12 << 4) | (15 << 8) = 0xFC0.
std::uint32_t Board::LevelWord() const {
  const auto nibble = [](int level) { return static_cast<std::uint32_t>(std::min(15, level / 8)); };
  return (nibble(CurrentLf) << 4) | (nibble(CurrentHf) << 8);
}

Board::Bytes Board::ReadIoWords() {
  Bytes reply{'T'};
  AppendU32(reply, LevelWord());
  // The input byte and the output byte are each followed by a zero byte.
  reply.insert(reply.end(), {InputBits, 0, OutputBits, 0});
  return reply;
}

Board::Bytes Board::ReadConfig() {
  Bytes reply{'S'};
  reply.insert(reply.end(), Working.begin(), Working.end());
  return reply;
}

Board::Bytes Board::WriteConfig(const Bytes& payload) {
  if (payload.size() != ConfigSize) return Refuse('R', "configuration must be 70 bytes");
  ConfigBytes config{};
  std::copy(payload.begin(), payload.end(), config.begin());
  // A rejected record leaves Working unchanged.
  if (!IsAcceptableConfig(config)) return Refuse('R', "password field has no terminator");
  // Only the working copy changes; login keeps using the stored password until 'U' stores it.
  Working = config;
  return Ack('R');
}

Board::Bytes Board::StoreConfig() {
  std::string error;
  // Without a persister, storing always succeeds; a failing persister leaves Stored as it was.
  if (Persister && !Persister(Working, error)) return Refuse('U', "storing failed: " + error);
  Stored = Working;
  return Ack('U');
}

Board::Bytes Board::SetClock(const Bytes& payload) {
  if (payload.size() != 4) return Refuse('D', "clock must be 4 bytes");
  // The new base is anchored at the current monotonic time, so the clock counts on from this
  // moment.
  ClockBaseSeconds = GetU32(payload.data());
  ClockBaseMs = Now();
  return Ack('D');
}

std::uint64_t Board::DeviceMillisecondsAt(Milliseconds at) const {
  // A time before the base counts as zero elapsed. A base of 1000 s with 2500 ms elapsed gives
  // 1002500 ms.
  const Milliseconds elapsed = std::max<Milliseconds>(0, at - ClockBaseMs);
  return static_cast<std::uint64_t>(ClockBaseSeconds) * 1000 + static_cast<std::uint64_t>(elapsed);
}

std::uint32_t Board::DeviceSeconds() const { return static_cast<std::uint32_t>(DeviceMillisecondsAt(Now()) / 1000); }

Board::Bytes Board::ReadClock() {
  Bytes reply{'J'};
  AppendU32(reply, DeviceSeconds());
  return reply;
}

Board::Bytes Board::ReadVersions() {
  Bytes reply{'V'};
  reply.insert(reply.end(), VersionRecord.begin(), VersionRecord.end());
  return reply;
}

Board::Bytes Board::ReadEvents(const Bytes& payload) {
  // The payload is a 2-byte first index followed by a 1-byte count.
  if (payload.size() != 3) return Refuse('E', "event request must be 3 bytes");
  const std::size_t first = GetU16(payload.data());
  const std::size_t available = first < Events.size() ? Events.size() - first : 0;
  // The count is limited by the request, by MaxEventsPerReply and by what remains after first.
  // With 10 events, first 8 and 5 requested, the reply carries 2 records and Note says so. A first
  // index past the end gives a bare 'E'.
  const std::size_t count = std::min({static_cast<std::size_t>(payload[2]), MaxEventsPerReply, available});
  if (count < payload[2]) Note = "only " + std::to_string(count) + " records available";
  Bytes reply{'E'};
  for (std::size_t i = 0; i < count; ++i) {
    const EventRecord& record = Events[first + i];
    reply.insert(reply.end(), record.begin(), record.end());
  }
  return reply;
}

Board::Bytes Board::ClearEventLog() {
  Events.clear();
  return Ack('G');
}

bool Board::AcquisitionComplete() const {
  // Complete once SampleCount × SampleMilliseconds have passed since the start; never complete
  // while nothing is running.
  return ScopeRunning && Now() >= ScopeStartMs + Scope.SampleCount * SampleMilliseconds;
}

Board::Bytes Board::StartAcquisition(const Bytes& payload) {
  // Any start request ends the previous acquisition, so that its "complete"
  // can never be read as the new one's.
  ScopeRunning = false;
  ScopeSamples.clear();
  // Layout: sample count (2 bytes), trigger channel, trigger level (2 bytes), mark offset (signed,
  // 2 bytes). A malformed request has still ended the previous run.
  if (payload.size() != 7) return Refuse('P', "acquisition settings must be 7 bytes");
  ScopeSettings settings;
  settings.SampleCount = GetU16(&payload[0]);
  settings.TriggerChannel = payload[2];
  settings.TriggerLevel = GetU16(&payload[3]);
  settings.MarkOffset = GetI16(&payload[5]);
  if (settings.SampleCount == 0 || settings.SampleCount > MaxScopeSamples)
    return Refuse('P', "sample count must be 1.." + std::to_string(MaxScopeSamples));
  if (settings.TriggerChannel != 1 && settings.TriggerChannel != 2 && settings.TriggerChannel != 0xFF)
    return Refuse('P', "trigger channel must be 1, 2 or 255");
  if (settings.TriggerLevel > 15) return Refuse('P', "trigger level must be 0..15");
  Scope = settings;
  ScopeRunning = true;
  ScopeStartMs = Now();
  // The number changes the seed, so each acquisition gets different noise.
  ++AcquisitionNumber;
  // Samples exist from the start, but ReadSamples refuses them until the acquisition time has
  // passed.
  ScopeSamples = SynthesiseAcquisition();
  return Ack('P');
}

// A quiet trace with one disturbance centred on the mark, above the trigger
// level on the trigger channel (on both lines without a trigger).
std::vector<ScopeSample> Board::SynthesiseAcquisition() {
  // The result depends only on the seed and the acquisition number, so it can be repeated.
  std::mt19937 random(Settings.Seed * 7919u + AcquisitionNumber);
  std::uniform_int_distribution<int> noise(0, NoiseMax);
  // The peak is TriggerLevel × 8 + 16, capped at 127, or 48 with no trigger channel. Level 10
  // gives 96; level 15 gives 136, capped to 127.
  const int peak = std::min(MaxLevel, Scope.TriggerChannel == 0xFF ? 48 : Scope.TriggerLevel * 8 + 16);
  const bool bumpLf = Scope.TriggerChannel != 2;
  const bool bumpHf = Scope.TriggerChannel != 1;
  std::vector<ScopeSample> samples(Scope.SampleCount);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // A Gaussian bump 25 samples wide around MarkOffset: 25 samples away it is peak × e⁻¹, about
    // 37 % of the peak. An offset outside the trace leaves only the bump's tail, or none, in the
    // samples.
    const double distance = (static_cast<double>(i) - Scope.MarkOffset) / 25.0;
    const int bump = static_cast<int>(peak * std::exp(-distance * distance));
    const int lf = std::min(MaxLevel, noise(random) + (bumpLf ? bump : 0));
    const int hf = std::min(MaxLevel, noise(random) + (bumpHf ? bump : 0));
    ScopeSample& sample = samples[i];
    // Each sample holds its index, LF×4 and HF×8, scaled as in the status record.
    PutU16(&sample[0], static_cast<std::uint16_t>(i));
    PutI16(&sample[2], static_cast<std::int16_t>(lf * 4));
    PutI16(&sample[4], static_cast<std::int16_t>(hf * 8));
  }
  return samples;
}

Board::Bytes Board::ReadSamples(const Bytes& payload) {
  if (payload.size() != 3) return Refuse('Q', "sample request must be 3 bytes");
  if (!AcquisitionComplete()) return Refuse('Q', "no complete acquisition");
  const std::size_t first = GetU16(payload.data());
  const std::size_t count = payload[2];
  if (count > MaxSamplesPerReply) return Refuse('Q', "at most 14 samples per request");
  // The sum is size_t, so a 16-bit first plus an 8-bit count cannot wrap.
  if (first + count > ScopeSamples.size()) return Refuse('Q', "beyond the recorded samples");
  Bytes reply{'Q'};
  for (std::size_t i = first; i < first + count; ++i)
    reply.insert(reply.end(), ScopeSamples[i].begin(), ScopeSamples[i].end());
  return reply;
}

Board::Bytes Board::BeginTransfer(const Bytes& payload) {
  // The payload is a 2-byte block count followed by a 1-byte block size.
  if (payload.size() != 3) return Refuse('C', "begin must be 3 bytes");
  const std::uint16_t count = GetU16(payload.data());
  const std::uint8_t size = payload[2];
  if (count == 0) return Refuse('C', "block count 0");
  if (size == 0 || size > 229) return Refuse('C', "block size must be 1..229");
  Transfer transfer;
  transfer.BlockCount = count;
  transfer.BlockSize = size;
  // A new begin replaces any pending transfer, and the blocks it had received are lost.
  transfer.Data.assign(static_cast<std::size_t>(count) * size, 0);
  transfer.Received.assign(count, false);
  Pending = std::move(transfer);
  return Ack('C');
}

Board::Bytes Board::ReceiveBlock(const Bytes& payload) {
  if (!Pending) return Refuse('A', "no transfer begun");
  if (payload.size() < 2) return Refuse('A', "block without index");
  const std::uint16_t index = GetU16(payload.data());
  if (index >= Pending->BlockCount)
    return Refuse('A', "block " + std::to_string(index) + " beyond count " + std::to_string(Pending->BlockCount));
  // payload.size() ≥ 2 was checked above, so the subtraction cannot wrap.
  if (payload.size() - 2 != Pending->BlockSize)
    return Refuse('A', "block of " + std::to_string(payload.size() - 2) + " bytes, expected " +
                           std::to_string(Pending->BlockSize));
  // The block goes to index × BlockSize; sending the same index again overwrites it.
  std::copy(payload.begin() + 2, payload.end(),
            Pending->Data.begin() + static_cast<std::ptrdiff_t>(index) * Pending->BlockSize);
  Pending->Received[index] = true;
  return Ack('A');
}

bool Board::TransferComplete() const { return Pending && Pending->ReceivedCount() == Pending->BlockCount; }

Board::Bytes Board::EndApplication() {
  if (!Pending) return Refuse('B', "no transfer begun");
  if (!TransferComplete())
    return Refuse('B', "missing blocks: " + std::to_string(Pending->BlockCount - Pending->ReceivedCount()));
  const auto& data = Pending->Data;
  // Blocks may pad the data beyond the image; only the first ApplicationImageSize bytes are
  // checked.
  if (data.size() < ApplicationImageSize) return Refuse('B', "image shorter than 54036 bytes");
  std::uint32_t sum = 0;
  // The checksum is the byte sum of the image, skipping bytes 12–15, which hold the expected
  // 32-bit sum. The sum wraps modulo 2³².
  for (std::size_t i = 0; i < ApplicationImageSize; ++i)
    if (i < 12 || i >= 16) sum += data[i];
  if (sum != GetU32(&data[12])) return Refuse('B', "image checksum mismatch");
  // On a refusal, Pending stays in place, so missing blocks can be sent and the end request
  // repeated.
  std::copy(data.begin(), data.begin() + VersionSize, VersionRecord.begin());
  FinishTransfer(TransferKind::Application);
  return Ack('B');
}

Board::Bytes Board::EndFirmware() {
  if (!Pending) return Refuse('X', "no transfer begun");
  if (!TransferComplete())
    return Refuse('X', "missing blocks: " + std::to_string(Pending->BlockCount - Pending->ReceivedCount()));
  const auto& data = Pending->Data;
  // The configured next version wins; otherwise the first four bytes of the data give it. The new
  // version takes effect only at Restart.
  FirmwareAfterRestart = Settings.NextFirmwareVersion ? *Settings.NextFirmwareVersion
                         : data.size() >= 4           ? GetU32(data.data())
                                                      : Settings.FirmwareVersion;
  WantsRestart = true;
  FinishTransfer(TransferKind::Firmware);
  return Ack('X');
}

void Board::FinishTransfer(TransferKind kind) {
  // Any finished transfer empties the event log. The callback runs after Pending is reset, so it
  // sees no transfer in progress.
  Events.clear();
  Finished = {kind, std::move(*Pending)};
  Pending.reset();
  if (TransferDone) TransferDone(Finished);
}

Board::Bytes Board::Debug(const Bytes& payload) {
  // The first payload bytes choose the request: 1,0 dumps memory, 1,2 tests RAM and 5 sends a
  // terminal line.
  if (payload.size() >= 2 && payload[0] == 1 && payload[1] == 0) return DumpMemory(payload);
  if (payload.size() >= 2 && payload[0] == 1 && payload[1] == 2) return TestMemory(payload);
  if (!payload.empty() && payload[0] == 5) return TerminalLine(payload);
  return Refuse('%', "unknown debug request");
}

// Status record at 0x1000, working configuration at 0x2000, a fixed pattern elsewhere.
std::uint8_t Board::MemoryByte(std::uint32_t address) const {
  // Status is rebuilt for each byte, so a dump shows the live record.
  if (address >= 0x1000 && address < 0x1000 + StatusSize) return Status()[address - 0x1000];
  if (address >= 0x2000 && address < 0x2000 + ConfigSize) return Working[address - 0x2000];
  // Outside the two windows the byte depends only on the address, so repeated dumps of the same
  // address agree.
  const std::uint32_t folded = address ^ (address >> 8) ^ (address >> 16) ^ (address >> 24);
  return static_cast<std::uint8_t>(folded * 0x1D + 0x5A);
}

Board::Bytes Board::DumpMemory(const Bytes& payload) {
  // Layout: two selector bytes, a 4-byte address at 2, the count at 6 and one more byte at 7.
  if (payload.size() != 8) return Refuse('%', "dump request must be 8 bytes");
  const std::uint32_t address = GetU32(&payload[2]);
  const std::size_t count = payload[6];
  if (count > MaxDumpBytes) return Refuse('%', "at most 223 bytes per dump");
  Bytes reply{'%'};
  reply.insert(reply.end(), payload.begin(), payload.end());
  // The address wraps at 32 bits for dumps near the top of the range.
  for (std::size_t i = 0; i < count; ++i) reply.push_back(MemoryByte(address + static_cast<std::uint32_t>(i)));
  return reply;
}

Board::Bytes Board::TestMemory(const Bytes& payload) {
  if (payload.size() != 8) return Refuse('%', "RAM test request must be 8 bytes");
  const std::int64_t address = GetI32(&payload[2]);
  // Bytes 6 and 7 become bits 16–23 and 8–15 of the size. Bytes 1 and 0x80 give 0x18000, which is
  // 98304.
  const std::int64_t size = (static_cast<std::int64_t>(payload[6]) << 16) | (static_cast<std::int64_t>(payload[7]) << 8);
  std::int32_t result = 0;
  // A failure of −1 is always reported. Any other failure is reported only when it falls inside
  // [address, address + size); otherwise the result is 0.
  if (RamFailure && *RamFailure == -1) {
    result = -1;
  } else if (RamFailure && *RamFailure >= address && *RamFailure < address + size) {
    result = *RamFailure;
  }
  // The reply is '%', the two selector bytes, the 4-byte result and the two size bytes.
  Bytes reply{'%', payload[0], payload[1]};
  const std::size_t at = reply.size();
  reply.resize(at + 4);
  PutI32(&reply[at], result);
  reply.push_back(payload[6]);
  reply.push_back(payload[7]);
  return reply;
}

Board::Bytes Board::TerminalLine(const Bytes& payload) {
  if (payload.size() < 2) return Refuse('%', "terminal request without length");
  const std::size_t declared = payload[1];
  // Bytes beyond the declared length are ignored, and the text ends at its first NUL.
  if (payload.size() < 2 + declared) return Refuse('%', "terminal text shorter than its length");
  std::string line(payload.begin() + 2, payload.begin() + 2 + static_cast<std::ptrdiff_t>(declared));
  line = line.substr(0, line.find('\0'));
  std::string answer = Terminal ? Terminal(line) : std::string("ERROR: no interpreter");
  // The reply carries its length byte and ends with a NUL.
  if (answer.size() > MaxTerminalText) answer.resize(MaxTerminalText);
  Bytes reply{'%', 5, static_cast<std::uint8_t>(answer.size())};
  reply.insert(reply.end(), answer.begin(), answer.end());
  reply.push_back(0);
  return reply;
}

// --- The sensing lines -------------------------------------------------

void Board::Advance() {
  const Milliseconds now = Now();
  // After a long idle gap only the last 60 s are simulated. Ten minutes idle replays 1200 steps,
  // not 12000.
  if (now - LastStepMs > MaxCatchUpMs) LastStepMs = now - MaxCatchUpMs;
  // Step times advance in exact 50 ms increments; a remainder under 50 ms waits for the next call.
  while (LastStepMs + StepMs <= now) {
    LastStepMs += StepMs;
    Step(LastStepMs);
  }
}

int Board::NoiseStep(int level) {
  // A random walk of ±2 per step, clamped to 0..NoiseMax.
  std::uniform_int_distribution<int> delta(-2, 2);
  return std::clamp(level + delta(Random), 0, NoiseMax);
}

int Board::IntrusionLevel(Milliseconds at, int peak) const {
  // A negative start means there has been no intrusion.
  if (IntrusionStartMs < 0 || at < IntrusionStartMs) return 0;
  const Milliseconds t = at - IntrusionStartMs;
  // With a peak of 60, t = 400 ms gives 60 × 400 / 800 = 30.
  if (t < IntrusionRiseMs) return static_cast<int>(peak * t / IntrusionRiseMs);
  if (t < IntrusionRiseMs + IntrusionHoldMs) return peak;
  const Milliseconds fall = t - IntrusionRiseMs - IntrusionHoldMs;
  // With a peak of 60, 250 ms into the fall gives 60 × 750 / 1000 = 45.
  if (fall < IntrusionFallMs) return static_cast<int>(peak * (IntrusionFallMs - fall) / IntrusionFallMs);
  return 0;
}

// The configured sensitivity (0..255) on the scale of the line levels (0..127).
int Board::Threshold(std::size_t configField) const { return std::max(1, Working[configField] * MaxLevel / 255); }

void Board::Step(Milliseconds at) {
  NoiseLf = NoiseStep(NoiseLf);
  NoiseHf = NoiseStep(NoiseHf);
  // Peaks land 8–40 above the threshold and are capped at 127; the threshold is field × 127 / 255
  // (at least 1), so a field of 200 gives 99.
  if (Settings.IntrusionEverySeconds > 0 && at >= NextIntrusionMs) {
    IntrusionStartMs = at;
    std::uniform_int_distribution<int> extra(8, 40);
    std::uniform_int_distribution<int> which(0, 2);  // LF, HF or both
    const int line = which(Random);
    // A draw of 1 means HF only, so LF gets no peak; a draw of 0 means LF only.
    IntrusionPeakLf = line != 1 ? std::min(MaxLevel, Threshold(configfield::LevelLf) + extra(Random)) : 0;
    IntrusionPeakHf = line != 0 ? std::min(MaxLevel, Threshold(configfield::LevelHf) + extra(Random)) : 0;
    ScheduleNextIntrusion(at);
  }
  // Forced levels override noise and intrusions, but intrusions keep being scheduled underneath.
  if (ForcedLevels) {
    CurrentLf = ForcedLevels->first;
    CurrentHf = ForcedLevels->second;
  } else {
    CurrentLf = std::max(NoiseLf, IntrusionLevel(at, IntrusionPeakLf));
    CurrentHf = std::max(NoiseHf, IntrusionLevel(at, IntrusionPeakHf));
  }
  UpdateOutputsFromLines(at);
}

void Board::ScheduleNextIntrusion(Milliseconds from) {
  if (Settings.IntrusionEverySeconds <= 0) return;
  // Gaps are exponential with a mean of IntrusionEverySeconds, and never shorter than 5 s.
  std::exponential_distribution<double> gap(1.0 / Settings.IntrusionEverySeconds);
  NextIntrusionMs = from + std::max<Milliseconds>(5000, static_cast<Milliseconds>(gap(Random) * 1000.0));
}

// Outputs change only on the lines' own edges, so bits set by steering stay
// until the lines say otherwise.
void Board::UpdateOutputsFromLines(Milliseconds at) {
  // Thresholds come from the working copy, so a written but unstored sensitivity applies at once.
  const int lfThreshold = Threshold(configfield::LevelLf);
  const int hfThreshold = Threshold(configfield::LevelHf);
  const bool above = CurrentLf > lfThreshold || CurrentHf > hfThreshold;
  // Prealarm is at two thirds of the threshold in integer arithmetic: a threshold of 99 gives 66.
  const bool prealarm = CurrentLf > lfThreshold * 2 / 3 || CurrentHf > hfThreshold * 2 / 3;
  std::uint8_t outputs = OutputBits;
  // Every step above the threshold pushes the hold forward, so the alarm ends 2 s after the last
  // such step.
  if (above) AlarmHoldUntilMs = at + AlarmHoldMs;
  const bool alarm = above || at < AlarmHoldUntilMs;
  if (alarm != LinesAboveThreshold) {
    // Raising the alarm also sets Memory; dropping it leaves Memory set until a rising Reset input
    // clears it.
    outputs = alarm ? (outputs | iobit::Alarm | iobit::Memory) : (outputs & ~iobit::Alarm);
    LinesAboveThreshold = alarm;
  }
  if (prealarm != LinesAbovePrealarm) {
    outputs = prealarm ? (outputs | iobit::Prealarm) : (outputs & ~iobit::Prealarm);
    LinesAbovePrealarm = prealarm;
  }
  // Only a change in the output byte logs an event.
  if (outputs != OutputBits) {
    OutputBits = outputs;
    LogEvent(at);
  }
}

void Board::StartIntrusion() {
  // Advancing first makes the intrusion start now rather than inside replayed steps. Both lines
  // peak 24 above their threshold.
  Advance();
  IntrusionStartMs = Now();
  IntrusionPeakLf = std::min(MaxLevel, Threshold(configfield::LevelLf) + 24);
  IntrusionPeakHf = std::min(MaxLevel, Threshold(configfield::LevelHf) + 24);
}

void Board::ForceLevels(int lf, int hf) {
  Advance();
  // The forced levels and the resulting outputs apply at once, without waiting for a step.
  ForcedLevels = std::make_pair(std::clamp(lf, 0, MaxLevel), std::clamp(hf, 0, MaxLevel));
  CurrentLf = ForcedLevels->first;
  CurrentHf = ForcedLevels->second;
  UpdateOutputsFromLines(Now());
}

void Board::ReleaseLevels() {
  Advance();
  // The levels stay where they are until the next step recomputes them from noise and intrusions.
  ForcedLevels.reset();
}

// --- Inputs, outputs and the event log --------------------------------

void Board::SetInputs(std::uint8_t inputs) {
  Advance();
  // Both edge checks compare the old and new inputs, so they must run before InputBits is
  // overwritten.
  const bool resetRises = (inputs & iobit::Reset) && !(InputBits & iobit::Reset);
  const bool tamperChanged = (inputs ^ InputBits) & iobit::Tamper;
  if (inputs == InputBits) return;
  InputBits = inputs;
  // A rising Reset clears Memory, and the Tamper input is mirrored into TamperOut.
  if (resetRises) OutputBits &= ~iobit::Memory;
  if (tamperChanged)
    OutputBits = (inputs & iobit::Tamper) ? (OutputBits | iobit::TamperOut) : (OutputBits & ~iobit::TamperOut);
  LogEvent(Now());
}

void Board::SetOutputs(std::uint8_t outputs) {
  Advance();
  if (outputs == OutputBits) return;
  OutputBits = outputs;
  LogEvent(Now());
}

void Board::SetCableTamper(bool on) {
  Advance();
  if (on == CableTamper) return;
  CableTamper = on;
  LogEvent(Now());
}

bool Board::SetPassword(const std::string& password) {
  // Stored is set only after Working accepted the password.
  return SetConfigPassword(Working, password) && SetConfigPassword(Stored, password);
}

EventRecord Board::MakeEvent(std::uint64_t deviceMilliseconds, std::uint8_t inputs, std::uint8_t outputs,
                             std::uint32_t extIo, std::uint16_t aux) const {
  EventRecord record{};
  // Layout: milliseconds within the second at 0, seconds at 2, aux at 6, inputs at 8, outputs at 9
  // and extIo at 10. A time of 1002500 ms gives 500 and 1002.
  PutU16(&record[0], static_cast<std::uint16_t>(deviceMilliseconds % 1000));
  PutU32(&record[2], static_cast<std::uint32_t>(deviceMilliseconds / 1000));
  PutU16(&record[6], aux);
  record[8] = inputs;
  record[9] = outputs;
  PutU32(&record[10], extIo);
  return record;
}

void Board::LogEvent(Milliseconds at) {
  // LF goes in the low byte and HF in the high byte; both are at most 127.
  const auto aux = static_cast<std::uint16_t>(CurrentLf | (CurrentHf << 8));
  AppendEvent(MakeEvent(DeviceMillisecondsAt(at), EventInputs(InputBits, OutputBits, CableTamper),
                        EventOutputs(OutputBits), 0, aux));
}

void Board::AppendEvent(const EventRecord& record) {
  // A capacity of 0 logs nothing; a full log drops its oldest records first.
  if (Settings.EventCapacity == 0) return;
  while (Events.size() >= Settings.EventCapacity) Events.pop_front();
  Events.push_back(record);
}

// Device milliseconds in [begin, end], in time order; with unordered events
// about every fourth falls in the same second as the one before it.
std::vector<std::uint64_t> Board::EventTimes(std::uint64_t begin, std::uint64_t end, std::size_t count) {
  // Both bounds are inclusive. With unordered events, each time after the first has a 1 in 4
  // chance of being moved into the previous time's second, clamped to the range, and the times are
  // then sorted again.
  std::uniform_int_distribution<std::uint64_t> when(begin, end);
  std::vector<std::uint64_t> times(count);
  for (auto& t : times) t = when(Random);
  std::sort(times.begin(), times.end());
  if (!Settings.EventsUnordered) return times;
  std::uniform_int_distribution<int> pick(0, 3), millisecond(0, 999);
  for (std::size_t i = 1; i < times.size(); ++i) {
    if (pick(Random) != 0) continue;
    // A previous time of 12345 ms gives second 12000, so the moved time falls in 12000..12999.
    const std::uint64_t second = times[i - 1] / 1000 * 1000;
    times[i] = std::clamp<std::uint64_t>(second + static_cast<std::uint64_t>(millisecond(Random)), begin, end);
  }
  std::sort(times.begin(), times.end());
  return times;
}

std::uint64_t Board::LatestEventMilliseconds() const {
  std::uint64_t latest = 0;
  for (const EventRecord& record : Events)
    latest = std::max(latest, static_cast<std::uint64_t>(GetU32(&record[2])) * 1000 + GetU16(&record[0]));
  return latest;
}

// Plausible history between the latest logged event (or some hours back) and
// now: each record changes one input or output from the one before it in time.
// Unordered events are then logged shuffled, as a board whose clock was set
// back would have them, so that the PC's sort has work to do.
void Board::AddEvents(std::size_t count) {
  // A count of 0 returns without advancing time.
  if (count == 0) return;
  Advance();
  const std::uint64_t end = DeviceMillisecondsAt(Now());
  std::uint64_t begin = 0;
  if (!Events.empty()) {
    // New history starts just after the latest logged event. With an empty log it starts 15
    // minutes per event before now: 8 events reach 2 hours back.
    begin = LatestEventMilliseconds() + 1;
  } else {
    const std::uint64_t span = static_cast<std::uint64_t>(count) * 15 * 60 * 1000;
    begin = end > span ? end - span : 0;
  }
  // If the latest event is later than now, every generated time equals now.
  begin = std::min(begin, end);
  const std::vector<std::uint64_t> times = EventTimes(begin, end, count);

  std::uint8_t inputs = iobit::Arm;
  std::uint8_t outputs = 0;
  std::uint32_t extIo = 0;
  std::uniform_int_distribution<int> change(0, 9);
  std::uniform_int_distribution<int> level(0, 120);
  std::uniform_int_distribution<int> extBit(0, 31);
  std::vector<EventRecord> records;
  records.reserve(count);
  for (std::uint64_t t : times) {
    switch (change(Random)) {
      case 0: inputs ^= 0x02; break;   // ARM
      case 1: inputs ^= 0x04; break;   // ATM
      case 2: inputs ^= 0x01; outputs ^= 0x02; break;  // tamper box and its output
      case 3: inputs ^= 0x10; break;   // low battery
      case 4: inputs ^= 0x80; break;   // cable tamper
      case 5: outputs ^= 0x08; break;  // SP1
      case 6: outputs ^= 0x10; break;  // SP2
      case 7: extIo ^= 1u << extBit(Random); break;
      default:
        // Setting the alarm also sets memory (0x20); clearing it keeps memory.
        if (outputs & 0x01) outputs &= ~0x01; else outputs |= 0x21;  // alarm with memory
        break;
    }
    const auto aux = static_cast<std::uint16_t>(level(Random) | (level(Random) << 8));
    records.push_back(MakeEvent(t, inputs, outputs, extIo, aux));
  }
  // Shuffling happens after each record has been built from its predecessor in time, so the
  // one-change rule holds in time order.
  if (Settings.EventsUnordered) std::shuffle(records.begin(), records.end(), Random);
  for (const EventRecord& record : records) AppendEvent(record);
}

}  // namespace qr5sim
