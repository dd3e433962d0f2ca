// qr5-sim as a program: its transports, steering, log and faults, seen from
// a bare framed-protocol client.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>

#include "SimProcess.h"
#include "support/ScratchDir.h"
#include "WireClient.h"

using namespace qr5simtest;
namespace fs = std::filesystem;

namespace {

// A status request is the bare '@' command byte with no body; logged in, the reply carries 74
// bytes after it, and logged out it is the '@' alone.
const Bytes Status{'@'};

// Lets a missing reply compare as size 0, so one EXPECT_EQ covers both "no reply" and "wrong
// size".
std::size_t SizeOf(const std::optional<Bytes>& reply) { return reply ? reply->size() : 0; }

// The log reaches us through a pipe read by another thread: wait for a line
// rather than look once.
bool HasLine(SimProcess& sim, const std::string& text) {
  // Scans every line from index 0 on each call, so a line printed long before still matches; tests
  // that need a fresh line pass a start index to WaitForLine instead.
  return sim.WaitForLine([&](const std::string& l) { return l.find(text) != std::string::npos; }, 2000ms);
}

// Counts after a steering round trip, so that every earlier line has been read.
std::size_t CountLines(SimProcess& sim, const std::string& text) {
  // The verdict of this command comes through the same pipe after everything the simulator printed
  // before it; its result is ignored, so if it times out the count may miss late lines.
  sim.Command("status");
  // Counts every matching line since the start, so a count of 1 means exactly one such log line in
  // the whole run.
  return sim.CountLines([&](const std::string& l) { return l.find(text) != std::string::npos; });
}


class SimWire : public ::testing::Test {
protected:
  // Quiet lines and a fixed seed, so that nothing happens unless a test makes it.
  SimProcess& Launch(std::vector<std::string> args) {
    // The defaults go after the test's own arguments; --verbose is what makes the REQ, DUP,
    // CONNECT and similar lines that HasLine, CountLines and WaitForLine look for.
    args.insert(args.end(), {"--verbose", "--intrusion-every", "0", "--seed", "3"});
    // Held through unique_ptr so the references handed out stay valid when the vector grows;
    // SimProcess cannot be copied, and each one is stopped when the fixture is destroyed.
    Sims.push_back(std::make_unique<SimProcess>(args));
    SimProcess& sim = *Sims.back();
    // EXPECT, not ASSERT, because gtest's fatal assertions only work in functions returning void;
    // a failed start therefore lets the test go on with port 0 and fail at its next check.
    EXPECT_TRUE(sim.Start()) << sim.Error();
    return sim;
  }

  // Returns void so ASSERT can be used; a failure returns from this helper only, and the calling
  // test keeps running with a client that is not logged in.
  static void LogIn(WireClient& client, std::uint8_t seq = 1) {
    const auto reply = client.Ask(seq, LoginBody("480917"));
    ASSERT_TRUE(reply);
    // '#' with 1 means the password was accepted; a refused one gets '#' with 0, as the
    // wrong-password and restart tests show.
    ASSERT_EQ(*reply, (Bytes{'#', 1}));
  }

  // A failure shows what the simulators saw.
  void TearDown() override {
    // Passing tests print nothing; on failure every simulator's whole output is dumped, tagged
    // with its process id.
    if (!HasFailure()) return;
    for (const auto& sim : Sims)
      for (const std::string& line : sim->Lines()) std::cerr << "qr5-sim[" << sim->Pid() << "] " << line << "\n";
  }

  std::vector<std::unique_ptr<SimProcess>> Sims;
};

}  // namespace

// Port 0 asks for free ports, which the READY line reports back; the simulator must keep running
// with its input closed, refuse a busy port, and leave only on "quit".
TEST_F(SimWire, StartsOnFreePortsAndQuitsOnlyWhenTold) {
  SimProcess& sim = Launch({"--tcp", "0", "--udp", "0"});
  ASSERT_GT(sim.TcpPort(), 0);
  ASSERT_GT(sim.UdpPort(), 0);
  sim.CloseInput();  // a background run reads end of file at once
  auto client = WireClient::Tcp(sim.TcpPort());
  ASSERT_TRUE(client);
  // The version request is answered without logging in.
  EXPECT_EQ(client->Ask(1, Bytes{'"'}), (Bytes{'"', 4, 3, 2, 1}));
  EXPECT_TRUE(sim.Running());

  // Not started through Launch, because its Start is expected to fail and Launch would record that
  // as a test failure.
  SimProcess clash({"--tcp", std::to_string(sim.TcpPort())});
  EXPECT_FALSE(clash.Start());
  // The clash ends on its own, so its exit status is collected here instead of being killed by
  // Stop.
  const int clashStatus = clash.WaitForExit(3000ms);
  EXPECT_TRUE(WIFEXITED(clashStatus) && WEXITSTATUS(clashStatus) == 1);

  SimProcess& other = Launch({"--tcp", "0"});
  EXPECT_EQ(other.Command("quit").Reply, "OK");
  const int status = other.WaitForExit(3000ms);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(SimWire, RefusesUntilLoginAndEveryNewConnectionLogsOut) {
  SimProcess& sim = Launch({"--tcp", "0"});
  auto client = WireClient::Tcp(sim.TcpPort());
  ASSERT_TRUE(client);
  EXPECT_EQ(client->Ask(1, Status), (Bytes{'@'}));
  EXPECT_FALSE(client->Ask(2, Bytes{'G'}, 400ms));  // silence: the PC would take any reply as done
  EXPECT_EQ(client->Ask(3, LoginBody("wrong")), (Bytes{'#', 0}));
  LogIn(*client, 4);
  const auto status = client->Ask(5, Status);
  ASSERT_TRUE(status);
  // 75 is the command byte plus the 74 body bytes logged below as len=74.
  EXPECT_EQ(status->size(), 75u);
  // Byte 1 is the device code, as the devicecode steering command in a later test shows.
  EXPECT_EQ((*status)[1], 20);

  auto second = WireClient::Tcp(sim.TcpPort());
  ASSERT_TRUE(second);
  // The second connection starts logged out although the first one logged in.
  EXPECT_EQ(second->Ask(6, Status), (Bytes{'@'}));
  EXPECT_TRUE(HasLine(sim, "REQ seq=1 cmd='@' len=0 -> len=0 (not logged in)"));
  EXPECT_TRUE(HasLine(sim, "REQ seq=2 cmd='G' len=0 -> no reply (not logged in)"));
  EXPECT_TRUE(HasLine(sim, "REQ seq=5 cmd='@' len=0 -> len=74"));
}

TEST_F(SimWire, RetriesAreAnsweredFromTheCacheEvenOnANewConnection) {
  SimProcess& sim = Launch({"--tcp", "0"});
  auto client = WireClient::Tcp(sim.TcpPort());
  ASSERT_TRUE(client);
  LogIn(*client);
  // The four bytes after 'D' are the body that the log reports as len=4.
  const Bytes setClock{'D', 0x40, 0x42, 0x0F, 0x00};
  EXPECT_EQ(client->Ask(9, setClock), (Bytes{'D'}));
  // Same sequence number on the same connection: treated as a retry, not run again.
  EXPECT_EQ(client->Ask(9, setClock), (Bytes{'D'}));
  auto again = WireClient::Tcp(sim.TcpPort());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->Ask(9, setClock), (Bytes{'D'}));  // the reply that was lost with the old connection

  // One REQ line and two DUP lines prove the clock was set only once for three requests.
  EXPECT_EQ(CountLines(sim, "REQ seq=9 cmd='D' len=4 -> len=0"), 1u);
  EXPECT_EQ(CountLines(sim, "DUP seq=9 cmd='D' len=4 -> len=0 (answered from cache)"), 2u);
  const SimCommandResult counts = sim.Command("counts");
  EXPECT_TRUE(counts.Ok);
  // Output is the line printed just before "OK"; D=1 confirms the single run.
  EXPECT_NE(counts.Output.find("D=1"), std::string::npos) << counts.Output;
}

TEST_F(SimWire, AllTransportsShareOneBoard) {
  const testsupport::TScratchDir dir("qr5sim-shared");
  // The pty is reached through a symbolic link at this path, which READY reports back.
  SimProcess& sim = Launch({"--tcp", "0", "--udp", "0", "--pty", (dir / "tty").string()});
  ASSERT_EQ(sim.PtyPath(), (dir / "tty").string());
  // The value steered in here must show both in the UDP 'T' reply and in the serial status reply,
  // proving all transports read the same board.
  ASSERT_EQ(sim.Command("in 0x0A").Reply, "OK");

  auto udp = WireClient::Udp(sim.UdpPort());
  ASSERT_TRUE(udp);
  LogIn(*udp);
  const auto io = udp->Ask(2, Bytes{'T'});
  ASSERT_TRUE(io);
  ASSERT_EQ(io->size(), 9u);
  EXPECT_EQ((*io)[5], 0x0A);

  auto line = WireClient::Serial(sim.PtyPath());
  ASSERT_TRUE(line);
  // Waiting for CONNECT makes sure the simulator registered the open before the first request goes
  // out.
  ASSERT_TRUE(sim.WaitForLine([](const std::string& l) { return l.rfind("CONNECT pty", 0) == 0; }));
  EXPECT_EQ(line->Ask(3, Status), (Bytes{'@'}));  // opening the line was a new connection
  LogIn(*line, 4);
  const auto status = line->Ask(5, Status);
  ASSERT_TRUE(status);
  EXPECT_EQ((*status)[4], 0x0A);

  // Reopening the serial line is a new connection: logged out again.
  line.reset();
  // Waiting for CLOSE keeps the reopen below from being taken as the same connection.
  ASSERT_TRUE(sim.WaitForLine([](const std::string& l) { return l.rfind("CLOSE pty", 0) == 0; }));
  line = WireClient::Serial(sim.PtyPath());
  ASSERT_TRUE(line);
  ASSERT_TRUE(sim.WaitForLine([](const std::string& l) { return l.rfind("CONNECT pty", 0) == 0; }, 2000ms,
                              sim.LineCount() - 1));
  EXPECT_EQ(line->Ask(6, Status), (Bytes{'@'}));

  // The link is put back when someone removes it.
  fs::remove(dir / "tty");
  ASSERT_TRUE(sim.WaitForLine([](const std::string& l) { return l.rfind("LINK re-created", 0) == 0; }));
  // The removal is noticed and the link made again at the same path.
  EXPECT_TRUE(fs::is_symlink(dir / "tty"));
  sim.Stop();
  // Stopping the simulator removes the link; symlink_status checks the link itself, not what it
  // points to.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "tty")));
}

TEST_F(SimWire, ModemDialsCarriesFramesEscapesAndHangsUp) {
  const testsupport::TScratchDir dir("qr5sim-modem");
  // --modem-guard 200 sets the guard time around "+++"; the 300 ms sleeps below exceed it.
  SimProcess& sim = Launch({"--pty", (dir / "modem").string(), "--modem", "--modem-guard", "200"});
  auto line = WireClient::Serial(sim.PtyPath());
  ASSERT_TRUE(line);
  ASSERT_TRUE(sim.WaitForLine([](const std::string& l) { return l.rfind("OPEN modem", 0) == 0; }));

  line->SendText("AT\r");
  // Echo is on at first, so the command itself comes back before the OK.
  EXPECT_NE(line->ReadTextUntil("\r\nOK\r\n").find("AT\r"), std::string::npos);  // echoed
  line->SendText("ATVP&I2&D0X2K8=532\r");  // the program's initialisation: V alone means numeric results
  // With numeric results, OK is sent as "0" and a carriage return.
  EXPECT_NE(line->ReadTextUntil("0\r").find("0\r"), std::string::npos);
  // Echo off and word results back on, so later replies read as text again.
  line->SendText("ATE0V1\r");
  EXPECT_NE(line->ReadTextUntil("\r\nOK\r\n").find("OK"), std::string::npos);
  EXPECT_EQ(line->Ask(1, Bytes{'"'}, 300ms), std::nullopt);  // no carrier, no board

  line->SendText("ATDT0123456\r");
  EXPECT_NE(line->ReadTextUntil("CONNECT 38400\r\n").find("CONNECT 38400"), std::string::npos);
  LogIn(*line, 2);
  EXPECT_EQ(SizeOf(line->Ask(3, Status)), 75u);

  // "+++" with no carriage return is only an escape after a guard time of silence.
  std::this_thread::sleep_for(300ms);  // guard time before
  line->SendText("+++");
  EXPECT_NE(line->ReadTextUntil("\r\nOK\r\n").find("OK"), std::string::npos);
  EXPECT_EQ(line->Ask(4, Status, 300ms), std::nullopt);  // command mode
  // ATO returns to the call without dialling; the login made before still holds.
  line->SendText("ATO\r");
  EXPECT_NE(line->ReadTextUntil("CONNECT 38400\r\n").find("CONNECT"), std::string::npos);
  EXPECT_EQ(SizeOf(line->Ask(5, Status)), 75u);  // still logged in: the call went on

  std::this_thread::sleep_for(300ms);
  line->SendText("+++");
  line->ReadTextUntil("\r\nOK\r\n");
  line->SendText("ATH\r");
  line->ReadTextUntil("\r\nOK\r\n");
  EXPECT_TRUE(HasLine(sim, "MODEM hang-up: ATH"));
  // A fresh dial after ATH is a new call, so the board is logged out again.
  line->SendText("ATD1\r");
  line->ReadTextUntil("CONNECT 38400\r\n");
  EXPECT_EQ(line->Ask(6, Status), (Bytes{'@'}));  // a new call must log in again

  // Closing the port while online drops the call, as a DTR drop does.
  line.reset();
  EXPECT_TRUE(sim.WaitForLine([](const std::string& l) { return l == "MODEM hang-up: line closed (DTR dropped)"; }));
}

TEST_F(SimWire, SteeringStopsResumesAndDisconnects) {
  SimProcess& sim = Launch({"--tcp", "0"});
  auto client = WireClient::Tcp(sim.TcpPort());
  ASSERT_TRUE(client);
  LogIn(*client);
  ASSERT_EQ(sim.Command("stop").Reply, "OK");
  // While stopped the simulator reads the request but answers nothing; 400 ms bounds the wait.
  EXPECT_EQ(client->Ask(2, Status, 400ms), std::nullopt);
  EXPECT_TRUE(HasLine(sim, "IGNORED seq=2 cmd='@' (stopped)"));
  ASSERT_EQ(sim.Command("resume").Reply, "OK");
  EXPECT_EQ(SizeOf(client->Ask(3, Status)), 75u);

  EXPECT_EQ(sim.Command("devicecode 21").Reply, "OK");
  EXPECT_EQ(sim.Command("identity 11223344556677").Reply, "OK");
  const auto status = client->Ask(4, Status);
  ASSERT_TRUE(status);
  // The status reply picks up both steered values: byte 1 the device code, bytes 51 to 57 the
  // seven identity bytes.
  EXPECT_EQ((*status)[1], 21);
  EXPECT_EQ((*status)[1 + 50], 0x11);
  EXPECT_EQ((*status)[1 + 56], 0x77);
  // The interpreter rejects this argument with an "ERROR: " reply; rfind at 0 checks the prefix.
  EXPECT_EQ(sim.Command("level 200 1").Reply.rfind("ERROR: ", 0), 0u);

  // The debug terminal reaches the same interpreter; its disconnect waits for its own reply.
  const std::string text = "disconnect";
  // The terminal request is '%', 5, the text length, the text and a zero byte; the reply has the
  // same layout with "OK".
  Bytes terminal{'%', 5, static_cast<std::uint8_t>(text.size())};
  terminal.insert(terminal.end(), text.begin(), text.end());
  terminal.push_back(0);
  EXPECT_EQ(client->Ask(5, terminal), (Bytes{'%', 5, 2, 'O', 'K', 0}));
  // The disconnect comes only after the reply above has been delivered.
  EXPECT_TRUE(client->WaitForClose());
}

TEST_F(SimWire, InjectedFaultsShowOnTheWire) {
  struct Case {
    std::vector<std::string> args;
    bool replyExpected;
    const char* logged;
  };
  // Each case starts its own simulator with one fault, and states whether a decodable reply should
  // still arrive and which log text shows the fault.
  const Case cases[] = {
      {{"--drop", "1"}, false, "DROP request seq=1 cmd='\"'"},
      {{"--corrupt", "1"}, false, "CORRUPT reply seq=1"},
      {{"--garbage", "1"}, true, "GARBAGE "},
      {{"--delay", "400"}, true, "REQ seq=1"},
      {{"--baud", "1200"}, true, "REQ seq=1"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"--tcp", "0"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Every simulator stays alive until the fixture ends, so five run at once by the last case.
    SimProcess& sim = Launch(args);
    auto client = WireClient::Tcp(sim.TcpPort());
    ASSERT_TRUE(client);
    const auto sent = std::chrono::steady_clock::now();
    const auto reply = client->Ask(1, Bytes{'"'}, 1500ms);
    const auto took = std::chrono::steady_clock::now() - sent;
    // The first argument names the case in the failure message.
    EXPECT_EQ(reply.has_value(), c.replyExpected) << c.args[0];
    if (reply) {
      EXPECT_EQ(*reply, (Bytes{'"', 4, 3, 2, 1})) << c.args[0];
    }
    EXPECT_TRUE(sim.WaitForLine([&](const std::string& l) { return l.find(c.logged) != std::string::npos; }))
        << c.args[0];
    if (c.args[0] == "--garbage" || c.args[0] == "--corrupt") {
      // A corrupted reply is rejected by the client, yet its raw bytes must have arrived.
      EXPECT_GT(client->RawBytesSeen(), 0u);
    }
    // A late reply must not come early: 400 ms of delay; 11 bytes at 120 bytes/s.
    if (c.args[0] == "--delay") {
      // 390 rather than 400 leaves slack for timer granularity.
      EXPECT_GE(took, 390ms);
    }
    if (c.args[0] == "--baud") {
      // 11 bytes at 120 bytes/s take about 92 ms; 80 ms leaves a margin.
      EXPECT_GE(took, 80ms);
    }
  }
}

TEST_F(SimWire, DisconnectAfterClosesEachConnectionAfterItsReplies) {
  // --disconnect-after 2 ends each connection after two answered requests; the login counts as
  // one.
  SimProcess& sim = Launch({"--tcp", "0", "--udp", "0", "--disconnect-after", "2"});
  auto client = WireClient::Tcp(sim.TcpPort());
  ASSERT_TRUE(client);
  LogIn(*client);
  EXPECT_EQ(SizeOf(client->Ask(2, Status)), 75u);
  EXPECT_TRUE(client->WaitForClose());
  auto next = WireClient::Tcp(sim.TcpPort());
  ASSERT_TRUE(next);
  // The next connection is accepted but starts logged out.
  EXPECT_EQ(next->Ask(3, Status), (Bytes{'@'}));

  auto udp = WireClient::Udp(sim.UdpPort());
  ASSERT_TRUE(udp);
  EXPECT_TRUE(udp->Ask(4, Bytes{'"'}));
  EXPECT_TRUE(udp->Ask(5, Bytes{'"'}));
  // Two datagrams were answered; the third gets no reply within 500 ms, which the log reports as a
  // dropped datagram.
  EXPECT_EQ(udp->Ask(6, Bytes{'"'}, 500ms), std::nullopt);  // silent for a while
  EXPECT_TRUE(HasLine(sim, "SILENT dropped a datagram"));
}

TEST_F(SimWire, DisconnectAfterPullsTheSerialLineAndDropsTheModemCarrier) {
  const testsupport::TScratchDir dir("qr5sim-lines");
  SimProcess& serial = Launch({"--pty", (dir / "tty").string(), "--disconnect-after", "2"});
  SimProcess& modem =
      Launch({"--pty", (dir / "modem").string(), "--modem", "--modem-guard", "200", "--disconnect-after", "2"});

  auto line = WireClient::Serial(serial.PtyPath());
  ASSERT_TRUE(line);
  ASSERT_TRUE(HasLine(serial, "CONNECT pty"));
  // The link target is kept so a later check can prove the line was made anew, not reopened.
  const fs::path firstSlave = fs::read_symlink(dir / "tty");
  LogIn(*line);
  EXPECT_EQ(SizeOf(line->Ask(2, Status)), 75u);
  EXPECT_TRUE(line->WaitForClose());  // the old line hangs up
  ASSERT_TRUE(HasLine(serial, "line re-created at"));
  // A new pty stands behind the same link path.
  EXPECT_NE(fs::read_symlink(dir / "tty"), firstSlave);
  auto again = WireClient::Serial(serial.PtyPath());
  ASSERT_TRUE(again);
  ASSERT_TRUE(serial.WaitForLine([](const std::string& l) { return l.rfind("CONNECT pty", 0) == 0; }, 2000ms,
                                 serial.LineCount() - 1));
  EXPECT_EQ(again->Ask(3, Status), (Bytes{'@'}));

  auto phone = WireClient::Serial(modem.PtyPath());
  ASSERT_TRUE(phone);
  ASSERT_TRUE(HasLine(modem, "OPEN modem"));
  phone->SendText("ATE0\r");  // else the frames sent after the call would come back as echo
  phone->ReadTextUntil("\r\nOK\r\n");
  phone->SendText("ATD5\r");
  ASSERT_NE(phone->ReadTextUntil("CONNECT 38400\r\n").find("CONNECT"), std::string::npos);
  LogIn(*phone);
  EXPECT_EQ(SizeOf(phone->Ask(2, Status)), 75u);
  // The modem drops the carrier after the second reply instead of closing the port.
  EXPECT_NE(phone->ReadTextUntil("NO CARRIER\r\n").find("NO CARRIER"), std::string::npos);
  EXPECT_EQ(phone->Ask(3, Status, 300ms), std::nullopt);  // back in command mode
}

TEST_F(SimWire, StoredConfigurationSurvivesARestart) {
  const testsupport::TScratchDir dir("qr5sim-config");
  const std::string file = (dir / "flash.cfg").string();
  Bytes written;
  {
    SimProcess& sim = Launch({"--tcp", "0", "--config-file", file});
    auto client = WireClient::Tcp(sim.TcpPort());
    ASSERT_TRUE(client);
    LogIn(*client);
    auto config = client->Ask(2, Bytes{'S'});
    ASSERT_TRUE(config);
    // 71 bytes is 'S' plus the 70 stored bytes, the size the file must have below.
    ASSERT_EQ(config->size(), 71u);
    written = *config;
    // The read configuration is sent back as an 'R' write, with only these fields changed.
    written[0] = 'R';
    written[1] = 11;                                  // LF sensitivity
    // Bytes 44 to 54 are cleared so no characters of the old password remain after the '7'.
    std::fill(written.begin() + 44, written.begin() + 55, 0);
    written[44] = '7';                                // password "7"
    EXPECT_EQ(client->Ask(3, written), (Bytes{'R'}));
    EXPECT_FALSE(fs::exists(file));                   // written, not stored yet
    // 'U' is what makes the written configuration reach the file.
    EXPECT_EQ(client->Ask(4, Bytes{'U'}), (Bytes{'U'}));
    // Stopping inside the block ends this simulator before the file is checked; it stays in Sims
    // until the fixture ends.
    sim.Stop();
  }
  ASSERT_EQ(fs::file_size(file), 70u);

  SimProcess& restarted = Launch({"--tcp", "0", "--config-file", file});
  auto client = WireClient::Tcp(restarted.TcpPort());
  ASSERT_TRUE(client);
  // The old password is refused after the restart, so the stored one was loaded.
  EXPECT_EQ(client->Ask(1, LoginBody("480917")), (Bytes{'#', 0}));
  EXPECT_EQ(client->Ask(2, LoginBody("7")), (Bytes{'#', 1}));
  auto config = client->Ask(3, Bytes{'S'});
  ASSERT_TRUE(config);
  // Compared from byte 1, since the command byte differs ('R' sent, 'S' read back).
  EXPECT_TRUE(std::equal(written.begin() + 1, written.end(), config->begin() + 1));

  // --password wins over the stored one; a foreign file stops the start.
  SimProcess& overridden = Launch({"--tcp", "0", "--config-file", file, "--password", "abc"});
  auto other = WireClient::Tcp(overridden.TcpPort());
  ASSERT_TRUE(other);
  EXPECT_EQ(other->Ask(1, LoginBody("abc")), (Bytes{'#', 1}));
  // A five-byte file replaces the stored one; the start must fail with exit status 1.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << "short";
  SimProcess broken({"--tcp", "0", "--config-file", file});
  EXPECT_FALSE(broken.Start());
  const int status = broken.WaitForExit(3000ms);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
}

TEST_F(SimWire, NoiseBrokenFramesAndVanishingClientsDoNotHurt) {
  SimProcess& sim = Launch({"--tcp", "0", "--udp", "0"});
  std::mt19937 random(11);
  std::uniform_int_distribution<int> byte(0, 255);
  Bytes noise(5000);
  for (auto& b : noise) b = static_cast<std::uint8_t>(byte(random));
  // A valid version request whose last byte then has every bit flipped.
  Bytes badCrc = linkframe::Encode(7, Bytes{'"'}, linkframe::Direction::Request);
  badCrc.back() ^= 0xFF;
  const Bytes zeroLength{0xA5, 0x5A, 1, 0, 0, 0};
  // Only the first four bytes of a frame, so the rest never arrives.
  const Bytes truncated(badCrc.begin(), badCrc.begin() + 4);
  // Each piece goes over a fresh TCP connection and a fresh UDP socket, both dropped at the end of
  // the iteration.
  for (const Bytes& junk : {noise, badCrc, zeroLength, truncated}) {
    auto vanishing = WireClient::Tcp(sim.TcpPort());
    ASSERT_TRUE(vanishing);
    vanishing->SendRaw(junk);
    auto datagram = WireClient::Udp(sim.UdpPort());
    ASSERT_TRUE(datagram);
    datagram->SendRaw(junk);
  }
  auto client = WireClient::Tcp(sim.TcpPort());
  ASSERT_TRUE(client);
  client->SendRaw(noise);
  client->SendRaw(truncated);  // the rest of a frame that never comes...
  // The frame after noise and a cut-off frame must still be found and answered.
  EXPECT_EQ(client->Ask(8, Bytes{'"'}), (Bytes{'"', 4, 3, 2, 1}));  // ...does not hide the next one
  EXPECT_TRUE(sim.Running());
  EXPECT_TRUE(HasLine(sim, "DISCARDED "));
}

TEST_F(SimWire, FirmwareUpdateIsKeptThenTheBoardRestartsSilentWithItsNewVersion) {
  const testsupport::TScratchDir dir("qr5sim-transfers");
  SimProcess& sim = Launch({"--tcp", "0", "--transfer-dir", dir.Path().string(), "--reboot-ms", "1000"});
  auto client = WireClient::Tcp(sim.TcpPort());
  ASSERT_TRUE(client);
  LogIn(*client);
  Bytes image(300, 0x33);
  // These first four bytes, low byte first, are what the version request reports after the
  // restart.
  image[0] = 0x08, image[1] = 0x07, image[2] = 0x06, image[3] = 0x05;  // the new version, 5.6.7.8
  // The 3 and 128 match the three blocks of 128 bytes sent below.
  ASSERT_EQ(client->Ask(2, Bytes{'C', 3, 0, 128}), (Bytes{'C'}));
  for (std::uint8_t block = 0; block < 3; ++block) {
    Bytes body{'A', block, 0};
    // Past byte 300 the blocks are padded with zeros: block 2 carries bytes 256 to 299 and then 84
    // zeros.
    for (std::size_t i = 0; i < 128; ++i) body.push_back(block * 128 + i < image.size() ? image[block * 128 + i] : 0);
    // Sequence numbers 3, 4 and 5, one per block.
    ASSERT_EQ(client->Ask(static_cast<std::uint8_t>(3 + block), body), (Bytes{'A'}));
  }
  EXPECT_EQ(client->Ask(6, Bytes{'X'}), (Bytes{'X'}));  // answered before the restart
  // The board closes the connection to restart.
  EXPECT_TRUE(client->WaitForClose());

  // Kept as received: three blocks of 128, the padding included.
  image.resize(384, 0);
  std::ifstream kept(dir / "firmware-1.bin", std::ios::binary);
  EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(kept), {}), image);

  auto during = WireClient::Tcp(sim.TcpPort());
  ASSERT_TRUE(during);
  // --reboot-ms 1000 keeps the board silent for a while; requests in that time are ignored, not
  // answered.
  EXPECT_EQ(during->Ask(7, Bytes{'"'}, 200ms), std::nullopt);
  EXPECT_TRUE(HasLine(sim, "IGNORED seq=7 cmd='\"' (restarting)"));
  ASSERT_TRUE(HasLine(sim, "RESTARTED"));
  auto after = WireClient::Tcp(sim.TcpPort());
  ASSERT_TRUE(after);
  // The version reply now carries the image's first four bytes.
  EXPECT_EQ(after->Ask(8, Bytes{'"'}), (Bytes{'"', 8, 7, 6, 5}));
  EXPECT_EQ(after->Ask(9, Status), (Bytes{'@'}));  // logged out

  // The library's retry of the end request, after its login replay, is not run again.
  LogIn(*after, 10);
  // Sequence 6 repeats the earlier 'X', so the cache answers it even after the restart.
  EXPECT_EQ(after->Ask(6, Bytes{'X'}), (Bytes{'X'}));
  EXPECT_EQ(CountLines(sim, "DUP seq=6 cmd='X'"), 1u);
  EXPECT_EQ(CountLines(sim, "RESTART firmware"), 1u);
  // No second restart and no second saved image: the retry was not run again.
  EXPECT_FALSE(fs::exists(dir / "firmware-2.bin"));
}
