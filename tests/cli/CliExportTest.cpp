// `events export` as a user runs it: the three formats on standard output and
// into a file, its refusals, and a VCD that a logic-analysis tool reads.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "support/CliRun.h"
#include "events/EventFile.h"
#include "link/DeviceData.h"
#include "support/ScratchDir.h"

namespace {

namespace fs = std::filesystem;

// Lays a record out as milliseconds in bytes 0–1, seconds in 2–5, inputs in 8, outputs in 9 and
// the 32 extended bits in 10–13; bytes 6 and 7 are not written.
TEventRecord Event(std::uint32_t seconds, std::uint16_t ms, std::uint8_t inputs, std::uint8_t outputs,
                   std::uint32_t extIo) {
  TEventRecord e;
  devbytes::PutU16(&e.Bytes[0], ms);
  devbytes::PutU32(&e.Bytes[2], seconds);
  e.Bytes[8] = inputs;
  e.Bytes[9] = outputs;
  devbytes::PutU32(&e.Bytes[10], extIo);
  return e;
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class CliExportTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.Made());
    File = (Dir / "site.fgk").string();
    // The extended word sets its lowest bit in the second event and its highest in the third, so
    // both ends of the 32 EIO channels change.
    const TEventRecord events[] = {Event(1079346030, 0, 0x02, 0x00, 0), Event(1079346031, 250, 0x03, 0x01, 0x1),
                                   Event(1079346033, 500, 0x00, 0x20, 0x80000000u)};
    std::string error;
    // Each test gets its own freshly built file; a failed save stops the test with the library's
    // message.
    ASSERT_TRUE(SaveEventFileImages(
        File, BuildEventFileImages("nord", {1, 2, 3, 4, 5, 6, 7}, 45367.5, events, {"report"}), error))
        << error;
  }
  testsupport::TScratchDir Dir{"qr5-cli-export"};
  std::string File;
};

TEST_F(CliExportTest, EveryFormatOnStandardOutputOrIntoAFile) {
  // Each format with the text its output must start with; rfind at position 0 is a prefix test.
  const std::pair<const char*, const char*> formats[] = {
      {"csv", "time,Out Manomom.,Allarme,"}, {"json", "{\n  \"identity\": "}, {"vcd", "$date "}};
  for (const auto& [format, begins] : formats) {
    const TRun printed = RunCli("events export " + File + " --format " + format);
    ASSERT_EQ(printed.Exit, 0) << printed.Output;
    EXPECT_EQ(printed.Output.rfind(begins, 0), 0u) << printed.Output;
    const fs::path output = Dir / (std::string("site.") + format);
    // With --output nothing is printed, and the file must hold exactly the bytes printed to
    // standard output above.
    const TRun written = RunCli("events export " + File + " --format " + format + " --output " + output.string());
    ASSERT_EQ(written.Exit, 0) << written.Output;
    EXPECT_EQ(written.Output, "");
    EXPECT_EQ(ReadText(output), printed.Output) << format;
  }
}

TEST_F(CliExportTest, RefusalsSayWhy) {
  const struct {
    std::string Arguments;
    int Exit;
    const char* Says;
    // Usage errors are checked in English and exit 2; the other cases keep the default texts and
    // exit 1 for a file that cannot be read or written.
    const char* Language = "";
  } cases[] = {
      {"events export " + File, 2, "--format csv, json or vcd", "en"},
      {"events export " + File + " --format xml", 2, "--format csv, json or vcd", "en"},
      {"events export " + (Dir / "missing.fgk").string() + " --format csv", 1, "Errore nella lettura del file"},
      {"events export " + File + " --format csv --output " + (Dir / "no-such-dir" / "a.csv").string(), 1,
       "no-such-dir"},
  };
  for (const auto& c : cases) {
    const TRun run = RunCli(c.Arguments, true, c.Language);
    EXPECT_EQ(run.Exit, c.Exit) << c.Arguments << "\n" << run.Output;
    EXPECT_NE(run.Output.find(c.Says), std::string::npos) << c.Arguments << "\n" << run.Output;
  }
}

TEST_F(CliExportTest, TheVcdOpensInSigrokWithEveryChannel) {
  // `command -v` fails when the tool is absent, and the test is then skipped rather than failed.
  if (std::system("command -v sigrok-cli >/dev/null 2>&1") != 0) GTEST_SKIP() << "sigrok-cli is not installed";
  const fs::path vcd = Dir / "site.vcd";
  const TRun written = RunCli("events export " + File + " --format vcd --output " + vcd.string());
  ASSERT_EQ(written.Exit, 0) << written.Output;

  // Standard error joins the captured text, so a failing pclose shows sigrok-cli's own complaint.
  const std::string command = "sigrok-cli -I vcd -i " + vcd.string() + " --show 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string shown;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe)) shown += buffer;
  ASSERT_EQ(::pclose(pipe), 0) << shown;

  std::vector<std::string> names;
  std::istringstream lines(shown);
  // A channel line looks like "- Allarme: logic ..."; the name is what lies between the leading "-
  // " and ": logic".
  for (std::string line; std::getline(lines, line);) {
    const std::size_t colon = line.find(": logic");
    if (line.rfind("- ", 0) == 0 && colon != std::string::npos) names.push_back(line.substr(2, colon - 2));
  }
  // Eleven named channels, then EIO1 to EIO32, in file order; spaces and dots in names such as
  // "Out Manomom." come back as underscores.
  std::vector<std::string> expected{"Out_Manomom_", "Allarme", "Cable_Tamper", "Tamper_Box", "ARM", "ATM",
                                    "RES",          "LOW_BAT", "SP1",          "SP2",        "MEMORIA"};
  for (int i = 1; i <= 32; ++i) expected.push_back("EIO" + std::to_string(i));
  EXPECT_EQ(names, expected) << shown;
}

}  // namespace
