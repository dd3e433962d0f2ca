// The command interpreter shared by standard input and the debug terminal.
#include <gtest/gtest.h>

#include "Board.h"
#include "Steering.h"

using namespace qr5sim;

namespace {
// Records each control hook by name, so the test can check that the stop, resume, disconnect and
// quit commands reach the control object in the order they were executed.
struct RecordingControl : SimControl {
  std::vector<std::string> Calls;
  void StopAnswering() override { Calls.push_back("stop"); }
  void ResumeAnswering() override { Calls.push_back("resume"); }
  void DisconnectAll() override { Calls.push_back("disconnect"); }
  void Quit() override { Calls.push_back("quit"); }
};
}  // namespace

// The cases expect decimal, 0x or 0X hex, and 0b binary to be accepted. Trailing junk, a bare
// prefix, a sign, a value above max, or a digit 2 in binary all fail. "010" must give 10, so a
// leading zero means decimal and not octal.
TEST(SteeringTest, ParsesNumbersInTheirThreeForms) {
  const struct {
    const char* text;
    unsigned long max;
    bool ok;
    unsigned long value;
  } cases[] = {{"31", 255, true, 31},     {"0x1F", 255, true, 31},  {"0b11111", 255, true, 31},
               {"0X1f", 255, true, 31},   {"256", 255, false, 0},   {"0x", 255, false, 0},
               {"12x", 255, false, 0},    {"-1", 255, false, 0},    {"010", 255, true, 10},
               {"0b2", 255, false, 0},    {"65535", 65535, true, 65535}};
  for (const auto& c : cases) {
    unsigned long value = 0;
    EXPECT_EQ(ParseNumber(c.text, c.max, value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

// The identity is exactly 14 hex digits, taken as bytes in record order. The text shows the bytes
// from last to first, grouped as 2.3.3.3.3 digits, so 11..77 becomes "77.665.544.332.211".
// Thirteen or fifteen digits, or the non-hex G, are rejected.
TEST(SteeringTest, IdentityIsGivenInRecordOrderAndShownAsTheProgramShowsIt) {
  Identity identity{};
  ASSERT_TRUE(ParseIdentity("11223344556677", identity));
  EXPECT_EQ(identity, (Identity{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}));
  EXPECT_EQ(IdentityText(identity), "77.665.544.332.211");
  EXPECT_EQ(IdentityText(Identity{}), "00.000.000.000.000");
  for (const char* bad : {"1122334455667", "112233445566778", "11223344556G77"})
    EXPECT_FALSE(ParseIdentity(bad, identity)) << bad;
  // Each byte of the 32-bit value is printed in decimal, most significant first: 0x01020A0B gives
  // 1.2.10.11.
  EXPECT_EQ(VersionText(0x01020A0B), "1.2.10.11");
}

TEST(SteeringTest, CommandsActOnTheBoardAndReportOkOrAnError) {
  Board::Milliseconds now = 0;
  BoardSettings settings;
  settings.IntrusionEverySeconds = 0;
  // The clock callback returns `now`, which stays 0, so board time does not move during the test.
  Board board(settings, [&] { return now; });
  RecordingControl control;
  Steering steering(board, &control);

  // All lines run in order against one board and one control. Command names are expected to match
  // regardless of case ("QUIT"). A password of 11 characters must fail. The last accepted value of
  // each setting is what the checks below see.
  const struct {
    const char* line;
    bool ok;
  } cases[] = {
      {"in 0x0A", true},          {"out 0b10001", true},       {"level 100 3", true},   {"level auto", true},
      {"identity 11223344556677", true}, {"devicecode 21", true}, {"password abc def", true},
      {"addevents 12", true},     {"cable on", true},          {"ramfail alloc", true}, {"ramfail 0x2000", true},
      {"ramfail off", true},      {"stop", true},              {"resume", true},        {"disconnect", true},
      {"QUIT", true},             {"in", false},               {"in 300", false},       {"level 1", false},
      {"level 1 200", false},     {"identity 1122", false},    {"password", false},     {"password 12345678901", false},
      {"cable maybe", false},     {"ramfail soon", false},     {"frobnicate", false},   {"", false},
  };
  for (const auto& c : cases) {
    const SteeringResult result = steering.Execute(c.line);
    EXPECT_EQ(result.Ok, c.ok) << c.line << ": " << result.Text;
  }
  EXPECT_EQ(board.Inputs(), 0x0A);
  EXPECT_EQ(board.DeviceCode(), 21);
  // The password keeps its inner space: everything after the command word counts.
  EXPECT_EQ(ConfigPassword(board.WorkingConfig()), "abc def");
  EXPECT_EQ(control.Calls, (std::vector<std::string>{"stop", "resume", "disconnect", "quit"}));
  // ForConsole gives "OK" for success and an "ERROR: " prefix for a failure. Status text ends with
  // a final line "OK".
  EXPECT_EQ(Steering::ForConsole(steering.Execute("in 1")), "OK");
  EXPECT_EQ(Steering::ForConsole(steering.Execute("in x")).rfind("ERROR: ", 0), 0u);
  const std::string status = Steering::ForConsole(steering.Execute("status"));
  EXPECT_NE(status.find("id=77.665.544.332.211"), std::string::npos) << status;
  EXPECT_EQ(status.substr(status.size() - 3), "\nOK");
  // The help reply has to fit within MaxTerminalText so it can go back over the terminal.
  EXPECT_LE(steering.Execute("help").Text.size(), MaxTerminalText);
}
