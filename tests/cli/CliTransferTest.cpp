// The software updates end to end: qr5-cli sends fixture files to qr5-sim,
// which keeps what it received (--transfer-dir); the received bytes are
// judged against what the program builds from the same files.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "support/ScratchDir.h"
#include "support/CliRun.h"
#include "SimProcess.h"
#include "support/FaultLog.h"
#include "TransferFixtures.h"
#include "transfer/ApplicationDownload.h"

namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes so images can be compared with ==; an unreadable file gives an
// empty string, which then fails the comparison.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// What the board must have received for a program file: its image stamped
// with the time the board got (the only free field), then zero padding to
// the end of block 285.
std::string ExpectedApplication(const std::string& programBytes, const std::string& received) {
  TProgramFile program;
  std::string error;
  // An unloadable program or fewer than 4 received bytes gives an empty expectation, so the
  // comparison fails instead of reading past the end.
  if (!program.LoadBytes(programBytes, error) || received.size() < 4) return {};
  // The stamp is taken from the board's first four bytes, so the one free field matches and every
  // other byte must come from the program file.
  const auto stamp = devbytes::GetU32(reinterpret_cast<const std::uint8_t*>(received.data()));
  const std::vector<std::uint8_t> image = program.BuildImage(stamp);
  std::string expected(image.begin(), image.end());
  // Padded with zeros to whole application blocks; the single-upload test expects 285 blocks of
  // 190 bytes, 54150 in all.
  expected.resize(ApplicationBlockCount(image.size()) * ApplicationBlockSize, '\0');
  return expected;
}

std::string ExpectedFirmware(const std::string& image, std::size_t blockSize) {
  std::string expected = image;
  // Rounds up to whole blocks: 1000 bytes in blocks of 128 gives (1000 + 127) / 128 = 8 blocks,
  // 1024 bytes, the last 24 of them zero.
  expected.resize((image.size() + blockSize - 1) / blockSize * blockSize, '\0');
  return expected;
}

// The simulator is started per test by StartSim rather than in SetUp, so each test can add its own
// options.
class CliTransfer : public ::testing::Test {
protected:
  void SetUp() override {
    fs::create_directories(Dir / "kept");
    // The program accounts come from a settings file of the test's own.
    ::setenv("QR5_SETTINGS_FILE", (Dir / "Config.ini").c_str(), 1);
  }

  // The extra options follow the base ones; Connection is set only when the simulator starts, and
  // false lets the caller fail the test.
  bool StartSim(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--tcp",          "0", "--password", "480917", "--intrusion-every", "0",
                                     "--transfer-dir", (Dir / "kept").string(), "--reboot-ms", "3000"};
    args.insert(args.end(), extra.begin(), extra.end());
    Sim = std::make_unique<qr5simtest::SimProcess>(args);
    if (!Sim->Start()) return false;
    Connection = "--tcp 127.0.0.1:" + std::to_string(Sim->TcpPort()) + " --board-password 480917 ";
    return true;
  }
  std::vector<fs::path> Kept(const std::string& prefix) const {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(Dir / "kept"))
      if (entry.path().filename().string().rfind(prefix, 0) == 0) files.push_back(entry.path());
    return files;
  }

  testsupport::TScratchDir Scratch{"qr5-cli-transfer"};
  const fs::path Dir = Scratch.Path();
  std::unique_ptr<qr5simtest::SimProcess> Sim;
  std::string Connection;
};

}  // namespace

TEST_F(CliTransfer, TheBoardReceivesExactlyTheImageBuiltFromTheProgramFile) {
  ASSERT_TRUE(StartSim());
  const std::string program = ProgramBytes(3, 4);
  WriteFile(Dir / "site.fpn", program);
  const TRun run = RunCli(Connection + "app upload " + (Dir / "site.fpn").string());
  ASSERT_EQ(run.Exit, 0) << run.Output;
  const auto kept = Kept("application-");
  ASSERT_EQ(kept.size(), 1u);
  const std::string received = ReadFile(kept.front());
  // 285 blocks of 190 bytes, the padded size ExpectedApplication also builds.
  EXPECT_EQ(received.size(), 285u * 190u);
  EXPECT_TRUE(received == ExpectedApplication(program, received)) << "the image, byte for byte";

  const TRun status = RunCli(Connection + "status");
  // A separate status run shows the board now reports the uploaded application's version.
  EXPECT_NE(status.Output.find("application: 2.1.0.4"), std::string::npos) << status.Output;
}

TEST_F(CliTransfer, AfterAFirmwareUploadTheLinkComesBackWithTheNewVersion) {
  // The restarted board reports a version it did not have before, so seeing it in the upload's
  // output shows the CLI reconnected after the restart.
  ASSERT_TRUE(StartSim({"--next-firmware-version", "5.6.7.8"}));
  const std::string image = ImageBytes(1000);
  WriteFile(Dir / "board.frw", FirmwareBytes(image));
  const TRun run = RunCli(Connection + "firmware upload " + (Dir / "board.frw").string());
  ASSERT_EQ(run.Exit, 0) << run.Output;
  EXPECT_NE(run.Output.find("firmware: 5.6.7.8"), std::string::npos) << "read on the rebuilt link\n" << run.Output;
  const auto kept = Kept("firmware-");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(ReadFile(kept.front()) == ExpectedFirmware(image, 128)) << "8 blocks of 128, zero padded";
}

TEST_F(CliTransfer, FirmwareOfAnotherDeviceCodeNeedsTheServiceAccount) {
  ASSERT_TRUE(StartSim());
  WriteFile(Dir / "other.frw", FirmwareBytes(ImageBytes(300), {.DeviceCode = 21}));
  const std::string upload = "firmware upload " + (Dir / "other.frw").string();
  // Without an account the file is refused as wrong format (exit 1); a wrong password matches no
  // account, a usage error (exit 2); only the service account's upload goes through.
  const struct {
    std::string account;
    int exit;
    const char* says;
    const char* language = "";
  } cases[] = {
      {"", 1, "Formato del file errato"},
      {"--user ULM --password wrong ", 2, "no program account", "en"},
      {"--user ULM --password pekvor ", 0, "firmware: "},
  };
  for (const auto& c : cases) {
    const TRun run = RunCli(Connection + c.account + upload, true, c.language);
    EXPECT_EQ(run.Exit, c.exit) << c.account << "\n" << run.Output;
    EXPECT_NE(run.Output.find(c.says), std::string::npos) << c.account << "\n" << run.Output;
  }
  EXPECT_EQ(Kept("firmware-").size(), 1u) << "only the service account's upload reached the board";
}

// Lost requests and replies: an upload either ends with the exact image on
// the board or says it failed; never a wrong image reported as done.
TEST_F(CliTransfer, UnderLossAnUploadIsExactOrReportedFailed) {
  // Ten percent of traffic is dropped; the upload may finish or fail, and both are accepted as
  // long as nothing wrong is reported done.
  ASSERT_TRUE(StartSim({"--drop", "0.1", "--seed", "7", "--verbose"}));
  const std::string program = ProgramBytes(300, 1000);
  WriteFile(Dir / "site.fpn", program);
  const TRun run = RunCli(Connection + "app upload " + (Dir / "site.fpn").string());
  const auto kept = Kept("application-");
  if (run.Exit == 0) {
    ASSERT_EQ(kept.size(), 1u) << run.Output;
    const std::string received = ReadFile(kept.front());
    EXPECT_TRUE(received == ExpectedApplication(program, received));
  } else {
    EXPECT_EQ(run.Exit, 1) << run.Output;
    EXPECT_NE(run.Output.find("Si è verificato un errore di comunicazione."), std::string::npos) << run.Output;
    for (const auto& file : kept) {
      const std::string received = ReadFile(file);
      EXPECT_TRUE(received == ExpectedApplication(program, received)) << "what the board took is still exact";
    }
  }
  Sim->Command("status");  // every earlier log line read
  const testsupport::TDropCount drops = testsupport::CountDrops(Sim->Lines());
  EXPECT_GT(drops.Lost, 0) << "the loss was injected";
  EXPECT_GT(drops.Repeated, 0) << "and made up for by repeats";
  std::printf("app upload under 10%% loss: exit %d, %d lost, %d repeated\n", run.Exit, drops.Lost, drops.Repeated);

  // 4000 bytes pad to 32 blocks of 128, 4096 bytes, a longer transfer under the same loss.
  const std::string image = ImageBytes(4000);
  WriteFile(Dir / "board.frw", FirmwareBytes(image));
  const TRun firmware = RunCli(Connection + "firmware upload " + (Dir / "board.frw").string());
  const auto firmwareKept = Kept("firmware-");
  if (firmware.Exit == 0) {
    ASSERT_EQ(firmwareKept.size(), 1u) << firmware.Output;
    EXPECT_TRUE(ReadFile(firmwareKept.front()) == ExpectedFirmware(image, 128));
  } else {
    EXPECT_EQ(firmware.Exit, 1) << firmware.Output;
    for (const auto& file : firmwareKept) EXPECT_TRUE(ReadFile(file) == ExpectedFirmware(image, 128));
  }
  std::printf("firmware upload under 10%% loss: exit %d\n", firmware.Exit);
}

namespace {

// One board behind one transport, restarting in a given time after a firmware update.
struct TRestartCase {
  std::string Transport;  // "tcp", "serial", "bridge-udp"
  int RebootMs = 0;
  std::unique_ptr<qr5simtest::SimProcess> Sim;
  std::string Arguments;    // the connection options of qr5-cli
  std::string Environment;  // the serial line's port map
  // Each case keeps its own directory so the side-by-side simulators do not mix received files.
  fs::path Kept;
  // For example "serial 8 s"; the restart time is shown in whole seconds.
  std::string Name() const { return Transport + " " + std::to_string(RebootMs / 1000) + " s"; }
};

}  // namespace

// A real board's restart time is unknown: whatever it is within the wait,
// the update is done only once the board answers with its new firmware, on
// every transport. The cases run side by side: their restarts overlap.
TEST_F(CliTransfer, AFirmwareUpdateWaitsOutTheRestartOnEveryTransport) {
  const std::string image = ImageBytes(1000);
  WriteFile(Dir / "board.frw", FirmwareBytes(image));
  std::vector<TRestartCase> cases;
  // Serial cases take the names COM11 to COM14, one per restart time.
  int port = 11;
  // Three transports times four restart times make twelve simulators, all running at once.
  for (const char* transport : {"tcp", "serial", "bridge-udp"})
    for (int seconds : {0, 3, 8, 20}) {
      TRestartCase c;
      c.Transport = transport;
      c.RebootMs = seconds * 1000;
      // For example Dir/tcp8 for TCP with an 8 s restart.
      const fs::path dir = Dir / (std::string(transport) + std::to_string(seconds));
      c.Kept = dir / "kept";
      fs::create_directories(c.Kept);
      std::vector<std::string> args = {"--password", "480917", "--intrusion-every", "0", "--transfer-dir",
                                       c.Kept.string(), "--reboot-ms", std::to_string(c.RebootMs),
                                       "--next-firmware-version", "5.6.7." + std::to_string(seconds)};
      if (c.Transport == "tcp") args.insert(args.end(), {"--tcp", "0"});
      // Over UDP as a serial device server forwards the line: replies in pieces.
      if (c.Transport == "bridge-udp") args.insert(args.end(), {"--udp", "0", "--split", "7"});
      if (c.Transport == "serial") args.insert(args.end(), {"--pty", (dir / "tty").string()});
      c.Sim = std::make_unique<qr5simtest::SimProcess>(args);
      ASSERT_TRUE(c.Sim->Start()) << c.Name() << ": " << c.Sim->Error();
      if (c.Transport == "tcp") c.Arguments = "--tcp 127.0.0.1:" + std::to_string(c.Sim->TcpPort());
      if (c.Transport == "bridge-udp") c.Arguments = "--bridge-udp 127.0.0.1:" + std::to_string(c.Sim->UdpPort());
      if (c.Transport == "serial") {
        // Each line of the map pairs a COM name with the pty path and a label; QR5_PORTMAP in the
        // command's environment points the CLI at this file.
        std::ofstream(dir / "ports") << "COM" << port << "=" << (dir / "tty").string() << "|Simulatore\n";
        c.Arguments = "--serial COM" + std::to_string(port++);
        // Prefixed to the command line as a shell assignment, so it applies to that one command.
        c.Environment = "QR5_PORTMAP=" + (dir / "ports").string();
      }
      cases.push_back(std::move(c));
    }

  struct TOutcome {
    TRun Upload, Status;
    double Seconds = 0;
  };
  std::vector<std::future<TOutcome>> runs;
  for (const TRestartCase& c : cases)
    runs.push_back(std::async(std::launch::async, [&c, this] {
      TOutcome outcome;
      const auto start = std::chrono::steady_clock::now();
      const std::string cli = c.Environment + " " + CliPath() + " --quiet " + c.Arguments + " --board-password 480917 ";
      outcome.Upload = RunCommand(cli + "firmware upload " + (Dir / "board.frw").string());
      // Timed for the upload alone, before the status run that follows it.
      outcome.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      outcome.Status = RunCommand(cli + "status");
      return outcome;
    }));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const TRestartCase& c = cases[i];
    // get waits for that case, so results are checked in case order whatever order they finish in.
    const TOutcome outcome = runs[i].get();
    const TRun& run = outcome.Upload;
    const double seconds = outcome.Seconds;
    const std::string version = "firmware: 5.6.7." + std::to_string(c.RebootMs / 1000);
    SCOPED_TRACE(c.Name());
    EXPECT_EQ(run.Exit, 0) << run.Output;
    EXPECT_NE(run.Output.find(version), std::string::npos) << "read from the restarted board\n" << run.Output;
    EXPECT_NE(outcome.Status.Output.find(version), std::string::npos) << "status afterwards\n" << outcome.Status.Output;
    EXPECT_GE(seconds, c.RebootMs / 1000.0) << "not done before the board was back";
    std::printf("%s: exit %d after %.1f s\n", c.Name().c_str(), run.Exit, seconds);
    std::error_code ignored;
    // The error_code overload gives an end iterator instead of throwing when the directory cannot
    // be read, so the assertion below reports it; only the first kept file is compared.
    const auto kept = fs::directory_iterator(c.Kept, ignored);
    ASSERT_NE(kept, fs::directory_iterator());
    EXPECT_TRUE(ReadFile(kept->path()) == ExpectedFirmware(image, 128));
  }
}

// A board that never comes back: the update says the firmware went out and
// the board did not answer within the wait, not more, not less.
TEST_F(CliTransfer, ABoardThatNeverComesBackIsReportedAfterTheWait) {
  // A restart of 600000 ms, ten minutes, far outlasts the 4 s time-out, so the board never answers
  // within the wait.
  ASSERT_TRUE(StartSim({"--reboot-ms", "600000"}));
  WriteFile(Dir / "board.frw", FirmwareBytes(ImageBytes(1000)));
  const auto start = std::chrono::steady_clock::now();
  const TRun run = RunCli(Connection + "--timeout 4 firmware upload " + (Dir / "board.frw").string());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(run.Exit, 1) << run.Output;
  EXPECT_NE(run.Output.find("Il firmware è stato inviato."), std::string::npos) << run.Output;
  EXPECT_NE(run.Output.find("La scheda non ha risposto entro 4 s."), std::string::npos) << run.Output;
  EXPECT_EQ(Kept("firmware-").size(), 1u) << "the board did take the image";
  // The bound allows for the upload itself plus the 4 s wait, well short of the restart.
  EXPECT_LT(seconds, 25.0);
}

// Two uploads to one board at once (the second 0.7 s after the first): the
// board ends up with at most one of them, and only a client whose image the
// board reports was told "done".
TEST_F(CliTransfer, OfTwoConcurrentUploadsOnlyTheOneTheBoardHoldsIsDone) {
  ASSERT_TRUE(StartSim({"--delay", "10"}));
  std::string first = ProgramBytes(3, 4), second = ProgramBytes(3, 4);
  devbytes::PutU32(reinterpret_cast<std::uint8_t*>(second.data()) + 12, 0x02010005);
  WriteFile(Dir / "first.fpn", first);
  WriteFile(Dir / "second.fpn", second);
  auto upload = [this](const char* file) {
    // The file name points at a string literal, so copying the pointer into the thread is enough.
    return std::async(std::launch::async, [this, file] {
      return RunCli(Connection + "app upload " + (Dir / file).string());
    });
  };
  auto firstRun = upload("first.fpn");
  // Started 0.7 s apart so the second upload begins while the first may still be running.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  auto secondRun = upload("second.fpn");
  const TRun runs[] = {firstRun.get(), secondRun.get()};
  const char* versions[] = {"application: 2.1.0.4", "application: 2.1.0.5"};

  // The board's state after both uploads, read once and judged against each client's report.
  const TRun status = RunCli(Connection + "status");
  ASSERT_EQ(status.Exit, 0) << status.Output;
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i == 0 ? "first" : "second");
    std::printf("upload %d: exit %d\n%s", i + 1, runs[i].Exit, runs[i].Output.c_str());
    if (runs[i].Exit == 0) {
      EXPECT_NE(status.Output.find(versions[i]), std::string::npos) << "told done, yet the board holds\n" << status.Output;
    } else {
      EXPECT_EQ(runs[i].Exit, 1) << runs[i].Output;
      // A failed upload must not claim the board kept anything, and must say which application the
      // board now reports.
      EXPECT_EQ(runs[i].Output.find("mantiene"), std::string::npos) << "nobody verified that\n" << runs[i].Output;
      EXPECT_NE(runs[i].Output.find("La scheda riporta ora: applicazione"), std::string::npos) << runs[i].Output;
    }
  }
  EXPECT_FALSE(runs[0].Exit == 0 && runs[1].Exit == 0) << "the board holds one image, not two";
}
