#pragma once
// The simulated controller board: answers request bodies (command + payload)
// with reply bodies, keeps the board's records, and moves its two sensing
// lines with time. No I/O: the clock is injected and configuration storage
// goes through a callback, so tests drive it directly.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "BoardConfig.h"

namespace qr5sim {

inline constexpr std::size_t StatusSize = 74, EventSize = 14, VersionSize = 36, SampleSize = 16;
inline constexpr std::size_t MaxEventsPerReply = 16;    // 16 x 14 = 224 payload bytes
inline constexpr std::size_t MaxSamplesPerReply = 14;   // 14 x 16 = 224 payload bytes
inline constexpr std::size_t MaxDumpBytes = 223;        // 8 header bytes + 223 = 231
inline constexpr std::size_t MaxTerminalText = 200;
inline constexpr std::size_t ApplicationImageSize = 54036;
inline constexpr std::size_t MaxScopeSamples = 4000;
inline constexpr std::int64_t SampleMilliseconds = 8;
inline constexpr std::uint8_t LoginMask = 0xD3;

using Identity = std::array<std::uint8_t, 7>;
using EventRecord = std::array<std::uint8_t, EventSize>;
using ScopeSample = std::array<std::uint8_t, SampleSize>;
using VersionBlock = std::array<std::uint8_t, VersionSize>;

// Status byte 3 (inputs) and byte 5 (outputs) bits.
namespace iobit {
inline constexpr std::uint8_t Tamper = 0x01, Arm = 0x02, Atm = 0x04, Reset = 0x08;
inline constexpr std::uint8_t Alarm = 0x01, TamperOut = 0x02, Prealarm = 0x08, BatteryOk = 0x10, Memory = 0x20;
}  // namespace iobit

struct BoardSettings {
  std::uint8_t DeviceCode = 20;
  Identity DeviceIdentity{0x21, 0x43, 0x65, 0x87, 0xA9, 0xCB, 0x0E};
  std::uint32_t FirmwareVersion = 0x01020304;
  std::uint32_t Seed = 1;
  double IntrusionEverySeconds = 40;  // mean gap between random intrusions; 0 = never
  ConfigBytes Config = FactoryConfig();
  std::uint32_t DeviceTimeAtStart = 0;  // device seconds when the board starts
  std::size_t EventCapacity = 65535;    // the oldest record goes when the log is full
  bool EventsUnordered = false;         // generated events out of time order, some in the same second
  std::optional<std::uint32_t> NextFirmwareVersion;  // after a firmware update; else the image's first u32
};

struct ScopeSettings {
  std::uint16_t SampleCount = 0;
  std::uint8_t TriggerChannel = 0xFF;  // 1 LF, 2 HF, 0xFF none
  std::uint16_t TriggerLevel = 0;      // 0..15
  std::int16_t MarkOffset = 0;
};

enum class TransferKind { None, Application, Firmware };

struct Transfer {
  std::uint16_t BlockCount = 0;
  std::uint8_t BlockSize = 0;
  std::vector<std::uint8_t> Data;  // BlockCount x BlockSize bytes
  std::vector<bool> Received;
  std::size_t ReceivedCount() const;
};

struct FinishedTransfer {
  TransferKind Kind = TransferKind::None;
  Transfer Blocks;
};

// RAM test outcome the board reports: none = passes, -1 = allocation failure,
// an address = fails there when the tested range covers it.
using RamFault = std::optional<std::int32_t>;

class Board {
public:
  using Milliseconds = std::int64_t;
  using MonotonicClock = std::function<Milliseconds()>;
  using ConfigPersister = std::function<bool(const ConfigBytes& config, std::string& error)>;
  using TerminalInterpreter = std::function<std::string(const std::string& line)>;
  using TransferObserver = std::function<void(const FinishedTransfer& finished)>;

  Board(const BoardSettings& settings, MonotonicClock clock);

  // An empty reply means the board stays silent (the request then fails at the PC).
  std::vector<std::uint8_t> Handle(const std::vector<std::uint8_t>& requestBody);
  // Why the last request was refused or left unanswered; empty when it was served.
  const std::string& LastNote() const { return Note; }

  void OnNewConnection();  // a new line or socket: the board forgets the login
  void Advance();          // moves the lines and timers up to the clock's now

  void SetConfigPersister(ConfigPersister persister) { Persister = std::move(persister); }
  void SetTerminalInterpreter(TerminalInterpreter interpreter) { Terminal = std::move(interpreter); }
  void SetTransferObserver(TransferObserver observer) { TransferDone = std::move(observer); }

  // A completed firmware transfer asks for a restart, which the transports
  // carry out (dropping their connections) before calling Restart().
  bool RestartRequested() const { return WantsRestart; }
  // What survives a power cycle: the stored configuration, the log, the clock;
  // the new firmware runs, nobody is logged in, open transfers and
  // acquisitions are gone.
  void Restart();

  // Steering.
  void SetInputs(std::uint8_t inputs);
  void SetOutputs(std::uint8_t outputs);
  void ForceLevels(int lf, int hf);  // 0..127, held until ReleaseLevels
  void ReleaseLevels();
  void StartIntrusion();
  void SetIdentity(const Identity& identity) { Settings.DeviceIdentity = identity; }
  void SetDeviceCode(std::uint8_t code) { Settings.DeviceCode = code; }
  bool SetPassword(const std::string& password);  // working and stored record alike
  void SetCableTamper(bool on);
  void SetRamFault(RamFault fault) { RamFailure = fault; }
  void AddEvents(std::size_t count);
  void ClearEvents() { Events.clear(); }

  // Observation.
  bool LoggedIn() const { return IsLoggedIn; }
  std::array<std::uint8_t, StatusSize> Status() const;
  std::uint8_t Inputs() const { return InputBits; }
  std::uint8_t Outputs() const { return OutputBits; }
  int LevelLf() const { return CurrentLf; }
  int LevelHf() const { return CurrentHf; }
  const ConfigBytes& WorkingConfig() const { return Working; }
  const ConfigBytes& StoredConfig() const { return Stored; }
  std::uint32_t DeviceSeconds() const;
  const std::deque<EventRecord>& EventLog() const { return Events; }
  const VersionBlock& Versions() const { return VersionRecord; }
  std::uint32_t FirmwareVersion() const { return Settings.FirmwareVersion; }
  const Identity& DeviceIdentity() const { return Settings.DeviceIdentity; }
  std::uint8_t DeviceCode() const { return Settings.DeviceCode; }
  bool AcquisitionStarted() const { return ScopeRunning; }
  bool AcquisitionComplete() const;
  const std::optional<Transfer>& OpenTransfer() const { return Pending; }
  const FinishedTransfer& LastFinishedTransfer() const { return Finished; }
  std::uint32_t ExecutedCount(std::uint8_t command) const { return Executed[command]; }
  std::uint8_t MemoryByte(std::uint32_t address) const;

private:
  using Bytes = std::vector<std::uint8_t>;

  Bytes Dispatch(std::uint8_t command, const Bytes& payload);
  Bytes Refuse(std::uint8_t command, const std::string& reason);
  static Bytes Ack(std::uint8_t command) { return {command}; }

  Bytes Login(const Bytes& payload);
  Bytes ReadStatus();
  Bytes ReadIoWords();
  Bytes ReadConfig();
  Bytes WriteConfig(const Bytes& payload);
  Bytes StoreConfig();
  Bytes SetClock(const Bytes& payload);
  Bytes ReadClock();
  Bytes ReadVersions();
  Bytes ReadEvents(const Bytes& payload);
  Bytes ClearEventLog();
  Bytes StartAcquisition(const Bytes& payload);
  Bytes ReadSamples(const Bytes& payload);
  Bytes BeginTransfer(const Bytes& payload);
  Bytes ReceiveBlock(const Bytes& payload);
  Bytes EndApplication();
  Bytes EndFirmware();
  Bytes Debug(const Bytes& payload);
  Bytes DumpMemory(const Bytes& payload);
  Bytes TestMemory(const Bytes& payload);
  Bytes TerminalLine(const Bytes& payload);

  Milliseconds Now() const { return Clock(); }
  void Step(Milliseconds at);
  int NoiseStep(int level);
  int IntrusionLevel(Milliseconds at, int peak) const;
  int Threshold(std::size_t configField) const;
  void UpdateOutputsFromLines(Milliseconds at);
  void LogEvent(Milliseconds at);
  void AppendEvent(const EventRecord& record);
  EventRecord MakeEvent(std::uint64_t deviceMilliseconds, std::uint8_t inputs, std::uint8_t outputs,
                        std::uint32_t extIo, std::uint16_t aux) const;
  std::uint64_t DeviceMillisecondsAt(Milliseconds at) const;
  std::uint32_t LevelWord() const;
  void ScheduleNextIntrusion(Milliseconds from);
  std::vector<ScopeSample> SynthesiseAcquisition();
  bool TransferComplete() const;
  void FinishTransfer(TransferKind kind);
  std::vector<std::uint64_t> EventTimes(std::uint64_t begin, std::uint64_t end, std::size_t count);
  std::uint64_t LatestEventMilliseconds() const;

  BoardSettings Settings;
  MonotonicClock Clock;
  ConfigPersister Persister;
  TerminalInterpreter Terminal;
  TransferObserver TransferDone;
  std::mt19937 Random;
  std::string Note;

  bool IsLoggedIn = false;
  ConfigBytes Working{};
  ConfigBytes Stored{};
  VersionBlock VersionRecord{};

  std::uint32_t ClockBaseSeconds = 0;  // device seconds at ClockBaseMs
  Milliseconds ClockBaseMs = 0;

  std::uint8_t InputBits = 0;
  std::uint8_t OutputBits = iobit::BatteryOk;
  bool CableTamper = false;
  int NoiseLf = 5, NoiseHf = 5;
  int CurrentLf = 5, CurrentHf = 5;
  std::optional<std::pair<int, int>> ForcedLevels;
  Milliseconds LastStepMs = 0;
  Milliseconds NextIntrusionMs = 0;
  Milliseconds IntrusionStartMs = -1;
  int IntrusionPeakLf = 0, IntrusionPeakHf = 0;
  bool LinesAboveThreshold = false;
  bool LinesAbovePrealarm = false;
  Milliseconds AlarmHoldUntilMs = 0;

  std::deque<EventRecord> Events;

  bool ScopeRunning = false;
  Milliseconds ScopeStartMs = 0;
  ScopeSettings Scope;
  std::vector<ScopeSample> ScopeSamples;
  std::uint32_t AcquisitionNumber = 0;

  std::optional<Transfer> Pending;
  FinishedTransfer Finished;
  bool WantsRestart = false;
  std::uint32_t FirmwareAfterRestart = 0;

  RamFault RamFailure;
  std::array<std::uint32_t, 256> Executed{};
};

}  // namespace qr5sim
