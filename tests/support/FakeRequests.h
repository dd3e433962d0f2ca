/*
 * Implements the request interface without a board, for tests. Each board request goes through
 * Call, which logs its name and takes the next outcome queued for that name, or DefaultResult when
 * none is queued. Requests that carry data then run an optional test hook to fill in the answer.
 * Getters return public fields that the test sets directly. The config, status, snapshot and hold
 * members share one mutex with the log and the scripts. Calls, CountOf and Released let a test
 * check which requests ran and in what order, including Hold and Release entries.
 */
#pragma once
// A stand-in for a connection: records every request by name and answers
// from per-request scripts, so that the transfer steps and the forms can be
// tested without a board. Thread-safe (the steps run on worker threads).

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "link/Qr5Requests.h"

class TFakeRequests : public TQr5Requests {
public:
  // Outcomes queued for a request name ("ReadEvents", "SendBlock" …): each call
  // takes the next one; when none is queued, `DefaultResult` answers.
  void QueueResults(const std::string& request, std::vector<bool> results) {
    std::lock_guard<std::mutex> hold(Lock);
    for (bool r : results) Scripts[request].push_back(r);
  }
  // Answers every request whose queue is empty, including names never scripted.
  bool DefaultResult = true;

  // Returns a copy, so the caller can inspect it while worker threads keep logging.
  std::vector<std::string> Calls() const {
    std::lock_guard<std::mutex> hold(Lock);
    return Log;
  }
  // Counts exact name matches in the log, which also holds "Hold" and "Release".
  int CountOf(const std::string& request) const {
    std::lock_guard<std::mutex> hold(Lock);
    return static_cast<int>(std::count(Log.begin(), Log.end(), request));
  }

  // Called inside a request after it was recorded: lets a test answer with data.
  std::function<void(std::uint16_t first, std::uint8_t count, TQr5Msg& response)> OnReadEvents;
  std::function<void(std::uint16_t first, std::uint8_t count, std::uint8_t* destination)> OnReadAcquisition;
  std::function<void(std::uint16_t index, std::size_t size, const std::uint8_t* data)> OnSendBlock;
  std::function<void()> OnReadFreshStatus;

  TDeviceStatus Status;
  TDeviceConfig Config;
  TLineLevels Levels;
  TDateTime Clock = 0;
  TDeviceIdentity Identity{};
  std::atomic<std::uint32_t> FirmwareVersion{0};
  std::uint8_t Versions[36] = {};
  std::uint8_t Transport = 2;
  bool Held = false;
  // When false, SetPollHold still logs the request, but Held stays false.
  bool HoldHonoured = true;  // false: the link never parks
  std::atomic<bool> Polling{true};
  std::atomic<bool> LinkOk{true};
  std::atomic<bool> LinkFailed{false};
  std::string Failure;  // FailureReason()
  // Runs inside RestartLinkWithin, after it was recorded: the board's restart
  // as the test plays it (the firmware it comes back with, or silence).
  std::function<void(TFakeRequests& link, std::int32_t withinMs)> OnRestart;
  // Incremented on every SetPollHold(false), even when nothing was held.
  int HoldReleases = 0;

  bool WriteConfig() override { return Call("WriteConfig"); }
  bool StoreConfig() override { return Call("StoreConfig"); }
  bool SyncClock() override { return Call("SyncClock"); }
  bool ClearEvents() override { return Call("ClearEvents"); }
  bool ReadEvents(std::uint16_t first, std::uint8_t count, TQr5Msg& response) override {
    if (!Call("ReadEvents")) return false;
    if (OnReadEvents) OnReadEvents(first, count, response);
    return true;
  }
  bool ReadVersions(std::uint8_t (&destination)[36]) override {
    if (!Call("ReadVersions")) return false;
    std::memcpy(destination, Versions, sizeof Versions);
    return true;
  }
  bool BeginTransfer(std::uint16_t, std::uint8_t) override { return Call("BeginTransfer"); }
  bool SendBlock(std::uint16_t index, std::size_t size, const std::uint8_t* data) override {
    if (!Call("SendBlock")) return false;
    if (OnSendBlock) OnSendBlock(index, size, data);
    return true;
  }
  bool FinishApplicationTransfer() override { return Call("FinishApplicationTransfer"); }
  bool FinishFirmwareTransfer() override { return Call("FinishFirmwareTransfer"); }
  bool StartAcquisition(const std::uint8_t (&)[7]) override { return Call("StartAcquisition"); }
  bool ReadAcquisition(std::uint16_t first, std::uint8_t count, std::uint8_t* destination) override {
    if (!Call("ReadAcquisition")) return false;
    if (OnReadAcquisition) OnReadAcquisition(first, count, destination);
    return true;
  }
  bool ReadFreshStatus() override {
    if (!Call("ReadFreshStatus")) return false;
    if (OnReadFreshStatus) OnReadFreshStatus();
    return true;
  }
  // The result, and the DumpMemory buffer below, are zeroed before Call, so they are zero even on
  // a scripted failure.
  bool TestMemory(std::int32_t, std::int32_t, std::int32_t& result) override {
    result = 0;
    return Call("TestMemory");
  }
  bool DumpMemory(std::int32_t, std::uint8_t count, std::uint8_t* destination) override {
    std::memset(destination, 0, count);
    return Call("DumpMemory");
  }
  // The reply is always an empty string.
  bool SendTerminalLine(const std::string&, char (&reply)[201]) override {
    reply[0] = 0;
    return Call("SendTerminalLine");
  }
  bool ChangeLogin(const std::string&) override { return Call("ChangeLogin"); }

  TDeviceConfig GetConfig() override {
    std::lock_guard<std::mutex> hold(Lock);
    return Config;
  }
  void SetConfig(const TDeviceConfig& config) override {
    std::lock_guard<std::mutex> hold(Lock);
    Config = config;
  }
  // `edit` runs while the non-recursive mutex is held. It must not call any locking member of this
  // object, or the thread deadlocks.
  void UpdateConfig(const std::function<void(TDeviceConfig&)>& edit) override {
    std::lock_guard<std::mutex> hold(Lock);
    edit(Config);
  }
  TControllerSnapshot Snapshot() override {
    std::lock_guard<std::mutex> hold(Lock);
    TControllerSnapshot s;
    s.Status = Status;
    s.Levels = Levels;
    s.Clock = Clock;
    s.Polling = Polling;
    return s;
  }
  TDeviceStatus GetStatus() override {
    std::lock_guard<std::mutex> hold(Lock);
    return Status;
  }
  TDeviceIdentity DeviceIdentity() override { return Identity; }
  std::uint32_t GetFirmwareVersion() override { return FirmwareVersion; }
  TDateTime GetDeviceClock() override { return Clock; }
  std::uint8_t TransportCode() const override { return Transport; }

  // Logs into the same list as the requests, which is what Released and CountOf read.
  void SetPollHold(bool on) override {
    std::lock_guard<std::mutex> hold(Lock);
    Held = on && HoldHonoured;
    Log.push_back(on ? "Hold" : "Release");
    if (!on) ++HoldReleases;
  }
  bool IsLinkHeld() override {
    std::lock_guard<std::mutex> hold(Lock);
    return Held;
  }
  bool IsPolling() override { return Polling; }
  bool IsLinkOk() override { return LinkOk; }
  bool IsLinkFailed() override { return LinkFailed; }
  void RestartLink() override { Call("RestartLink"); }
  // The outcome of Call is ignored here. OnRestart runs after the lock has been released, so it
  // may call locking members.
  void RestartLinkWithin(std::int32_t withinMs) override {
    Call("RestartLinkWithin");
    if (OnRestart) OnRestart(*this, withinMs);
  }
  std::string FailureReason() override {
    std::lock_guard<std::mutex> hold(Lock);
    return Failure;
  }

  // True when the last hold request released the link.
  bool Released() const {
    std::lock_guard<std::mutex> hold(Lock);
    for (auto it = Log.rbegin(); it != Log.rend(); ++it) {
      if (*it == "Release") return true;
      if (*it == "Hold") return false;
    }
    return true;
  }

private:
  // Logging and taking an outcome happen under one lock, so concurrent workers each consume a
  // distinct queued outcome. The operator[] lookup creates an empty queue for a name never
  // scripted.
  bool Call(const std::string& name) {
    std::lock_guard<std::mutex> hold(Lock);
    Log.push_back(name);
    auto& script = Scripts[name];
    if (script.empty()) return DefaultResult;
    const bool result = script.front();
    script.pop_front();
    return result;
  }

  // Mutable so that the const readers can lock it.
  mutable std::mutex Lock;
  std::vector<std::string> Log;
  std::map<std::string, std::deque<bool>> Scripts;
};
