// The communication library through dlopen, against a fake board.

#include <gtest/gtest.h>

#include "support/ScratchDir.h"
#include "nci/NciReasons.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "FakeBoard.h"
#include "NciLibrary.h"

// The process environment, passed to posix_spawn so the spawned shell inherits the settings SetUp
// exported.
extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fakeboard::FakeBoard;
using fakeboard::Pty;
using ncitest::Message;

namespace {

// Transport codes placed in a network connection record: 3 is plain TCP/IP and 5 the UDP bridge;
// 4, the bridge over TCP, appears only in the refused-TCP test.
constexpr std::uint8_t TcpIp = 3, BridgeUdp = 5;
// The COM number that MapSimPort writes into the map file; serial and modem records name the
// simulated line by this number.
constexpr int SimPort = 20;

class LibraryTest : public ::testing::Test {
protected:
  // Runs before each test, so every test's connection reads the map file from its own scratch
  // folder and uses a 50 ms modem guard value, not whatever the host environment holds.
  void SetUp() override {
    ::setenv("QR5_PORTMAP", (Dir / "serial-ports").c_str(), 1);
    ::setenv("QR5_MODEM_GUARD_MS", "50", 1);
  }
  void TearDown() override {
    // Called even when a test already deleted the connection, so a failing assertion cannot leave
    // a connection open for the next test.
    Nci.DeleteConnection();
  }

  bool Connect(const ncitest::Record& record, int waitMs = 3000) {
    // The steps short-circuit in order: protocol 1, record accepted, handle valid, then the wait;
    // a failure at any step skips the later ones and Connect returns false.
    return Nci.SetProtocol(1) && Nci.CreateNewConnection(record.data()) && Nci.IsValid() &&
           Nci.WaitToConnect(waitMs);
  }

  // Connects to the loopback address on the port the fake board's listener was given, using the
  // plain TCP/IP transport.
  bool ConnectTcp(const FakeBoard& board) { return Connect(ncitest::NetworkRecord(TcpIp, "127.0.0.1", board.Port())); }

  // Builds a record from a command letter and payload, then sends it on the live connection; the
  // response record is filled only when the call succeeds.
  bool Request(char command, Message& response, const std::vector<std::uint8_t>& payload = {}) {
    Message request = ncitest::MakeMessage(command, payload);
    return Nci.ConnectedRequest(request.data(), response.data());
  }

  bool Login() {
    Message request = ncitest::LoginMessage(FakeBoard::Password), response{};
    // Success needs both the call to succeed and the board's answer: a one-byte payload (length at
    // byte 237) whose value, at byte 1, is 1; a refused password answers 0.
    return Nci.ConnectedRequest(request.data(), response.data()) && response[237] == 1 && response[1] == 1;
  }

  // The map file line the program's port list and the library both read.
  void MapSimPort(const std::string& linkTarget) {
    // The map file names this fixed link rather than the pty path, so a re-plugged line under a
    // new /dev/pts name is reached by repointing the link while COM20 stays the same.
    const fs::path link = Dir / "qr5-sim-tty";
    // remove first because create_symlink fails if the link already exists from an earlier call.
    fs::remove(link);
    fs::create_symlink(linkTarget, link);
    // Truncates and rewrites the whole map, so only COM20 is known after this call.
    std::ofstream(Dir / "serial-ports") << "COM" << SimPort << "=" << link.string() << "|Simulatore\n";
  }

  static std::vector<fakeboard::SeenFrame> FramesOfConnection(const FakeBoard& board, int connection) {
    // Keeps only the frames the board saw on the given connection number; connections are counted
    // from 1, so 2 means the first reconnection.
    std::vector<fakeboard::SeenFrame> frames;
    for (auto& frame : board.Seen())
      if (frame.Connection == connection) frames.push_back(frame);
    return frames;
  }

  ncitest::NciLibrary Nci;
  // Declared before Dir on purpose: members are built in declaration order, and Dir is read from
  // Scratch.
  testsupport::TScratchDir Scratch{"qr5-nci"};
  // Each test gets a fresh folder, so map files, links and traces never leak between tests.
  const fs::path Dir = Scratch.Path();
};

}  // namespace

TEST_F(LibraryTest, ExportsEveryEntryPointTheProgramBinds) {
  const char* names[] = {"nciSetProtocol", "nciCreateNewConnection", "nciIsValid", "nciSetNotifyRx",
                         "nciSetNotifyError", "nciWaitToConnect", "nciSetTxTimeout", "nciConnectedRequest",
                         "nciDeleteConnection", "nciIsBusy", "nciIsConnected", "nciDatagramRequest", "nciRequest",
                         "nciSuspendConnection", "nciResumeConnection", "nciGetNotifyError", "nciGetNotifyRx",
                         "nciGetTxTimeout", "nciSetLog", "nciLog", "nciSetUnsyncNotifyError",
                         "nciSetUnsyncNotifyRx", "nciCheckSynchronize", "nciLastErrorText",
                         "nciConnectAttempts"};
  // Each name is checked separately, so the failure message lists every missing entry point, not
  // just the first.
  for (const char* name : names) EXPECT_NE(Nci.Symbol(name), nullptr) << name;
  // The library must export only its C entry points; a C++ internal symbol being resolvable
  // through dlopen counts as a failure.
  EXPECT_EQ(Nci.Symbol("_ZN3nci7SessionEv"), nullptr) << "internal symbols must stay hidden";
}

TEST_F(LibraryTest, RequestRoundTripLeavesRequestAloneAndFillsCleanResponse) {
  FakeBoard board(FakeBoard::Kind::Tcp);
  ASSERT_TRUE(ConnectTcp(board)) << Nci.LastError();
  EXPECT_TRUE(Nci.IsConnected());
  ASSERT_TRUE(Login());

  Message request = ncitest::MakeMessage('T');
  // Bytes 232 and 240 are set outside the payload to show the library neither sends nor clears
  // them in the caller's request.
  request[232] = 0x80;  // flags and tail bytes are the program's business
  request[240] = 0x55;
  const Message before = request;
  Message response;
  // The 0xEE fill proves the library rewrites the whole response, zeroing every byte it has no
  // data for.
  response.fill(0xEE);
  ASSERT_TRUE(Nci.ConnectedRequest(request.data(), response.data())) << Nci.LastError();
  // The request record must come back byte for byte unchanged after the call.
  EXPECT_EQ(request, before);
  EXPECT_EQ(response[0], 'T');
  // The fake board answers 'T' with an eight-byte payload whose first byte is 1 and whose last, at
  // byte 8, is 8.
  EXPECT_EQ(response[237], 8);
  EXPECT_EQ(response[1], 1);
  EXPECT_EQ(response[8], 8);
  EXPECT_EQ(response[9], 0) << "bytes beyond the payload are zeroed";
  EXPECT_EQ(response[232], 0);
  EXPECT_EQ(response[241], 0);

  // One record used for both directions, as the program's message copy allows.
  Message both = ncitest::MakeMessage('E', {0, 0, 15});
  // Request and response share one buffer, so the library must finish reading the request before
  // it writes the answer over it.
  ASSERT_TRUE(Nci.ConnectedRequest(both.data(), both.data()));
  // With 15 as the third payload byte the board's answer is 15 × 14 = 210 bytes long; Executed
  // shows the board ran it once.
  EXPECT_EQ(both[237], 15 * 14);
  EXPECT_EQ(board.Executed('E'), 1);
}

TEST_F(LibraryTest, StaleRepliesAndGarbageAreSkipped) {
  FakeBoard board(FakeBoard::Kind::Tcp);
  ASSERT_TRUE(ConnectTcp(board));
  ASSERT_TRUE(Login());
  struct Case {
    const char* name;
    // A reference to the knob itself, so setting c.knob changes the running board's atomic flag.
    std::atomic<bool>& knob;
  };
  const Case cases[] = {{"stale reply with another sequence number first", board.StaleFirst},
                        {"noise with false frame starts first", board.GarbageFirst}};
  for (const auto& c : cases) {
    // Each knob is switched on for three requests and then off again, so the second case tests
    // noise alone, not noise plus stale replies.
    c.knob = true;
    for (int i = 0; i < 3; ++i) {
      Message response{};
      ASSERT_TRUE(Request('T', response)) << c.name << ": " << Nci.LastError();
      EXPECT_EQ(response[237], 8) << c.name;
      EXPECT_EQ(response[1], 1) << c.name;
    }
    c.knob = false;
  }
}

TEST_F(LibraryTest, LostReplyIsRetriedWithSameSequenceAndExecutedOnce) {
  FakeBoard board(FakeBoard::Kind::Tcp);
  ASSERT_TRUE(ConnectTcp(board));
  ASSERT_TRUE(Login());
  // The board runs the first 'R' and stays silent twice; the library must resend the identical
  // frame, and the board must answer the resend from its cache instead of running it again.
  board.IgnoreNext = 2;  // the board executes the write but its reply is lost, twice
  Message response{};
  ASSERT_TRUE(Request('R', response, {1, 2, 3})) << Nci.LastError();
  EXPECT_EQ(response[0], 'R');

  std::vector<fakeboard::SeenFrame> writes;
  for (auto& frame : board.Seen())
    if (frame.Body[0] == 'R') writes.push_back(frame);
  // Three 'R' frames: the original plus two retries, all with the same sequence number and body.
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[1].Seq, writes[0].Seq);
  EXPECT_EQ(writes[2].Seq, writes[0].Seq);
  EXPECT_EQ(writes[2].Body, writes[0].Body);
  EXPECT_EQ(board.Executed('R'), 1);

  // The next request gets a new number.
  ASSERT_TRUE(Request('T', response));
  // Once a reply is accepted the sequence number moves on, so the last frame seen carries a
  // different number.
  EXPECT_NE(board.Seen().back().Seq, writes[0].Seq);
}

TEST_F(LibraryTest, SilentBoardFailsWithinTheTimeOutAndLeavesResponseAlone) {
  FakeBoard board(FakeBoard::Kind::Tcp);
  ASSERT_TRUE(ConnectTcp(board));
  // Shortens the per-request time-out to 600 ms; GetTxTimeout must report the value back.
  ASSERT_TRUE(Nci.SetTxTimeout(600));
  EXPECT_EQ(Nci.GetTxTimeout(), 600);
  board.Silent = true;
  Message response;
  response.fill(0xEE);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Request('T', response));
  const auto took = std::chrono::steady_clock::now() - start;
  // The upper bound allows 400 ms of scheduling slack; the lower bound, 550 ms, allows 50 ms of
  // timer jitter below the 600 ms limit.
  EXPECT_LT(took, 600ms + 400ms) << "the request overran its time-out";
  EXPECT_GE(took, 550ms) << "gave up before its time";
  // A failed request must leave the caller's response buffer untouched.
  EXPECT_EQ(response[0], 0xEE);
  EXPECT_NE(Nci.LastError().find("no reply"), std::string::npos) << Nci.LastError();
  // Four frames within the single 600 ms time-out: the first send and three retries, none of them
  // waiting past the overall limit.
  EXPECT_EQ(board.Seen().size(), 4u) << "first attempt and three retries";
}

TEST_F(LibraryTest, PeerClosingIsRepairedWithLoginReplayWithinTheNextRequest) {
  FakeBoard board(FakeBoard::Kind::Tcp);
  ASSERT_TRUE(ConnectTcp(board));
  ASSERT_TRUE(Login());
  // The board drops the TCP link after its next reply, so the first 'T' succeeds and the second
  // finds the link closed.
  board.CloseAfterReplies = 1;
  Message response{};
  ASSERT_TRUE(Request('T', response));
  ASSERT_TRUE(Request('T', response)) << Nci.LastError();
  EXPECT_EQ(response[237], 8) << "answered as logged in";
  // The second request must reconnect inside the same call, which is why exactly two connections
  // exist.
  ASSERT_EQ(board.Connections(), 2);
  const auto second = FramesOfConnection(board, 2);
  std::string seen;
  // Builds a readable "seq:command" list for the failure message if the frame count is wrong.
  for (const auto& f : second) seen += std::to_string(f.Seq) + ":" + static_cast<char>(f.Body[0]) + " ";
  ASSERT_EQ(second.size(), 2u) << seen;
  const Message login = ncitest::LoginMessage(FakeBoard::Password);
  // The replayed login must match what Login sent: the command byte plus the payload length stored
  // at byte 237, so 1 + login[237] bytes.
  EXPECT_EQ(second[0].Body, std::vector<std::uint8_t>(login.begin(), login.begin() + 1 + login[237]));
  EXPECT_EQ(second[1].Body[0], 'T');
}

TEST_F(LibraryTest, RefusedLoginIsNeverReplayed) {
  FakeBoard board(FakeBoard::Kind::Tcp);
  ASSERT_TRUE(ConnectTcp(board));
  ASSERT_TRUE(Login());
  Message wrong = ncitest::LoginMessage("9999"), response{};
  // The call itself succeeds, since the board did answer; the refusal is in response byte 1 being
  // 0, and in the error text and code.
  ASSERT_TRUE(Nci.ConnectedRequest(wrong.data(), response.data()));
  EXPECT_EQ(response[1], 0);
  EXPECT_NE(Nci.LastError().find("refused the password"), std::string::npos) << Nci.LastError();
  EXPECT_EQ(Nci.LastErrorCode(), ncireason::PasswordRefused);
  // After a refused login no login is remembered for replay, so after the forced reconnect the
  // board, which logs out new connections, answers 'T' with length 0.
  board.CloseAfterReplies = 1;
  ASSERT_TRUE(Request('T', response));
  ASSERT_TRUE(Request('T', response));
  EXPECT_EQ(response[237], 0) << "the board refuses: nobody logged in on the new connection";
  // '#' is the login command; no frame on the second connection may carry it.
  for (const auto& frame : FramesOfConnection(board, 2)) EXPECT_NE(frame.Body[0], '#');
}

TEST_F(LibraryTest, UdpBridgeCarriesOneFramePerDatagramAndRetries) {
  FakeBoard board(FakeBoard::Kind::Udp);
  ASSERT_TRUE(Connect(ncitest::NetworkRecord(BridgeUdp, "127.0.0.1", board.Port())));
  ASSERT_TRUE(Login());
  // One datagram is dropped; the retry must carry the same sequence number so the board answers
  // from its cache and runs 'E' only once.
  board.IgnoreNext = 1;
  Message response{};
  ASSERT_TRUE(Request('E', response, {0, 0, 15})) << Nci.LastError();
  EXPECT_EQ(response[237], 15 * 14);
  EXPECT_EQ(board.Executed('E'), 1);
}

TEST_F(LibraryTest, RepliesSplitAcrossReadsAndDatagramsAreReassembled) {
  // A serial device server forwards bytes as they come: one reply in several
  // datagrams, its noise and a stale reply sharing them.
  for (const std::uint8_t transport : {TcpIp, BridgeUdp}) {
    // The same checks run over both stream and datagram transports; each loop builds and tears
    // down its own board.
    FakeBoard board(transport == TcpIp ? FakeBoard::Kind::Tcp : FakeBoard::Kind::Udp);
    ASSERT_TRUE(Connect(ncitest::NetworkRecord(transport, "127.0.0.1", board.Port())));
    ASSERT_TRUE(Login());
    // Noise and a stale reply come before every real reply, and with PieceSize they are cut into
    // the same pieces, so frame edges land anywhere in a read or datagram.
    board.GarbageFirst = board.StaleFirst = true;
    // Sizes from one byte up to 300: a single byte splits every field, while 300 bytes can hold
    // the noise, the stale reply and the real reply in one piece.
    for (const int piece : {1, 5, 17, 300}) {
      board.PieceSize = piece;
      Message response{};
      ASSERT_TRUE(Request('E', response, {0, 0, 15})) << "transport " << int(transport) << ", pieces of " << piece
                                                      << ": " << Nci.LastError();
      EXPECT_EQ(response[237], 15 * 14);
      ASSERT_TRUE(Request('T', response)) << Nci.LastError();
      EXPECT_EQ(response[237], 8);
    }
    const auto seen = board.Seen();
    // Four 'E' frames for four piece sizes means none was retried: every reply was rebuilt from
    // its pieces on the first try.
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const auto& f) { return f.Body[0] == 'E'; }), 4)
        << "every reply taken at the first attempt";
    // Deleted inside the loop so the next transport starts from no connection.
    Nci.DeleteConnection();
  }
}

TEST_F(LibraryTest, UdpSilenceMakesTheNextRequestStartAfreshAndLogIn) {
  FakeBoard board(FakeBoard::Kind::Udp);
  ASSERT_TRUE(Connect(ncitest::NetworkRecord(BridgeUdp, "127.0.0.1", board.Port())));
  ASSERT_TRUE(Login());
  ASSERT_TRUE(Nci.SetTxTimeout(400));
  Message response{};
  board.Silent = true;
  // Fails after the 400 ms time-out; over UDP nothing tells the library the peer is gone, so it
  // must discard the socket.
  EXPECT_FALSE(Request('T', response));
  board.Silent = false;
  ASSERT_TRUE(Request('T', response)) << Nci.LastError();
  EXPECT_EQ(response[237], 8);
  // A second connection on a UDP board means a datagram came from a new source address, that is, a
  // new socket.
  EXPECT_EQ(board.Connections(), 2) << "a new socket, seen by the bridge as a new peer";
  // The first frame from the new socket is the replayed login, so the 'T' that follows is answered
  // as logged in.
  EXPECT_EQ(FramesOfConnection(board, 2).front().Body[0], '#');
}

TEST_F(LibraryTest, OwnRequestsComingBackAreNeverTakenForReplies) {
  // What a socket connected to itself hears: its own frames, with the
  // expected sequence numbers. Once a store ('U') was reported as done so.
  for (const std::uint8_t transport : {TcpIp, BridgeUdp}) {
    FakeBoard board(transport == TcpIp ? FakeBoard::Kind::Tcp : FakeBoard::Kind::Udp);
    // The board sends every request straight back, so each incoming frame has the very sequence
    // number the library is waiting for.
    board.Mirror = true;
    ASSERT_TRUE(Connect(ncitest::NetworkRecord(transport, "127.0.0.1", board.Port())));
    // Kept short because each of the five requests must run to its time-out.
    ASSERT_TRUE(Nci.SetTxTimeout(100));
    for (int i = 0; i < 5; ++i) {
      Message response{};
      // A mirrored 'U' must never count as its reply, or a store that never happened would be
      // reported as done.
      EXPECT_FALSE(Request('U', response)) << "transport " << int(transport) << ", request " << i;
      EXPECT_EQ(response[0], 0) << "response left alone";
    }
    // At least five requests reached the board; retries may add more frames, so the count is a
    // lower bound.
    EXPECT_GE(board.Seen().size(), 5u);
    Nci.DeleteConnection();
  }
}

TEST_F(LibraryTest, UdpToAPortNobodyListensOnSaysRefusedAndNeverSucceeds) {
  int port = 0;
  {
    // The board's destructor releases the port, leaving a number that nobody is bound to right
    // after this block.
    FakeBoard gone(FakeBoard::Kind::Udp);  // a port that was free a moment ago
    port = gone.Port();
  }
  // Connecting still succeeds over UDP, because sending to an unbound port only fails when the
  // ICMP reply arrives.
  ASSERT_TRUE(Connect(ncitest::NetworkRecord(BridgeUdp, "127.0.0.1", port)));
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 6; ++i) {
    Message response{};
    ASSERT_FALSE(Request('U', response)) << "request " << i;
    EXPECT_NE(Nci.LastError().find("refused the request (ICMP port unreachable)"), std::string::npos)
        << Nci.LastError();
    // Beside the text, the reason as a code with its place, for programs that translate it.
    EXPECT_EQ(Nci.LastErrorCode(), ncireason::ConnectionRefused);
    // Argument 0 names the transport and endpoint; the test builds the expected text from the port
    // it freed.
    EXPECT_EQ(std::string(Nci.LastErrorArgument(0)), "UDP 127.0.0.1:" + std::to_string(port));
    // The second argument slot is filled with an empty string rather than a null pointer, since
    // the result goes straight into std::string.
    EXPECT_EQ(std::string(Nci.LastErrorArgument(1)), "");
  }
  // Each failure backs off before the next socket instead of spinning.
  EXPECT_GT(std::chrono::steady_clock::now() - start, 1s);
}

TEST_F(LibraryTest, RefusedTcpIsToldWithinSecondsButABridgeIsWaitedFor) {
  int port = 0;
  {
    FakeBoard gone(FakeBoard::Kind::Tcp);  // a port that was free a moment ago
    port = gone.Port();
  }
  struct Case {
    std::uint8_t Transport;
    int WaitMs;
    bool GivesUpEarly;
  } cases[] = {{TcpIp, 20000, true}, {4 /* bridge over TCP */, 1800, false}};
  for (const Case& c : cases) {
    // One connection handle is reused for both cases; CreateNewConnection is called again without
    // deleting the previous one.
    ASSERT_TRUE(Nci.CreateNewConnection(ncitest::NetworkRecord(c.Transport, "127.0.0.1", port).data()));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Nci.WaitToConnect(c.WaitMs));
    const auto took = std::chrono::steady_clock::now() - start;
    if (c.GivesUpEarly) EXPECT_LT(took, 2s) << "a refused TCP/IP port is not waited for";
    else EXPECT_GE(took, 1700ms) << "a bridge may be restarting: it is waited for";
    EXPECT_NE(Nci.LastError().find("refused"), std::string::npos) << Nci.LastError();
    // Both kinds must have tried at least three times before reporting the refusal.
    EXPECT_GE(Nci.ConnectAttempts(), 3) << "a couple of quick tries first";
  }
}

TEST_F(LibraryTest, SerialLineOverPtyAndAdapterPulledAndPutBack) {
  Pty pty = Pty::Open();
  // The board serves the pty master; the library opens the slave through the map file.
  auto board = std::make_unique<FakeBoard>(FakeBoard::Kind::Stream, pty.Master);
  MapSimPort(pty.SlavePath);
  ASSERT_TRUE(Connect(ncitest::SerialRecord(SimPort))) << Nci.LastError();
  ASSERT_TRUE(Login());
  Message response{};
  ASSERT_TRUE(Request('E', response, {0, 0, 16}));
  // 16 as the third payload byte gives a 16 × 14 = 224-byte answer over the serial line.
  EXPECT_EQ(response[237], 16 * 14);

  // Pulled out: the line dies under the library, and its device name goes
  // (it could soon belong to another pseudo-terminal).
  board.reset();
  // Closing the keeper after the board closes the master leaves no open slave, so the
  // pseudo-terminal is fully gone.
  pty.CloseKeeper();
  // Removing the link makes the mapped device name vanish, which the library must report as
  // "device gone".
  fs::remove(Dir / "qr5-sim-tty");
  EXPECT_FALSE(Request('T', response));
  EXPECT_NE(Nci.LastError().find("device gone"), std::string::npos) << Nci.LastError();

  // Put back, under another device name; the map still says COM20.
  Pty again = Pty::Open();
  // A new pty, usually under a different /dev/pts path; MapSimPort repoints the same link so COM20
  // now reaches it.
  FakeBoard replugged(FakeBoard::Kind::Stream, again.Master);
  MapSimPort(again.SlavePath);
  ASSERT_TRUE(Request('T', response)) << Nci.LastError();
  EXPECT_EQ(response[237], 8) << "logged in again by the library";
  // The new board's first frame is the replayed login, sent before the 'T'.
  EXPECT_EQ(replugged.Seen().front().Body[0], '#');
  again.CloseKeeper();
}

TEST_F(LibraryTest, ModemDialsTalksAndHangsUp) {
  Pty pty = Pty::Open();
  FakeBoard board(FakeBoard::Kind::Stream, pty.Master, true);
  MapSimPort(pty.SlavePath);
  // A modem record for the same mapped port with a number to dial; the board answers the dial with
  // its scripted reply.
  ASSERT_TRUE(Connect(ncitest::ModemRecord(SimPort, "0471123456"))) << Nci.LastError();
  ASSERT_TRUE(Login());
  Message response{};
  ASSERT_TRUE(Request('T', response));
  EXPECT_EQ(response[237], 8);

  // The call drops; the next request dials again and logs in again.
  board.DropCarrier = true;
  // Gives the board's worker time to send the carrier loss before the next request is written.
  std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(Request('T', response)) << Nci.LastError();
  EXPECT_EQ(response[237], 8);

  EXPECT_TRUE(Nci.DeleteConnection());
  // Initialisation and dial twice, first when connecting and again after the dropped call, then
  // the escape and hang-up sent on deletion.
  const std::vector<std::string> expected = {"ATVP&I2&D0X2K8=532", "ATD0471123456", "ATVP&I2&D0X2K8=532",
                                             "ATD0471123456",      "+++",           "ATH"};
  EXPECT_EQ(board.ModemCommands(), expected);
  pty.CloseKeeper();
}

TEST_F(LibraryTest, ModemNumericCarrierLossRedialsAndIgnoresTheEcho) {
  Pty pty = Pty::Open();
  FakeBoard board(FakeBoard::Kind::Stream, pty.Master, true);
  MapSimPort(pty.SlavePath);
  ASSERT_TRUE(Connect(ncitest::ModemRecord(SimPort, "0471123456"))) << Nci.LastError();
  ASSERT_TRUE(Login());
  // The usual initialisation string selects numeric codes: the call ends
  // with "3", and the modem, back in command mode, echoes every request.
  board.NumericResults = true;
  board.DropCarrier = true;
  std::this_thread::sleep_for(100ms);
  Message response{};
  ASSERT_TRUE(Request('T', response)) << Nci.LastError();
  // Length 8 shows a real answer; the echoed request in command mode must not be taken for it.
  EXPECT_EQ(response[237], 8) << "a real reply after dialling again, not the echo";
  const auto commands = board.ModemCommands();
  // Exactly two dials, the first connection and one redial; echoed text is not to count as a dial
  // command.
  EXPECT_EQ(std::count(commands.begin(), commands.end(), std::string("ATD0471123456")), 2);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(Nci.DeleteConnection());
  // Hanging up after the redial must finish in under 2 s.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  pty.CloseKeeper();
}

TEST_F(LibraryTest, ModemDialFailureIsReportedAtOnce) {
  struct Case {
    const char* reply;
    const char* expected;
  };
  // Each scripted answer to ATD and a word the error must contain; "7" is expected to be reported
  // as busy, like BUSY.
  const Case cases[] = {{"BUSY", "busy"}, {"NO DIALTONE", "dial tone"}, {"7", "busy"}, {"NO CARRIER", "did not answer"}};
  for (const auto& c : cases) {
    Pty pty = Pty::Open();
    FakeBoard board(FakeBoard::Kind::Stream, pty.Master, true);
    board.SetDialReply(c.reply);
    MapSimPort(pty.SlavePath);
    const auto start = std::chrono::steady_clock::now();
    // A 20 s wait is allowed, but a final dial answer must end it at once, checked by the 5 s
    // bound below.
    EXPECT_FALSE(Connect(ncitest::ModemRecord(SimPort, "123"), 20000)) << c.reply;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << c.reply << ": a final answer is not retried";
    EXPECT_NE(Nci.LastError().find(c.expected), std::string::npos) << Nci.LastError();
    Nci.DeleteConnection();
    pty.CloseKeeper();
  }
}

TEST_F(LibraryTest, SerialPortThatCannotBeOpenedIsExplained) {
  Pty held = Pty::Open();
  const fs::path plainFile = Dir / "not-a-tty";
  std::ofstream(plainFile) << "x";
  // Opens the slave of a second pty and takes an exclusive flock on it, so COM23 is held by this
  // process.
  const int holder = ::open(held.SlavePath.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  // One map for four cases: a missing device, a plain file, the flock-held pty and /dev/null.
  std::ofstream(Dir / "serial-ports") << "COM21=" << (Dir / "unplugged").string() << "|Adattatore\n"
                                      << "COM22=" << plainFile.string() << "|File\n"
                                      << "COM23=" << held.SlavePath << "|Occupata\n"
                                      << "COM24=/dev/null|Nessuna\n";
  struct Case {
    int port;
    const char* expected;
  };
  // COM7 is not in the map at all, so its error names only the port.
  const Case cases[] = {{7, "COM7 is not a known serial port"},
                        {21, "device gone - was the adapter unplugged?"},
                        {22, "not a serial port"},
                        {23, "port busy - another program holds it"},
                        // Every process holds it: what it is not matters, not who holds it.
                        {24, "COM24 (/dev/null): not a serial port"}};
  for (const auto& c : cases) {
    // The same handle is reused for each case; WaitToConnect gets 300 ms, enough to fail each
    // case.
    ASSERT_TRUE(Nci.CreateNewConnection(ncitest::SerialRecord(c.port).data()));
    EXPECT_FALSE(Nci.WaitToConnect(300)) << c.port;
    EXPECT_NE(Nci.LastError().find(c.expected), std::string::npos) << Nci.LastError();
  }
  ::close(holder);
  held.CloseKeeper();
}

TEST_F(LibraryTest, ALineAnotherProgramHasOpenIsBusyAndOursIsKeptFromLaterOpeners) {
  Pty pty = Pty::Open();
  FakeBoard board(FakeBoard::Kind::Stream, pty.Master);
  MapSimPort(pty.SlavePath);
  // A terminal program that opened the line first and took no lock.
  const std::string holdLine = "exec sleep 30 3<>'" + pty.SlavePath + "'";
  const char* argv[] = {"sh", "-c", holdLine.c_str(), nullptr};
  pid_t other = -1;
  ASSERT_EQ(::posix_spawn(&other, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  // Holding the line once the shell has become `sleep`: while it execs, its
  // open files cannot be looked into for an instant.
  const fs::path heldFd = "/proc/" + std::to_string(other) + "/fd/3";
  // Ready when the process name is already sleep and its descriptor 3 exists, so the /proc check
  // cannot catch the shell mid-exec.
  auto holding = [&] {
    std::ifstream comm("/proc/" + std::to_string(other) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name == "sleep" && fs::exists(heldFd);
  };
  // Polls every 10 ms for at most 500 rounds, about 5 s.
  for (int i = 0; i < 500 && !holding(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(holding());
  EXPECT_FALSE(Connect(ncitest::SerialRecord(SimPort), 1000));
  EXPECT_NE(Nci.LastError().find("port busy - another program holds it"), std::string::npos) << Nci.LastError();
  // The error must name the process that holds the line by its pid.
  EXPECT_NE(Nci.LastError().find("pid " + std::to_string(other)), std::string::npos) << Nci.LastError();
  ::kill(other, SIGTERM);
  ::waitpid(other, nullptr, 0);

  // Once the holder is killed and reaped the same mapped port must connect.
  ASSERT_TRUE(Connect(ncitest::SerialRecord(SimPort))) << Nci.LastError();
  ASSERT_TRUE(Login());
  if (::geteuid() != 0) {  // root may open an exclusive line all the same
    // Non-blocking so a refused open returns at once; while the library holds the line, this later
    // open must fail.
    const int late = ::open(pty.SlavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    EXPECT_LT(late, 0) << "a later opener is kept out";
    if (late >= 0) ::close(late);
  }
  pty.CloseKeeper();
}

// A device the library may not open: a file with mode 000; root opens that
// anyway, but not a read-only sysfs attribute for writing.
fs::path DeviceRefusedToUs(const fs::path& dir) {
  fs::path locked = dir / "locked-tty";
  // Root passes file permission checks, so a read-only sysfs file that refuses writing is used
  // instead.
  if (::geteuid() == 0) locked = "/sys/devices/system/cpu/online";
  else {
    std::ofstream(locked) << "x";
    // Mode 000, so a non-root user cannot open the file for read and write.
    fs::permissions(locked, fs::perms::none);
  }
  const int fd = ::open(locked.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  // An open that succeeds means this system refuses nothing here; an empty path tells the caller
  // to skip.
  if (fd >= 0) {
    ::close(fd);
    return {};
  }
  // Only permission errors count; any other failure also returns an empty path, so the test skips.
  return errno == EACCES || errno == EPERM ? locked : fs::path();
}

TEST_F(LibraryTest, PermissionDeniedTellsAboutTheDialoutGroup) {
  const fs::path locked = DeviceRefusedToUs(Dir);
  // Skips rather than fails where neither the mode-000 file nor the sysfs file is refused.
  if (locked.empty()) GTEST_SKIP() << "no device here refuses this user";
  std::ofstream(Dir / "serial-ports") << "COM24=" << locked.string() << "|Bloccata\n";
  ASSERT_TRUE(Nci.CreateNewConnection(ncitest::SerialRecord(24).data()));
  EXPECT_FALSE(Nci.WaitToConnect(300));
  // A permission error on the mapped device must point the user to the 'dialout' group.
  EXPECT_NE(Nci.LastError().find("add your user to the 'dialout' group"), std::string::npos) << Nci.LastError();
}

TEST_F(LibraryTest, BadInputAndMissingConnectionFailCleanly) {
  Message request = ncitest::MakeMessage('T'), response{};
  EXPECT_FALSE(Nci.IsValid());
  // Checked before any CreateNewConnection: requests, waits and IsValid must all fail with no
  // connection.
  EXPECT_FALSE(Nci.ConnectedRequest(request.data(), response.data())) << "no connection yet";
  EXPECT_FALSE(Nci.WaitToConnect(10));
  EXPECT_FALSE(Nci.CreateNewConnection(nullptr));
  ncitest::Record badTransport = ncitest::NetworkRecord(9, "127.0.0.1", 3000);
  // Transport code 9 is not one of the values this test file uses, and must be refused.
  EXPECT_FALSE(Nci.CreateNewConnection(badTransport.data()));
  ncitest::Record badPort = ncitest::NetworkRecord(TcpIp, "127.0.0.1", 70000);
  // 70000 is above the largest TCP/UDP port, 65535.
  EXPECT_FALSE(Nci.CreateNewConnection(badPort.data()));
  EXPECT_FALSE(Nci.IsValid());
  // Only protocol 1, the value Connect uses, is expected to succeed; 2 must be refused, as must a
  // zero time-out.
  EXPECT_FALSE(Nci.SetProtocol(2));
  EXPECT_FALSE(Nci.SetTxTimeout(0));

  FakeBoard board(FakeBoard::Kind::Tcp);
  ASSERT_TRUE(ConnectTcp(board));
  EXPECT_FALSE(Nci.ConnectedRequest(nullptr, response.data()));
  EXPECT_FALSE(Nci.ConnectedRequest(request.data(), nullptr));
  Message tooLong = ncitest::MakeMessage('T');
  // A length of 232 would make the payload run from byte 1 through byte 232, where the flags sit.
  tooLong[237] = 232;
  EXPECT_FALSE(Nci.ConnectedRequest(tooLong.data(), response.data()));
  EXPECT_FALSE(Nci.DatagramRequest(nullptr));
  // A trace path in a folder that does not exist must make SetLog fail.
  EXPECT_FALSE(Nci.SetLog((Dir / "no" / "such" / "folder" / "trace").c_str()));
  // Every rejected call must fail before sending, so the board has seen no frame at all.
  EXPECT_TRUE(board.Seen().empty()) << "nothing malformed reached the board";
  EXPECT_FALSE(Nci.LastError().empty());
}

TEST_F(LibraryTest, ConcurrentCallersAreServedOneAtATime) {
  FakeBoard board(FakeBoard::Kind::Tcp);
  ASSERT_TRUE(ConnectTcp(board));
  ASSERT_TRUE(Login());
  // A long time-out, since each caller may wait behind the other three.
  ASSERT_TRUE(Nci.SetTxTimeout(5000));
  std::atomic<int> wrong{0};
  std::vector<std::thread> callers;
  // Four threads of 50 requests each give the 200 executions checked at the end.
  for (std::uint8_t id = 1; id <= 4; ++id)
    callers.emplace_back([&, id] {
      for (std::uint8_t i = 0; i < 50; ++i) {
        Message request = ncitest::MakeMessage('R', {id, i}), response{};
        // The board echoes the two-byte 'R' payload, so an answer carrying another thread's id or
        // index means two requests were mixed up.
        if (!Nci.ConnectedRequest(request.data(), response.data()) || response[237] != 2 || response[1] != id ||
            response[2] != i)
          ++wrong;
      }
    });
  for (auto& t : callers) t.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(board.Executed('R'), 200);
}

TEST_F(LibraryTest, TraceFileAndNotificationsTellWhatHappened) {
  // Static so the capture-less handler lambdas can reach them; reset by hand because statics live
  // across test runs.
  static std::atomic<int> replies{0}, errors{0};
  replies = 0;
  errors = 0;
  FakeBoard board(FakeBoard::Kind::Tcp);
  const fs::path trace = Dir / "trace.log";
  ASSERT_TRUE(Nci.SetLog(trace.c_str()));
  ASSERT_TRUE(ConnectTcp(board));
  Nci.SetNotifyRx([] { ++replies; });
  Nci.SetUnsyncNotifyError([] { ++errors; });
  ASSERT_TRUE(Nci.SetTxTimeout(200));
  ASSERT_TRUE(Login());
  ASSERT_TRUE(Nci.Log("technician's note"));
  board.Silent = true;
  Message response{};
  EXPECT_FALSE(Request('T', response));
  // The unsynchronised error handler has already run by the time the failed request returns.
  EXPECT_EQ(errors, 1) << "unsynchronised handler runs at once";
  EXPECT_EQ(replies, 0) << "synchronised handler waits for the check";
  // The first check runs the pending synchronised reply handler and returns true; the second finds
  // nothing pending and returns false.
  EXPECT_TRUE(Nci.CheckSynchronize());
  EXPECT_EQ(replies, 1);
  EXPECT_FALSE(Nci.CheckSynchronize());
  Nci.SetNotifyRx(nullptr);
  Nci.SetUnsyncNotifyError(nullptr);
  // Closes the trace so its whole content is on disk before it is read.
  ASSERT_TRUE(Nci.SetLog(nullptr));

  std::ifstream in(trace);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  // Traces of connection, send, receive, retry, note and error; "A5 5A" are the bytes the trace
  // shows after a five-byte login header.
  for (const char* expected : {"OPEN TCP 127.0.0.1:", "TX seq=", "cmd='#' len=5 | A5 5A", "RX seq=", "RETRY seq=",
                               "NOTE technician's note", "ERROR no reply"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
}

TEST_F(LibraryTest, TraceStaysBoundedWhileTheLinkPolls) {
  FakeBoard board(FakeBoard::Kind::Tcp);
  const fs::path trace = Dir / "trace.log";
  ::setenv("QR5_NCI_LOG_MAX", "8192", 1);
  // The limit is read while the log is set, since the variable is unset straight after.
  ASSERT_TRUE(Nci.SetLog(trace.c_str()));
  ::unsetenv("QR5_NCI_LOG_MAX");
  ASSERT_TRUE(ConnectTcp(board));
  ASSERT_TRUE(Login());
  // 300 round trips write far more than 8192 bytes of trace, forcing at least one move aside.
  for (int i = 0; i < 300; ++i) {
    Message response{};
    ASSERT_TRUE(Request('T', response)) << Nci.LastError();
  }
  ASSERT_TRUE(Nci.SetLog(nullptr));
  const fs::path older = Dir / "trace.log.1";
  ASSERT_TRUE(fs::exists(older)) << "the full trace moved aside";
  // Up to 200 bytes are allowed over the limit, for the line written when the limit was crossed.
  const std::uintmax_t line = 200;  // the line that crossed the limit stays with its file
  EXPECT_LE(fs::file_size(trace), 8192 + line);
  EXPECT_LE(fs::file_size(older), 8192 + line);
  std::ifstream in(trace);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("trace continued"), std::string::npos);
  // rfind looks from the end, checking the current file holds recent receive lines.
  EXPECT_NE(text.rfind("RX seq="), std::string::npos) << "the newest lines are kept";
}

TEST_F(LibraryTest, TraceMasksTheBoardPasswordKeepingLengths) {
  FakeBoard board(FakeBoard::Kind::Tcp);
  const fs::path trace = Dir / "trace.log";
  ASSERT_TRUE(Nci.SetLog(trace.c_str()));
  ASSERT_TRUE(ConnectTcp(board));
  ASSERT_TRUE(Login());
  std::vector<std::uint8_t> config(70, 0x11);
  const std::string password = "480917";
  // The configuration payload carries a six-character password starting at byte 43, among 0x11
  // fillers.
  std::copy(password.begin(), password.end(), config.begin() + 43);
  Message response{};
  ASSERT_TRUE(Request('R', response, config));  // the fake board echoes it back
  ASSERT_TRUE(Nci.SetLog(nullptr));

  std::ifstream in(trace);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("TX seq="), std::string::npos);
  // Login: payload "1234" ^ 0xD3 and the terminator, then the CRC.
  EXPECT_NE(text.find("cmd='#' len=5 | A5 5A "), std::string::npos) << text;
  // The test comment's "1234" ^ 0xD3 bytes must not appear anywhere in the trace.
  EXPECT_EQ(text.find("E2 E1 E0 E7"), std::string::npos) << "login payload in the trace\n" << text;
  // The hex of the configuration password's characters must not appear in clear.
  EXPECT_EQ(text.find("34 38 30 39 31 37"), std::string::npos) << "configuration password in the trace\n" << text;
  std::istringstream lines(text);
  int masked = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("cmd='#' len=5 | ") != std::string::npos && line.find(" TX ") != std::string::npos) {
      // Seven masked bytes: the five payload bytes and two CRC bytes.
      EXPECT_NE(line.find("** ** ** ** ** ** **"), std::string::npos) << line;  // 5 payload + 2 CRC
      ++masked;
    }
    if (line.find("cmd='R' len=70 | ") != std::string::npos) {
      // Eleven masked bytes between 0x11 fillers, so the mask covers more than the six password
      // characters.
      EXPECT_NE(line.find("11 ** ** ** ** ** ** ** ** ** ** ** 11"), std::string::npos) << line;
      const std::string hex = line.substr(line.find("| ") + 2);
      // Length is kept: the first 64 bytes as two hex digits each, joined by spaces (64 × 3 − 1
      // characters), then the total count, 77 bytes.
      EXPECT_EQ(hex.size(), 64 * 3 - 1 + std::string(" ... (77 bytes)").size()) << "length kept: " << line;
      ++masked;
    }
  }
  // Three masked lines: the login sent, the configuration sent and its echo received.
  EXPECT_EQ(masked, 3) << "login, configuration out and its echo\n" << text;
}

TEST_F(LibraryTest, SuspendReleasesTheLinkAndResumeLogsInAgain) {
  FakeBoard board(FakeBoard::Kind::Tcp);
  ASSERT_TRUE(ConnectTcp(board));
  ASSERT_TRUE(Login());
  // Suspending closes the link: IsConnected turns false and requests fail until resume.
  ASSERT_TRUE(Nci.SuspendConnection());
  EXPECT_FALSE(Nci.IsConnected());
  Message response{};
  EXPECT_FALSE(Request('T', response));
  ASSERT_TRUE(Nci.ResumeConnection()) << Nci.LastError();
  ASSERT_TRUE(Request('T', response));
  EXPECT_EQ(response[237], 8);
  // Resume opened a second connection and the replayed login made the 'T' succeed on it.
  EXPECT_EQ(board.Connections(), 2);
}

TEST_F(LibraryTest, DeletingTheConnectionCutsShortARequestOnAnotherThread) {
  using Clock = std::chrono::steady_clock;
  FakeBoard board(FakeBoard::Kind::Tcp);
  ASSERT_TRUE(ConnectTcp(board));
  // A 20 s time-out, so ending well before it can only come from the deletion.
  ASSERT_TRUE(Nci.SetTxTimeout(20000));
  board.Silent = true;
  bool result = true;
  Clock::time_point ended;
  std::thread caller([&] {
    Message response{};
    result = Request('T', response);
    ended = Clock::now();
  });
  // Waits at most 2 s for the request to reach the board before deleting the connection.
  const auto sentBy = Clock::now() + 2s;
  while (board.Seen().empty() && Clock::now() < sentBy) std::this_thread::sleep_for(5ms);
  const auto start = Clock::now();
  EXPECT_TRUE(Nci.DeleteConnection());
  const auto deleted = Clock::now() - start;
  // The caller's own clock reading may come after the deletion returned;
  // what matters is that neither waited for the 20 s request time-out.
  caller.join();
  EXPECT_FALSE(result);
  // The caller must return soon after the deletion started, not at its own 20 s time-out.
  EXPECT_LT(ended - start, 5s) << "the request ran on to its own time-out";
  EXPECT_LT(deleted, 5s) << "deletion waited for the request's own time-out";
  // After deletion the handle is no longer valid.
  EXPECT_FALSE(Nci.IsValid());
}
