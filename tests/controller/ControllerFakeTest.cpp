// The link state machine against a scripted board: exact call sequences,
// failure paths, the hold protocol and prompt destruction.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "ControllerTestSupport.h"
#include "FakeNci.h"
#include "link/Qr5Controller.h"
#include "support/LinkSupport.h"

using namespace controllertest;

namespace {

using testsupport::FakeLibrary;

// Takes a snapshot of the fake's call log through its C steering functions. The count is read
// once, so calls recorded while the loop runs are left out. Each entry is copied through a 64-byte
// buffer, and fakeNciCall cuts longer entries to fit.
std::vector<std::string> Calls() {
  std::vector<std::string> calls;
  const int count = fakeNciCallCount();
  for (int i = 0; i < count; ++i) {
    char text[64];
    fakeNciCall(i, text, sizeof(text));
    calls.emplace_back(text);
  }
  return calls;
}

// The command characters of the requests, in order.
std::string Requests() {
  std::string commands;
  // A request that reached the library with dirty flag or status bytes is logged as "req:X+dirty",
  // so it adds "X+dirty" here and breaks any per-character comparison against the expected
  // requests.
  for (const auto& call : Calls())
    if (call.rfind("req:", 0) == 0) commands += call.substr(4);
  return commands;
}

// Counts only exact matches, so "req:T+dirty" is not counted as "req:T".
std::size_t CountOf(const std::vector<std::string>& calls, const std::string& call) {
  return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
}

// The library calls before the first request for transport 3, the default in Start. The transport
// table gives transport 3 no tx time-out call, so none appears here.
const std::vector<std::string> OpeningCalls = {"create:3", "valid", "notifyRx", "notifyError", "wait:60000"};

class ControllerFake : public ::testing::Test {
protected:
  void SetUp() override {
    // Every test starts from the healthy board with an empty log, because fakeNciReset restores
    // every switch and clears the call log.
    ASSERT_TRUE(FakeLibrary().IsBound()) << FakeLibrary().LoadError();
    fakeNciReset();
  }

  // Constructing the controller records no library call (see the never-started test at the end);
  // the opening only begins once Resume is called.
  static std::unique_ptr<TQr5Controller> Start(std::uint8_t transport = TConnectionParams::TcpIp,
                                               const std::string& password = "1234",
                                               TGuiInvoker invoker = DirectInvoker()) {
    auto controller = std::make_unique<TQr5Controller>(TcpParams(transport, "fake", 1), 20, password, 0,
                                                       FakeLibrary(), std::move(invoker));
    controller->Resume();
    return controller;
  }

  static bool WaitForPolling(TQr5Controller& controller) {
    return WaitUntil([&] { return controller.IsPolling(); });
  }

  // Requests() rereads the whole log on every check, and the 20 s limit leaves room for the
  // 1000-request runs.
  static bool WaitForRequests(std::size_t count) {
    return WaitUntil([&] { return Requests().size() >= count; }, 20000);
  }
};

// TxTimeoutCalls is how many "txTimeout:10000" calls the opening is expected to make for the
// transport; in the instantiation below only transport 4 has one.
struct TTransportCase {
  std::uint8_t Transport;
  std::size_t TxTimeoutCalls;
};

// Gives gtest a readable name for the parameter in failure messages.
void PrintTo(const TTransportCase& c, std::ostream* os) { *os << "transport " << int(c.Transport); }

class ControllerFakeTransport : public ControllerFake, public ::testing::WithParamInterface<TTransportCase> {};

TEST_P(ControllerFakeTransport, OpensInOrderThenPollsWithStatusEvery64AndClockEvery400) {
  const TTransportCase c = GetParam();
  auto controller = Start(c.Transport);
  ASSERT_TRUE(WaitForRequests(1000));
  // Destroying the controller first lets the test expect "delete" as the last entry and keeps the
  // log from growing during the checks.
  controller.reset();

  const auto calls = Calls();
  std::vector<std::string> opening = {"create:" + std::to_string(c.Transport), "valid", "notifyRx", "notifyError",
                                      "wait:60000"};
  // For transport 4 the tx time-out call falls between the connection wait and the first request,
  // so it is part of the expected prefix.
  if (c.TxTimeoutCalls == 1) opening.push_back("txTimeout:10000");
  opening.push_back("req:\"");
  ASSERT_GE(calls.size(), opening.size());
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + static_cast<long>(opening.size())), opening);
  EXPECT_EQ(CountOf(calls, "txTimeout:10000"), c.TxTimeoutCalls);
  // Exactly one login and one create across 1000 requests means polling never reopened the link.
  EXPECT_EQ(CountOf(calls, "req:#"), 1u);
  EXPECT_EQ(CountOf(calls, "create:" + std::to_string(c.Transport)), 1u);
  EXPECT_EQ(calls.back(), "delete");
  // Covers the poll at 384 (status) and the one at 399 -> 400 (clock, not a multiple of 64).
  EXPECT_EQ(Requests().substr(0, 1000), ExpectedRequests(1000));
  ExpectHandCountedRequests(Requests());
}

INSTANTIATE_TEST_SUITE_P(AllTransports, ControllerFakeTransport,
                         ::testing::Values(TTransportCase{1, 0}, TTransportCase{2, 0}, TTransportCase{3, 0},
                                           TTransportCase{4, 1}, TTransportCase{5, 0}));

// Break sets the fake up so that exactly one opening step fails. Calls is the whole log expected
// before the destructor's "delete".
struct TOpeningFailure {
  const char* Name;
  std::function<void()> Break;
  std::vector<std::string> Calls;  // every call up to and including the failing one
};

void PrintTo(const TOpeningFailure& c, std::ostream* os) { *os << c.Name; }

class ControllerFakeOpeningFailure : public ControllerFake,
                                     public ::testing::WithParamInterface<TOpeningFailure> {};

TEST_P(ControllerFakeOpeningFailure, GivesUpInStateTwelveAfterTheFailingStep) {
  GetParam().Break();
  auto controller = Start();
  ASSERT_TRUE(WaitUntil([&] { return controller->IsLinkFailed(); }));
  EXPECT_FALSE(controller->IsPolling());
  EXPECT_TRUE(controller->IsLinkOk());  // failed is not recovering
  controller.reset();

  auto expected = GetParam().Calls;
  expected.push_back("delete");
  // An exact match means nothing follows the failing step but the delete: the controller does not
  // retry the opening.
  EXPECT_EQ(Calls(), expected);
}

// Takes the requests by value and appends them to the standard opening for transport 3.
std::vector<std::string> OpeningUpTo(std::vector<std::string> requests) {
  std::vector<std::string> calls = OpeningCalls;
  calls.insert(calls.end(), requests.begin(), requests.end());
  return calls;
}

// Each case fails one step further along. The connection wait returns false with no request sent.
// A silenced '"' leaves the firmware read unanswered. A changed password makes the fake answer the
// login with 0. A silenced 'S' leaves the configuration read unanswered. Device code 21 in the '@'
// answer differs from the fake's default of 20.
INSTANTIATE_TEST_SUITE_P(
    EachStep, ControllerFakeOpeningFailure,
    ::testing::Values(
        TOpeningFailure{"CreateRefused", [] { fakeNciSet("create", 0); }, {"create:3"}},
        TOpeningFailure{"NotValid", [] { fakeNciSet("valid", 0); }, {"create:3", "valid"}},
        TOpeningFailure{"NoConnection", [] { fakeNciSet("wait", 0); }, OpeningCalls},
        TOpeningFailure{"NoFirmwareVersion", [] { fakeNciSilence('"', 1); }, OpeningUpTo({"req:\""})},
        TOpeningFailure{"WrongPassword", [] { fakeNciSetPassword("other"); }, OpeningUpTo({"req:\"", "req:#"})},
        TOpeningFailure{"NoConfiguration", [] { fakeNciSilence('S', 1); },
                        OpeningUpTo({"req:\"", "req:#", "req:S"})},
        TOpeningFailure{"OtherDeviceCode", [] { fakeNciSet("devicecode", 21); },
                        OpeningUpTo({"req:\"", "req:#", "req:S", "req:@"})}),
    [](const ::testing::TestParamInfo<TOpeningFailure>& info) { return std::string(info.param.Name); });

// Break spoils the link after polling has started, and Mend undoes it while the controller is
// still in recovery.
struct TLinkBreak {
  const char* Name;
  std::function<void()> Break;
  std::function<void()> Mend;
};

void PrintTo(const TLinkBreak& c, std::ostream* os) { *os << c.Name; }

class ControllerFakeRecovery : public ControllerFake, public ::testing::WithParamInterface<TLinkBreak> {};

TEST_P(ControllerFakeRecovery, StaysInRecoveryWhileBrokenThenPollsAgainWithoutNewLogin) {
  auto controller = Start();
  ASSERT_TRUE(WaitForPolling(*controller));
  GetParam().Break();
  // Only a lost link clears IsLinkOk; a failed opening leaves it true.
  ASSERT_TRUE(WaitUntil([&] { return !controller->IsLinkOk(); }));

  // Three more requests, however slow the machine: only status reads, and
  // never faster than one every 100 ms (a slow machine only spaces them more).
  const std::size_t before = Requests().size();
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(WaitForRequests(before + 3));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  const std::string during = Requests().substr(before);
  EXPECT_EQ(controller->GetLinkState(), TQr5Controller::StateRecovery);
  EXPECT_FALSE(controller->IsPolling());
  EXPECT_EQ(during, std::string(during.size(), '@'));
  // Worked bound: three status reads over 250 ms give 250/100 + 2 = 4 >= 3 and pass, while three
  // back to back within 50 ms give 0 + 2 = 2 < 3 and fail.
  EXPECT_LE(static_cast<long>(during.size()), elapsed / std::chrono::milliseconds(100) + 2);

  GetParam().Mend();
  ASSERT_TRUE(WaitUntil([&] { return controller->IsPolling(); }));
  EXPECT_TRUE(controller->IsLinkOk());
  const auto calls = Calls();
  // A single login and a single create across the whole run show that recovery resumed polling on
  // the same connection without repeating the opening.
  EXPECT_EQ(CountOf(calls, "req:#"), 1u);
  EXPECT_EQ(CountOf(calls, "create:3"), 1u);
}

// NoAnswer makes the fake fail every request. OtherDeviceCode keeps every answer but reports 21 in
// the '@' status until it is set back to 20.
INSTANTIATE_TEST_SUITE_P(
    Causes, ControllerFakeRecovery,
    ::testing::Values(TLinkBreak{"NoAnswer", [] { fakeNciSet("answer", 0); }, [] { fakeNciSet("answer", 1); }},
                      TLinkBreak{"OtherDeviceCode", [] { fakeNciSet("devicecode", 21); },
                                 [] { fakeNciSet("devicecode", 20); }}),
    [](const ::testing::TestParamInfo<TLinkBreak>& info) { return std::string(info.param.Name); });

TEST_F(ControllerFake, SyncClockMakesTheNextPollReadTheClock) {
  auto controller = Start();
  ASSERT_TRUE(WaitForPolling(*controller));
  ASSERT_TRUE(WaitForRequests(20));  // past the first clock read
  ASSERT_TRUE(controller->SyncClock());
  ASSERT_TRUE(WaitForRequests(Requests().size() + 10));
  const std::string requests = Requests();
  // The first 'D' request after SyncClock; the fake answers it with an empty payload.
  const std::size_t set = requests.find('D');
  ASSERT_NE(set, std::string::npos);
  const std::string after = requests.substr(set + 1);
  const std::size_t clock = after.find('J');
  ASSERT_NE(clock, std::string::npos);
  // At most the one poll that ends with the read.
  EXPECT_LE(std::count(after.begin(), after.begin() + static_cast<long>(clock), 'T'), 1);
}

TEST_F(ControllerFake, HoldParksAfterThePollAndReleaseRefreshesTheStatusFirst) {
  auto controller = Start();
  ASSERT_TRUE(WaitForPolling(*controller));
  controller->SetPollHold(true);
  ASSERT_TRUE(WaitUntil([&] { return controller->IsLinkHeld(); }));
  const std::string parked = Requests();
  // The hold takes effect only after a poll completes, so the parked log ends with that poll's
  // 'T'.
  EXPECT_EQ(parked.back(), 'T');
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  EXPECT_EQ(Requests(), parked) << "a held link sends nothing";

  // Transfers use the wrappers while the link is held.
  EXPECT_TRUE(controller->ClearEvents());
  EXPECT_TRUE(controller->IsLinkHeld());

  controller->SetPollHold(false);
  ASSERT_TRUE(WaitForRequests(parked.size() + 4));
  // The 'G' is the ClearEvents transfer sent while held; on release the controller sends a status
  // read '@' before its next poll 'T'.
  EXPECT_EQ(Requests().substr(parked.size(), 3), "G@T");
  EXPECT_FALSE(controller->IsLinkHeld());
}

TEST_F(ControllerFake, RestartLinkDeletesTheOldConnectionAndRepeatsTheOpening) {
  auto controller = Start();
  ASSERT_TRUE(WaitForPolling(*controller));
  controller->RestartLink();
  // A second create together with polling shows that the reopening has got through its requests.
  ASSERT_TRUE(WaitUntil([&] { return CountOf(Calls(), "create:3") == 2 && controller->IsPolling(); }));

  const auto calls = Calls();
  // The controller is still alive, so the first "delete" in the log is the one RestartLink caused.
  const auto second = std::find(calls.begin(), calls.end(), "delete");
  ASSERT_NE(second, calls.end());
  // The reopening ends with the first poll and its clock read, as in the opening of a fresh link;
  // transport 3 adds no tx time-out call.
  const std::vector<std::string> reopening = {"delete", "create:3", "valid", "notifyRx", "notifyError",
                                              "wait:60000", "req:\"", "req:#", "req:S", "req:@", "req:T", "req:J"};
  ASSERT_GE(calls.end() - second, static_cast<long>(reopening.size()));
  EXPECT_EQ(std::vector<std::string>(second, second + static_cast<long>(reopening.size())), reopening);
}

// A board restarting after a firmware update stays silent for a while: the
// link keeps opening until it answers, never waits past the deadline, and
// fails only then; a refused password fails at once.
TEST_F(ControllerFake, RestartLinkWithinKeepsOpeningUntilTheBoardAnswersOrTheDeadlinePasses) {
  auto controller = Start();
  ASSERT_TRUE(WaitForPolling(*controller));
  // With '"' silenced, every opening fails at its firmware read, so RestartLinkWithin must keep
  // retrying.
  fakeNciSilence('"', 1);
  controller->RestartLinkWithin(30000);
  // At least three creates means the restart opened the link at least twice more while the
  // deadline ran, without failing.
  ASSERT_TRUE(WaitUntil([&] { return CountOf(Calls(), "create:3") >= 3; }, 10000)) << "two more openings";
  EXPECT_FALSE(controller->IsLinkFailed());
  EXPECT_FALSE(controller->IsPolling());
  fakeNciSilence('"', 0);
  ASSERT_TRUE(WaitUntil([&] { return controller->IsPolling(); }, 10000));
  EXPECT_EQ(controller->FailureReason(), "");

  // Silent past the deadline: failed, with the reason, and no connection
  // wait longer than what was left of the deadline.
  fakeNciReset();
  // The reset above also cleared the log and the silence, so '"' is silenced again and the counts
  // below cover only this second restart.
  fakeNciSilence('"', 1);
  const auto start = std::chrono::steady_clock::now();
  controller->RestartLinkWithin(2500);
  ASSERT_TRUE(WaitUntil([&] { return controller->IsLinkFailed(); }, 10000));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(6000));
  EXPECT_GE(CountOf(Calls(), "create:3"), 2u);
  // No "wait:60000" means each connection wait was cut to what remained of the 2.5 s deadline.
  EXPECT_EQ(CountOf(Calls(), "wait:60000"), 0u);
  EXPECT_FALSE(controller->FailureReason().empty());
}

TEST_F(ControllerFake, RestartLinkWithinGivesUpAtOnceOnARefusedPassword) {
  auto controller = Start();
  ASSERT_TRUE(WaitForPolling(*controller));
  // The controller still sends "1234", so the fake answers the login with 0.
  fakeNciSetPassword("changed");
  const auto start = std::chrono::steady_clock::now();
  controller->RestartLinkWithin(30000);
  ASSERT_TRUE(WaitUntil([&] { return controller->IsLinkFailed(); }, 10000));
  // Well under the 30 s deadline: a refused password is not retried.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  // No catalogue is loaded here: the reason reads as its Italian message id.
  EXPECT_EQ(controller->FailureReason(), "la scheda ha rifiutato la password della scheda");
}

TEST_F(ControllerFake, DeliversOnTheInvokerWithTheControllerAsSenderAndKeepsTheRecords) {
  std::atomic<int> deliveries{0};
  std::atomic<bool> sawIoLevels{false};
  std::atomic<TQr5Controller*> sender{nullptr};
  auto controller = Start();
  // The handler is set after Resume, so only deliveries from that point on are counted.
  controller->SetOnRx([&](TQr5Controller* from) {
    sender = from;
    const TLineLevels levels = from->GetLineLevels();
    // 40 and 80 are the fake's '@' payload bytes 13 and 15, so this expects the line levels to
    // carry the raw signal values.
    if (levels.Lf == 40 && levels.Hf == 80) sawIoLevels = true;
    ++deliveries;
  });
  ASSERT_TRUE(WaitUntil([&] { return deliveries >= 10; }));
  EXPECT_EQ(sender.load(), controller.get());
  EXPECT_TRUE(sawIoLevels);
  // Each expected value comes from the fake's answers. The firmware is the '"' payload. LevelLf 75
  // is 'S' payload byte 0. Identity bytes are '@' payload 50..56, 0x11*(i+1), so index 6 is 0x77.
  // The device code is '@' byte 0. The clock is the 'J' answer.
  EXPECT_EQ(controller->GetFirmwareVersion(), 0x01020304u);
  EXPECT_EQ(controller->GetConfig().LevelLf(), 75);
  const TDeviceIdentity identity = controller->DeviceIdentity();
  EXPECT_EQ(identity[0], 0x11);
  EXPECT_EQ(identity[6], 0x77);
  EXPECT_EQ(controller->GetStatus().DeviceCode(), 20);
  EXPECT_NE(controller->GetDeviceClock(), 0.0);
}

// Call runs one transfer wrapper. Command is the single request character it must send, and
// Accepted is the result it must return given the fake's answer.
struct TWrapperCase {
  const char* Name;
  std::function<bool(TQr5Controller&)> Call;
  char Command;
  bool Accepted;
};

void PrintTo(const TWrapperCase& c, std::ostream* os) { *os << c.Name; }

class ControllerFakeWrapper : public ControllerFake, public ::testing::WithParamInterface<TWrapperCase> {};

TEST_P(ControllerFakeWrapper, SendsItsRequestCleanAndChecksTheResponse) {
  auto controller = Start();
  ASSERT_TRUE(WaitForPolling(*controller));
  controller->SetPollHold(true);
  ASSERT_TRUE(WaitUntil([&] { return controller->IsLinkHeld(); }));
  const std::size_t before = Requests().size();
  // The link is held, so the only request after `before` is the wrapper's own. A dirty request
  // would show as the command plus "+dirty", and the fake would refuse it.
  EXPECT_EQ(GetParam().Call(*controller), GetParam().Accepted);
  EXPECT_EQ(Requests().substr(before), std::string(1, GetParam().Command));
}

// Shared data buffer for the wrappers that send or receive a block; its contents are not checked.
std::uint8_t Scratch[256];
const std::uint8_t ScopeSettings[7] = {1, 2, 3, 4, 5, 6, 7};

// The fake answers 'Q' and '%' with a zero-length payload, which those two wrappers reject. It
// answers 'V' with 36 bytes. R, U, C, A, X and P are accepted with an empty answer.
INSTANTIATE_TEST_SUITE_P(
    Each, ControllerFakeWrapper,
    ::testing::Values(
        TWrapperCase{"WriteConfig", [](TQr5Controller& c) { return c.WriteConfig(); }, 'R', true},
        TWrapperCase{"StoreConfig", [](TQr5Controller& c) { return c.StoreConfig(); }, 'U', true},
        TWrapperCase{"BeginTransfer", [](TQr5Controller& c) { return c.BeginTransfer(10, 128); }, 'C', true},
        TWrapperCase{"SendBlock", [](TQr5Controller& c) { return c.SendBlock(3, 16, Scratch); }, 'A', true},
        TWrapperCase{"FinishFirmware", [](TQr5Controller& c) { return c.FinishFirmwareTransfer(); }, 'X', true},
        TWrapperCase{"StartAcquisition", [](TQr5Controller& c) { return c.StartAcquisition(ScopeSettings); }, 'P',
                     true},
        TWrapperCase{"ReadVersions",
                     [](TQr5Controller& c) {
                       // Sized to the 36 bytes the fake returns for 'V'.
                       std::uint8_t block[36];
                       return c.ReadVersions(block);
                     },
                     'V', true},
        TWrapperCase{"ReadAcquisitionWrongLength",
                     [](TQr5Controller& c) { return c.ReadAcquisition(0, 3, Scratch); }, 'Q', false},
        TWrapperCase{"DumpWrongLength", [](TQr5Controller& c) { return c.DumpMemory(0x100, 16, Scratch); }, '%',
                     false}),
    [](const ::testing::TestParamInfo<TWrapperCase>& info) { return std::string(info.param.Name); });

TEST_F(ControllerFake, DestructionReturnsPromptlyWithAFullQueueAndTheGuiNeverServing) {
  std::atomic<bool> invokerCancelled{false};
  std::atomic<int> handlerCalls{0};
  // A GUI thread that never gets round to the delivery until told to give up.
  TGuiInvoker stuckGui = [&](const std::function<void()>&, const std::atomic<bool>& cancelled) {
    WaitUntil([&] { return cancelled.load(); }, 10000);
    invokerCancelled = cancelled.load();
    return false;
  };
  auto controller = Start(TConnectionParams::TcpIp, "1234", stuckGui);
  controller->SetOnRx([&](TQr5Controller*) { ++handlerCalls; });
  // Blocked in Put once the requests stop: one in delivery, four queued.
  std::size_t seen = 0;
  // The count counts as settled when two checks about 100 ms apart see the same number of
  // requests, more than the six of the opening and first clock read. That means the controller's
  // thread has stopped sending.
  ASSERT_TRUE(WaitUntil([&] {
    const std::size_t now = Requests().size();
    const bool settled = now == seen && now > 6;
    seen = now;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return settled;
  }));
  const double seconds = SecondsTaken([&] { controller.reset(); });
  std::printf("destruction with a blocked producer: %.3f s\n", seconds);
  EXPECT_LT(seconds, 3.0);
  EXPECT_TRUE(invokerCancelled);
  // The handler must never have run, because the invoker never called the delivery.
  EXPECT_EQ(handlerCalls, 0);
}

// Switch names the fake's 20 s stall. AfterPolling chooses whether the stall is set before Start
// or only once polling runs.
struct TStuckCall {
  const char* Name;
  const char* Switch;  // the fake's stall for this call
  bool AfterPolling;
};

void PrintTo(const TStuckCall& c, std::ostream* os) { *os << c.Name; }

class ControllerFakeStuck : public ControllerFake, public ::testing::WithParamInterface<TStuckCall> {};

TEST_P(ControllerFakeStuck, DestructionAbandonsTheLibraryCallInsteadOfWaitingItOut) {
  // The connection wait happens only during the opening, so its stall must be in place before
  // Start.
  if (!GetParam().AfterPolling) fakeNciSet(GetParam().Switch, 20000);
  auto controller = Start();
  if (GetParam().AfterPolling) {
    ASSERT_TRUE(WaitForPolling(*controller));
    fakeNciSet(GetParam().Switch, 20000);
  }
  // Destroying only once the fake shows exactly one call blocked inside it makes the test measure
  // abandoning a stuck call.
  ASSERT_TRUE(WaitUntil([] { return fakeNciRequestsInFlight() == 1; }));
  const double seconds = SecondsTaken([&] { controller.reset(); });
  std::printf("destruction during a stuck %s: %.3f s\n", GetParam().Name, seconds);
  EXPECT_LT(seconds, 3.0);
  // The fake's delete wakes the stalled call, which then decrements InFlight on its way out.
  EXPECT_EQ(fakeNciRequestsInFlight(), 0);
  EXPECT_EQ(Calls().back(), "delete");
}

INSTANTIATE_TEST_SUITE_P(Calls, ControllerFakeStuck,
                         ::testing::Values(TStuckCall{"Request", "stall", true},
                                           TStuckCall{"ConnectionWait", "waitstall", false}),
                         [](const ::testing::TestParamInfo<TStuckCall>& info) { return std::string(info.param.Name); });

TEST_F(ControllerFake, DestructionOfANeverStartedControllerTouchesNothingButTheDelete) {
  auto controller = std::make_unique<TQr5Controller>(TcpParams(3, "fake", 1), 20, "1234", 0, FakeLibrary(),
                                                     DirectInvoker());
  controller.reset();
  // Even though no connection was created, the destructor still calls the library's delete.
  EXPECT_EQ(Calls(), std::vector<std::string>{"delete"});
}

}  // namespace
