// qr5-cli through a real serial device server: ser2net publishes the
// simulator's serial line on TCP and on UDP, forwarding the bytes as they
// come (one reply in several reads or datagrams), as in the field.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "Ser2NetProcess.h"
#include "SimProcess.h"
#include "TransferFixtures.h"
#include "support/CliRun.h"
#include "support/ScratchDir.h"

namespace {

namespace fs = std::filesystem;
using qr5simtest::Ser2NetProcess;

// Name labels the test and its scratch directory, Kind picks the transport ser2net publishes, and
// Option is the matching qr5-cli flag.
struct TBridge {
  const char* Name;
  Ser2NetProcess::Kind Kind;
  const char* Option;
};

// gtest calls this to print a parameter, so failure messages show "tcp" or "udp".
void PrintTo(const TBridge& bridge, std::ostream* out) { *out << bridge.Name; }

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncates first, so a rerun never leaves older, longer bytes after the new ones.
void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class ThroughSer2net : public ::testing::TestWithParam<TBridge> {
protected:
  // Order matters: the scratch directory holds everything, the simulator creates its pty at
  // Dir/tty before ser2net is started on that path, and Connection needs the port the server
  // reports.
  void SetUp() override {
    Scratch = std::make_unique<testsupport::TScratchDir>(std::string("qr5-ser2net-") + GetParam().Name);
    Dir = Scratch->Path();
    fs::create_directories(Dir / "kept");
    ::setenv("QR5_SETTINGS_FILE", (Dir / "Config.ini").c_str(), 1);
    // Uploads land in "kept", and the firmware step below expects the version given here by
    // --next-firmware-version.
    Sim = std::make_unique<qr5simtest::SimProcess>(std::vector<std::string>{
        "--pty", (Dir / "tty").string(), "--password", "480917", "--intrusion-every", "0", "--events", "40",
        "--transfer-dir", (Dir / "kept").string(), "--reboot-ms", "800", "--next-firmware-version", "5.6.7.8"});
    ASSERT_TRUE(Sim->Start()) << Sim->Error();
    Server = std::make_unique<Ser2NetProcess>(GetParam().Kind, (Dir / "tty").string(), Dir);
    ASSERT_TRUE(Server->Start()) << Server->Error();
    Connection = std::string(GetParam().Option) + " 127.0.0.1:" + std::to_string(Server->Port()) +
                 " --board-password 480917 ";
  }
  // Torn down in reverse: ser2net before the simulator whose pty it uses, the directory last.
  void TearDown() override {
    Server.reset();
    Sim.reset();
    Scratch.reset();
  }

  // Files in "kept" whose names start with `prefix`, in directory order.
  std::vector<fs::path> Kept(const std::string& prefix) const {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(Dir / "kept"))
      if (entry.path().filename().string().rfind(prefix, 0) == 0) files.push_back(entry.path());
    return files;
  }

  std::unique_ptr<testsupport::TScratchDir> Scratch;
  fs::path Dir;
  std::unique_ptr<qr5simtest::SimProcess> Sim;
  std::unique_ptr<Ser2NetProcess> Server;
  std::string Connection;
};

}  // namespace

// A site visit in the order a technician makes it.
TEST_P(ThroughSer2net, StatusEventsApplicationAndFirmware) {
  const TRun status = RunCli(Connection + "status");
  ASSERT_EQ(status.Exit, 0) << status.Output;
  EXPECT_NE(status.Output.find("events: 40"), std::string::npos) << status.Output;

  const TRun events = RunCli(Connection + "events download " + (Dir / "site.fgk").string());
  ASSERT_EQ(events.Exit, 0) << events.Output;
  EXPECT_NE(events.Output.find("events: 40"), std::string::npos) << events.Output;
  EXPECT_TRUE(fs::exists(Dir / "site.fgk"));

  WriteFile(Dir / "site.fpn", ProgramBytes(3, 4));
  const TRun application = RunCli(Connection + "app upload " + (Dir / "site.fpn").string());
  ASSERT_EQ(application.Exit, 0) << application.Output;
  ASSERT_EQ(Kept("application-").size(), 1u);
  // The stored application is 285 × 190 = 54150 bytes.
  EXPECT_EQ(fs::file_size(Kept("application-").front()), 285u * 190u);

  const std::string image = ImageBytes(1000);
  WriteFile(Dir / "board.frw", FirmwareBytes(image));
  const TRun firmware = RunCli(Connection + "firmware upload " + (Dir / "board.frw").string());
  ASSERT_EQ(firmware.Exit, 0) << firmware.Output;
  EXPECT_NE(firmware.Output.find("firmware: 5.6.7.8"), std::string::npos) << firmware.Output;
  ASSERT_EQ(Kept("firmware-").size(), 1u);
  // The 1000-byte image padded with zeros to 8 × 128 = 1024 bytes, i.e. 24 zero bytes at the end.
  std::string expected = image;
  expected.resize(8 * 128, '\0');
  EXPECT_TRUE(ReadFile(Kept("firmware-").front()) == expected) << "8 blocks of 128, zero padded";
}

// Each visit runs once over TCP and once over UDP; the test names come from Name.
INSTANTIATE_TEST_SUITE_P(Bridges, ThroughSer2net,
                         ::testing::Values(TBridge{"tcp", Ser2NetProcess::Kind::Tcp, "--bridge-tcp"},
                                           TBridge{"udp", Ser2NetProcess::Kind::Udp, "--bridge-udp"}),
                         [](const auto& info) { return std::string(info.param.Name); });
