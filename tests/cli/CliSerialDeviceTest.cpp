// qr5-cli on a serial line it is given by path, as a technician types it for a
// USB-to-serial bridge or a pseudo-terminal: the port map learns the device.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "support/ScratchDir.h"
#include "support/CliRun.h"
#include "SimProcess.h"

namespace fs = std::filesystem;

namespace {

// A private port map and the built-in Italian texts for the child processes.
class CliSerialDevice : public ::testing::Test {
protected:
  // The port map lives in the scratch directory; the 200 ms modem guard matches the simulator's
  // --modem-guard, and LANGUAGE=it selects the Italian texts the refusals are matched against.
  void SetUp() override {
    Map = Dir / "serial-ports";
    Save("QR5_PORTMAP", Map.string());
    Save("QR5_MODEM_GUARD_MS", "200");
    Save("LANGUAGE", "it");
  }
  // Puts back each saved variable; an empty saved value unsets it.
  void TearDown() override {
    for (const auto& [name, value] : Saved)
      value.empty() ? ::unsetenv(name.c_str()) : ::setenv(name.c_str(), value.c_str(), 1);
  }
  // Records the current value, "" for an unset one, before overwriting it, so TearDown can restore
  // it.
  void Save(const std::string& name, const std::string& value) {
    const char* old = std::getenv(name.c_str());
    Saved.emplace_back(name, old ? old : "");
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  // Empty when the map file does not exist.
  std::string MapText() const {
    std::ifstream in(Map);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Scratch is declared before Dir, so it is built first and Dir can take its path.
  testsupport::TScratchDir Scratch{"qr5-cli-serial"};
  const fs::path Dir = Scratch.Path();
  fs::path Map;
  std::vector<std::pair<std::string, std::string>> Saved;
};

TEST_F(CliSerialDevice, TheSimulatorsPtyByItsPathOnTheSerialLineAndTheModem) {
  struct TCase {
    const char* Option;
    const char* Link;
    std::vector<std::string> SimArguments;
    bool ThroughSymlink;  // the symlink the simulator keeps, else the /dev/pts device itself
  };
  const TCase cases[] = {
      {"--serial", "serial-tty", {}, false},
      {"--modem", "modem-tty", {"--modem", "--modem-guard", "200"}, true},
  };
  // Both lines at once: two pseudo-terminals, two devices.
  std::vector<std::unique_ptr<qr5simtest::SimProcess>> sims;
  // Both simulators start before any run, so each device is learned while the other is also
  // present.
  for (const TCase& c : cases) {
    std::vector<std::string> arguments = {"--pty", (Dir / c.Link).string(), "--password", "480917"};
    arguments.insert(arguments.end(), c.SimArguments.begin(), c.SimArguments.end());
    sims.push_back(std::make_unique<qr5simtest::SimProcess>(arguments));
    ASSERT_TRUE(sims.back()->Start()) << sims.back()->Error();
  }
  // Starting at 9 makes the first number taken at least 10; each later one must exceed the one
  // before.
  int previous = 9;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const TCase& c = cases[i];
    const std::string pty = sims[i]->PtyPath();
    // The serial case resolves the simulator's symlink to the pseudo-terminal device it names.
    const std::string device = c.ThroughSymlink ? pty : fs::read_symlink(pty).string();
    const std::string connection = std::string(c.Option) + " " + device +
                                   (c.ThroughSymlink ? " --phone 0123456" : "") + " --board-password 480917 status";

    // quiet is false, so the line naming the number taken reaches Output.
    const TRun first = RunCli(connection, false);
    EXPECT_EQ(first.Exit, 0) << connection << "\n" << first.Output;
    EXPECT_NE(first.Output.find("identity: "), std::string::npos) << first.Output;
    // "COMn = device: ..." names the number taken, the next free one from 10 up.
    const std::size_t said = first.Output.find(" = " + device + ": ");
    ASSERT_NE(said, std::string::npos) << "says which number\n" << first.Output << MapText();
    // The number is the text from the last "COM" before " = device: ", e.g. "COM10", whose digits
    // after the first three give 10.
    const std::size_t com = first.Output.rfind("COM", said);
    ASSERT_NE(com, std::string::npos) << first.Output;
    const std::string number = first.Output.substr(com, said - com);
    EXPECT_GT(std::stoi(number.substr(3)), previous) << first.Output;
    previous = std::stoi(number.substr(3));
    // The map must hold a line such as "COM10=" followed by the device path.
    EXPECT_NE(MapText().find(number + "=" + device), std::string::npos) << MapText();

    // Known from now on: the same number, nothing more to say.
    const TRun again = RunCli(connection, false);
    EXPECT_EQ(again.Exit, 0) << again.Output;
    EXPECT_EQ(again.Output.find(" = " + device), std::string::npos) << again.Output;
    // The number alone now reaches the same device through the map.
    const TRun byNumber = RunCli(std::string(c.Option) + " " + number +
                                 (c.ThroughSymlink ? " --phone 0123456" : "") + " --board-password 480917 status");
    EXPECT_EQ(byNumber.Exit, 0) << byNumber.Output;
  }
}

TEST_F(CliSerialDevice, APathThatIsNoSerialDeviceIsRefusedAndNotRemembered) {
  std::ofstream(Dir / "notes.txt") << "not a line\n";
  const struct {
    std::string Path;
    const char* Says;
  } cases[] = {
      {(Dir / "notes.txt").string(), "non è un dispositivo seriale"},
      {Dir.string(), "non è un dispositivo seriale"},
      {(Dir / "ttyUSB9").string(), "il dispositivo non esiste"},
  };
  // Each refusal exits 2 and prefixes its message with the path.
  for (const auto& c : cases) {
    const TRun run = RunCli("--serial " + c.Path + " --board-password 480917 status");
    EXPECT_EQ(run.Exit, 2) << run.Output;
    EXPECT_NE(run.Output.find(c.Path + ": " + c.Says), std::string::npos) << run.Output;
  }
  // No map file is created when every path was refused.
  EXPECT_FALSE(fs::exists(Map)) << MapText();
}

}  // namespace
