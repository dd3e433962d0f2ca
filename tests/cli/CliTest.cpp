// qr5-cli as a user runs it: a child process against qr5-sim, judged by its
// exit status and what it prints.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/ScratchDir.h"
#include "support/CliRun.h"
#include "SimProcess.h"

namespace {

// Each test gets its own simulator on a loopback port the system picks ("--tcp 0"), plus a scratch
// directory for files; the port is known only after Start, so the connection options are built in
// SetUp.
class CliTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A simulator that does not start ends the test here with its own error, before any command
    // runs against a board that is not there.
    ASSERT_TRUE(Sim.Start()) << Sim.Error();
    // The trailing space lets each test append its command or further options straight after the
    // connection options.
    Connection = "--tcp 127.0.0.1:" + std::to_string(Sim.TcpPort()) + " --board-password 480917 ";
  }

  // The password must match the one Connection passes, and the event count is the "events: 7" both
  // status tests expect.
  qr5simtest::SimProcess Sim{{"--tcp", "0", "--password", "480917", "--events", "7"}};
  std::string Connection;
  testsupport::TScratchDir Scratch{"qr5-cli"};
  // Declared after Scratch, so Scratch is built first and its path exists when Dir copies it.
  const std::filesystem::path Dir = Scratch.Path();
};

TEST_F(CliTest, StatusReportsTheBoard) {
  const TRun run = RunCli(Connection + "status");
  EXPECT_EQ(run.Exit, 0) << run.Output;
  // Only line prefixes are matched, except the firmware version and the event count, which are
  // fixed values expected from the simulator.
  for (const char* line : {"identity: ", "firmware: 1.2.3.4", "events: 7", "inputs: ", "outputs: ", "levels: LF="})
    EXPECT_NE(run.Output.find(line), std::string::npos) << line << "\n" << run.Output;
}

TEST_F(CliTest, StatusAsJsonHasTheSameFacts) {
  const TRun run = RunCli(Connection + "status --json");
  ASSERT_EQ(run.Exit, 0) << run.Output;
  QJsonParseError error{};
  // A failed parse leaves an empty object, so the parse error is asserted first to report the raw
  // output instead of a string of missing fields.
  const QJsonObject status = QJsonDocument::fromJson(QByteArray::fromStdString(run.Output), &error).object();
  ASSERT_EQ(error.error, QJsonParseError::NoError) << run.Output;
  EXPECT_EQ(status.value("firmware").toString(), "1.2.3.4");
  EXPECT_EQ(status.value("events").toInt(), 7);
  EXPECT_FALSE(status.value("identity").toString().isEmpty());
  for (const char* input : {"ATM", "RESET", "TAMPER", "ARM", "CABLE-TAMPER"})
    EXPECT_TRUE(status.value("inputs").toObject().value(input).isBool()) << input;
  for (const char* output : {"ALARM", "TAMPER", "PREALARM", "LOW-BATTERY", "MEMORY"})
    EXPECT_TRUE(status.value("outputs").toObject().value(output).isBool()) << output;
  EXPECT_TRUE(status.value("levels").toObject().value("LF").isDouble());
}

TEST_F(CliTest, FailuresHaveTheirExitStatusAndSayWhy) {
  struct TCase {
    std::string Arguments;
    int Exit;
    const char* Says;
    // Left empty, the environment names no language and the messages come in Italian; "en" is
    // given where the expected text is English.
    const char* Language = "";
  };
  // Exit statuses: 3 when the board refuses the password, 1 when a file cannot be read, 2 for a
  // usage error such as a missing argument, a bad port, a bridge address without a port, no
  // connection at all, or an unknown command.
  const TCase cases[] = {
      {"--tcp 127.0.0.1:" + std::to_string(Sim.TcpPort()) + " --board-password 111 status", 3,
       "ha rifiutato la password della scheda"},
      {Connection + "config load " + (Dir / "missing.qbc").string(), 1, "Errore nella lettura del file"},
      {Connection + "config", 2, "wrong number of arguments", "en"},
      {"--tcp 127.0.0.1: status", 2, "not a port number", "en"},
      {"--bridge-tcp 127.0.0.1 status", 2, "not HOST:PORT", "en"},
      {"status", 2, "no connection given", "en"},
      {Connection + "reboot", 2, "unknown command", "en"},
  };
  for (const TCase& c : cases) {
    const TRun run = RunCli(c.Arguments, true, c.Language);
    EXPECT_EQ(run.Exit, c.Exit) << c.Arguments << "\n" << run.Output;
    EXPECT_NE(run.Output.find(c.Says), std::string::npos) << c.Arguments << "\n" << run.Output;
  }
}

// A board on TCP/IP that refuses is not listening: said after a couple of
// quick tries, whatever the time-out, with the system's reason.
TEST(CliRefused, APortNobodyListensOnEndsWithStatus3AndTheReasonAtOnce) {
  const auto start = std::chrono::steady_clock::now();
  // Port 1 on loopback has nobody listening; the 60 s time-out is far above the 10 s bound below,
  // so passing shows the refusal ended the attempt, not the time-out.
  const TRun run = RunCli("--tcp 127.0.0.1:1 --timeout 60 --board-password 480917 status");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(run.Exit, 3) << run.Output;
  EXPECT_NE(run.Output.find("connessione rifiutata"), std::string::npos) << run.Output;
}

// The environment's language when a catalogue has it, else Italian.
TEST_F(CliTest, SpeaksTheLanguageOfItsEnvironment) {
  // A missing file gives exit status 1 in every case, so only the language of the message varies.
  const std::string missing = Connection + "config load " + (Dir / "missing.qbc").string();
  struct TCase {
    const char* Language;
    const char* Says;
  };
  // The expected texts span two lines, heading then detail; "xx:en" shows a list whose first
  // language has no catalogue falling through to the next, and "xx" alone falling back to Italian.
  const TCase cases[] = {
      {"", "Errore nella lettura del file\nImpossibile aprire"},
      {"en", "Error reading the file\nCannot open"},
      {"xx:en", "Error reading the file\nCannot open"},
      {"xx", "Errore nella lettura del file\nImpossibile aprire"},
  };
  for (const TCase& c : cases) {
    const TRun run = RunCli(missing, true, c.Language);
    EXPECT_EQ(run.Exit, 1) << c.Language << "\n" << run.Output;
    EXPECT_NE(run.Output.find(c.Says), std::string::npos) << c.Language << "\n" << run.Output;
  }
}

// A bridge that accepts and then says nothing: the time-out bounds the wait.
TEST_F(CliTest, TheTimeOutEndsASilentWait) {
  // After "stop" the simulator is expected to accept connections yet answer nothing, the silent
  // bridge this test needs.
  ASSERT_EQ(Sim.Command("stop").Reply, "OK");
  const auto start = std::chrono::steady_clock::now();
  const TRun run = RunCli("--bridge-tcp 127.0.0.1:" + std::to_string(Sim.TcpPort()) +
                          " --timeout 3 --board-password 480917 status");
  // The 8 s bound lies between the 3 s time-out given and the 60 s default, so only an honoured
  // --timeout passes.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8)) << "not the default 60 s";
  EXPECT_EQ(run.Exit, 3) << run.Output;
  EXPECT_NE(run.Output.find("Impossibile effettuare il collegamento"), std::string::npos) << run.Output;
  // Zero is refused as a usage error whose message names the option.
  const TRun bad = RunCli(Connection + "--timeout 0 status");
  EXPECT_EQ(bad.Exit, 2) << bad.Output;
  EXPECT_NE(bad.Output.find("--timeout"), std::string::npos) << bad.Output;
}

// A password on the command line shows in every user's process list.
TEST_F(CliTest, TheBoardPasswordComesFromAFileOrStandardInput) {
  const std::string port = "--tcp 127.0.0.1:" + std::to_string(Sim.TcpPort()) + " ";
  // crlf holds a CR before its newline and a second line, so only the first line may count, CR
  // dropped; wrong holds the right digits plus one, so exit 3 shows the whole line is used, not a
  // prefix.
  const std::string good = (Dir / "good").string(), crlf = (Dir / "crlf").string(), wrong = (Dir / "wrong").string();
  std::ofstream(good) << "480917\n";
  std::ofstream(crlf) << "480917\r\nrest\n";
  std::ofstream(wrong) << "4809170\n";
  // Input is the file given as standard input; /dev/null gives an empty one, so "-" finds no line,
  // and giving both password options is a usage error.
  const struct {
    std::string Arguments;
    std::string Input;
    int Exit;
    const char* Says;
    const char* Language = "";
  } cases[] = {
      {port + "--board-password-file " + good + " status", "/dev/null", 0, "identity: "},
      {port + "--board-password-file - status", crlf, 0, "identity: "},
      {port + "--board-password-file " + wrong + " status", "/dev/null", 3, "rifiutato la password della scheda"},
      {port + "--board-password-file - status", "/dev/null", 2, "standard input holds no line", "en"},
      {port + "--board-password-file " + (Dir / "none").string() + " status", "/dev/null", 2, "cannot read", "en"},
      {port + "--board-password 480917 --board-password-file " + good + " status", "/dev/null", 2, "only one of",
       "en"},
  };
  // The command line is built by hand so that standard input can be redirected per case, with
  // --quiet and the case's language.
  for (const auto& c : cases) {
    // The group reads `Input`, whatever the runner gives the shell.
    const TRun run =
        RunCommand("{ " + LanguageEnvironment(c.Language) + CliPath() + " --quiet " + c.Arguments + " <'" + c.Input + "'; }");
    EXPECT_EQ(run.Exit, c.Exit) << c.Arguments << "\n" << run.Output;
    EXPECT_NE(run.Output.find(c.Says), std::string::npos) << c.Arguments << "\n" << run.Output;
  }
}

TEST_F(CliTest, ConfigurationSavedAndLoadedBack) {
  const std::string file = (Dir / "site.qbc").string();
  const TRun save = RunCli(Connection + "config save " + file);
  ASSERT_EQ(save.Exit, 0) << save.Output;
  // A saved configuration is 75 bytes; the bad file below is built to the same size, so only its
  // contents differ.
  EXPECT_EQ(std::filesystem::file_size(file), 75u);
  const TRun load = RunCli(Connection + "config load " + file);
  EXPECT_EQ(load.Exit, 0) << load.Output;

  // A record of all 0xFF: its password has no terminator and would silence the board.
  const std::string bad = (Dir / "bad.qbc").string();
  std::ofstream(bad, std::ios::binary) << std::string("\x1A\x02\x62\x1A", 4) + std::string(71, '\xFF');
  const TRun refused = RunCli(Connection + "config load " + bad);
  EXPECT_EQ(refused.Exit, 1) << refused.Output;
  // The refusal names the security level field, in Italian since no language is set.
  EXPECT_NE(refused.Output.find("Livello di sicurezza"), std::string::npos) << refused.Output;
}

}  // namespace
