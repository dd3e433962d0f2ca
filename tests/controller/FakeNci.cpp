// A scripted board behind the communication library's C entry points, for
// exact state-sequence tests without sockets or timing.

#include "FakeNci.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "nci/NciRecords.h"

// C linkage with default visibility, so these functions are exported under the same unmangled
// names as the library's entry points.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Requests and responses share one message layout, taken from the library's record definitions.
constexpr std::size_t MsgSize = ncirecord::message::Size;
constexpr std::size_t PayloadOffset = ncirecord::message::PayloadOffset;
constexpr std::size_t FlagsOffset = ncirecord::message::FlagsOffset;
constexpr std::size_t StatusOffset = ncirecord::message::StatusOffset;
constexpr std::size_t LengthOffset = ncirecord::message::LengthOffset;
// Cap on logged requests, which keeps memory bounded in long polling runs.
constexpr std::size_t MaxLogged = 200000;
// XOR mask applied to each password byte of a login payload.
constexpr std::uint8_t LoginMask = 0xD3;

// The state of the scripted board, shared by every entry point and steering function and guarded
// by Lock. InFlight counts calls currently inside a request or connection wait. Deletes is a
// generation counter: a waiter notes its value and wakes when a delete changes it.
struct TFakeBoard {
  std::mutex Lock;
  // All true is the healthy board that fakeNciReset restores.
  bool CreateOk = true, ValidOk = true, WaitOk = true, Answering = true;
  int DeviceCode = 20;
  // Stall lengths in ms: StallMs delays every request and WaitStallMs delays the connection wait.
  // Either stall makes the call fail.
  int StallMs = 0;
  int WaitStallMs = 0;
  int InFlight = 0;
  int Deletes = 0;  // a delete abandons stalled calls, as the real library does
  std::condition_variable Deleted;
  std::string Password = "1234";
  // Commands that get no answer: a request for one of them returns 0.
  std::set<char> Silent;
  std::set<char> Held;  // requests that wait for a release before they are answered
  int HeldWaiting = 0;
  std::condition_variable Released;
  std::vector<std::string> Calls;
};

TFakeBoard& Board() {
  // A single board per process, built on first use; thread-safe initialisation comes from the
  // language's rules for function-local statics.
  static TFakeBoard board;
  return board;
}

// Past the cap only the requests are dropped, so the calls that end a run
// (delete) are always seen.
void Record(const std::string& call) {
  std::lock_guard<std::mutex> hold(Board().Lock);
  const bool isRequest = call.rfind("req:", 0) == 0;
  // Any call other than a request is logged even past the cap.
  if (!isRequest || Board().Calls.size() < MaxLogged) Board().Calls.push_back(call);
}

// Blocks up to `ms` or until the connection is deleted; the caller holds no lock.
void StallUnlessDeleted(int ms) {
  std::unique_lock<std::mutex> hold(Board().Lock);
  // Only deletes made after entry count; a delete that came earlier does not cut this stall short.
  const int deletes = Board().Deletes;
  Board().Deleted.wait_for(hold, std::chrono::milliseconds(ms), [&] { return Board().Deletes != deletes; });
}

void PutU32(std::uint8_t* p, std::uint32_t v) {
  // Little-endian: 0x01020304 is written as 04 03 02 01.
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

bool LoginMatches(const std::uint8_t* request, const std::string& password) {
  std::string given;
  const std::uint8_t length = request[LengthOffset];
  // Reads at most the message's length byte, so up to 255 bytes, and stops early at the first byte
  // that decodes to zero.
  for (std::size_t i = 0; i < length; ++i) {
    const char c = static_cast<char>(request[PayloadOffset + i] ^ LoginMask);
    if (c == 0) break;
    given.push_back(c);
  }
  return given == password;
}

// Fills `response` as a healthy board would answer `request`.
void Answer(const std::uint8_t* request, std::uint8_t* response, const TFakeBoard& board) {
  // Unknown commands such as 'D', 'Q' or '%' keep length 0: the response is zeroed except for the
  // echoed command byte.
  std::memset(response, 0, MsgSize);
  const char command = static_cast<char>(request[0]);
  std::uint8_t* payload = response + PayloadOffset;
  response[0] = request[0];
  std::uint8_t length = 0;
  switch (command) {
    case '"': PutU32(payload, 0x01020304); length = 4; break;
    case '#': payload[0] = LoginMatches(request, board.Password) ? 1 : 0; length = 1; break;
    case '@':
      payload[0] = static_cast<std::uint8_t>(board.DeviceCode);
      payload[13] = 40;  // LF signal 40 -> level 10
      payload[15] = 80;  // HF signal 80 -> level 10
      // Identity bytes 0x11, 0x22, ... 0x77 at payload offsets 50..56.
      for (int i = 0; i < 7; ++i) payload[50 + i] = static_cast<std::uint8_t>(0x11 * (i + 1));
      length = 74;
      break;
    case 'S': payload[0] = 75; payload[1] = 75; length = 70; break;
    case 'T': PutU32(payload, 0xA50); PutU32(payload + 4, 0x00100000); length = 8; break;
    case 'J': PutU32(payload, 1000000000u); length = 4; break;
    case 'V': length = 36; break;
    default: break;
  }
  response[LengthOffset] = length;
}

}  // namespace

// --- the library's entry points -------------------------------------------

FAKE_EXPORT std::uint8_t nciSetProtocol(std::int32_t protocol) {
  Record("protocol:" + std::to_string(protocol));
  return 1;
}

FAKE_EXPORT std::uint8_t nciCreateNewConnection(const void* params) {
  const auto* bytes = static_cast<const std::uint8_t*>(params);
  // Byte 522 of the connection parameters holds the transport number that tests see as "create:N".
  // Record takes the lock itself, so it is called before the lock is taken here.
  Record("create:" + std::to_string(bytes[522]));
  std::lock_guard<std::mutex> hold(Board().Lock);
  return Board().CreateOk;
}

FAKE_EXPORT std::uint8_t nciIsValid() {
  Record("valid");
  std::lock_guard<std::mutex> hold(Board().Lock);
  return Board().ValidOk;
}

FAKE_EXPORT std::uint8_t nciSetNotifyRx(void (*)()) {
  Record("notifyRx");
  return 1;
}

FAKE_EXPORT std::uint8_t nciSetNotifyError(void (*)()) {
  Record("notifyError");
  return 1;
}

FAKE_EXPORT std::uint8_t nciWaitToConnect(std::int32_t timeoutMs) {
  Record("wait:" + std::to_string(timeoutMs));
  int stallMs = 0;
  {
    std::lock_guard<std::mutex> hold(Board().Lock);
    stallMs = Board().WaitStallMs;
    // The wait is counted before the stall, so a test can see it blocked in the fake.
    ++Board().InFlight;
  }
  if (stallMs > 0) StallUnlessDeleted(stallMs);
  std::lock_guard<std::mutex> hold(Board().Lock);
  --Board().InFlight;
  // Any stall makes the wait fail, even when a delete ended it early.
  return stallMs == 0 && Board().WaitOk;
}

FAKE_EXPORT std::uint8_t nciSetTxTimeout(std::int32_t timeoutMs) {
  Record("txTimeout:" + std::to_string(timeoutMs));
  return 1;
}

FAKE_EXPORT std::uint8_t nciConnectedRequest(void* request, void* response) {
  const auto* in = static_cast<const std::uint8_t*>(request);
  // A request must reach the library with its flags and status bytes clear.
  const bool clean = in[FlagsOffset] == 0 && in[StatusOffset] == 0;
  Record(std::string("req:") + static_cast<char>(in[0]) + (clean ? "" : "+dirty"));
  // A dirty request is refused before it counts as in flight.
  if (!clean) return 0;
  int stallMs = 0;
  {
    std::lock_guard<std::mutex> hold(Board().Lock);
    stallMs = Board().StallMs;
    ++Board().InFlight;
  }
  // A board that does not answer: the library gives up after its time-out.
  if (stallMs > 0) StallUnlessDeleted(stallMs);
  std::unique_lock<std::mutex> hold(Board().Lock);
  // A held command blocks until fakeNciHold releases it or a delete happens, and still counts as
  // in flight while it waits.
  if (Board().Held.count(static_cast<char>(in[0])) != 0) {
    ++Board().HeldWaiting;
    const int deletes = Board().Deletes;
    Board().Released.wait(hold, [&] {
      return Board().Held.count(static_cast<char>(in[0])) == 0 || Board().Deletes != deletes;
    });
    --Board().HeldWaiting;
  }
  --Board().InFlight;
  const TFakeBoard& board = Board();
  // Answered under the lock. A stalled request fails even when a delete woke it early, and so do
  // requests while Answering is false and silenced commands.
  if (stallMs > 0 || !board.Answering || board.Silent.count(static_cast<char>(in[0])) != 0) return 0;
  Answer(in, static_cast<std::uint8_t*>(response), board);
  return 1;
}

FAKE_EXPORT std::uint8_t nciDeleteConnection() {
  Record("delete");
  {
    std::lock_guard<std::mutex> hold(Board().Lock);
    ++Board().Deletes;
  }
  // Notified after the lock is released, which wakes both stalled and held calls so they can
  // return.
  Board().Deleted.notify_all();
  Board().Released.notify_all();
  return 1;
}

// --- steering ---------------------------------------------------------------

FAKE_EXPORT void fakeNciReset() {
  // InFlight, Deletes and HeldWaiting are left as they are, so calls still inside the fake keep
  // their counts.
  std::lock_guard<std::mutex> hold(Board().Lock);
  TFakeBoard& board = Board();
  board.CreateOk = board.ValidOk = board.WaitOk = board.Answering = true;
  board.DeviceCode = 20;
  board.StallMs = 0;
  board.WaitStallMs = 0;
  board.Password = "1234";
  board.Silent.clear();
  board.Held.clear();
  board.Calls.clear();
}

FAKE_EXPORT void fakeNciSet(const char* name, int value) {
  std::lock_guard<std::mutex> hold(Board().Lock);
  TFakeBoard& board = Board();
  const std::string switchName = name;
  // Names not listed here are ignored. Boolean switches treat any nonzero value as true, and stall
  // values are in ms.
  if (switchName == "create") board.CreateOk = value != 0;
  else if (switchName == "valid") board.ValidOk = value != 0;
  else if (switchName == "wait") board.WaitOk = value != 0;
  else if (switchName == "answer") board.Answering = value != 0;
  else if (switchName == "devicecode") board.DeviceCode = value;
  else if (switchName == "stall") board.StallMs = value;
  else if (switchName == "waitstall") board.WaitStallMs = value;
}

FAKE_EXPORT void fakeNciSilence(char command, int silent) {
  std::lock_guard<std::mutex> hold(Board().Lock);
  if (silent)
    Board().Silent.insert(command);
  else
    Board().Silent.erase(command);
}

FAKE_EXPORT void fakeNciHold(char command, int held) {
  {
    std::lock_guard<std::mutex> hold(Board().Lock);
    if (held)
      Board().Held.insert(command);
    else
      Board().Held.erase(command);
  }
  // Notified after unlocking so that waiting held requests recheck their command.
  Board().Released.notify_all();
}

FAKE_EXPORT int fakeNciHeldWaiting() {
  std::lock_guard<std::mutex> hold(Board().Lock);
  return Board().HeldWaiting;
}

FAKE_EXPORT void fakeNciSetPassword(const char* password) {
  std::lock_guard<std::mutex> hold(Board().Lock);
  Board().Password = password;
}

FAKE_EXPORT int fakeNciCallCount() {
  std::lock_guard<std::mutex> hold(Board().Lock);
  return static_cast<int>(Board().Calls.size());
}

FAKE_EXPORT void fakeNciCall(int index, char* buffer, int size) {
  std::lock_guard<std::mutex> hold(Board().Lock);
  const auto& calls = Board().Calls;
  // An index outside the log yields an empty string, and snprintf cuts the entry to fit the
  // buffer.
  const std::string text = index >= 0 && static_cast<std::size_t>(index) < calls.size() ? calls[index] : "";
  std::snprintf(buffer, static_cast<std::size_t>(size), "%s", text.c_str());
}

FAKE_EXPORT int fakeNciRequestsInFlight() {
  std::lock_guard<std::mutex> hold(Board().Lock);
  return Board().InFlight;
}
