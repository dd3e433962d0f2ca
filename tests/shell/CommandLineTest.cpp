/*
 * Checks the command-line parser row by row, and the passwords read from the environment.
 * ParseCommandLine fills TStartupSettings and TLogonArguments from the arguments.
 * TakePasswordsFromEnvironment then fills only the passwords the command line left empty and
 * removes both variables. The user name and level are never set by either step.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "connection/StartupSettings.h"

namespace {

// One table row: the arguments, and the settings and logon values expected after parsing them.
struct TCommandLineCase {
  const char* Name;
  std::vector<std::string> Arguments;
  TStartupSettings Expected;
  TLogonArguments ExpectedLogon;
};

// Builds default settings with one edit applied, so each row names only the fields that differ
// from the defaults.
TStartupSettings With(void (*edit)(TStartupSettings&)) {
  TStartupSettings settings;
  edit(settings);
  return settings;
}

class ShellCommandLine : public ::testing::TestWithParam<TCommandLineCase> {};

TEST_P(ShellCommandLine, ReadsTheOptionTable) {
  const TCommandLineCase& c = GetParam();
  TStartupSettings settings;
  TLogonArguments logon;
  // Each row parses into freshly default-constructed objects, so no row sees another's values.
  ParseCommandLine(c.Arguments, settings, logon);
  EXPECT_EQ(settings.Online, c.Expected.Online);
  EXPECT_EQ(settings.TcpIp, c.Expected.TcpIp);
  EXPECT_EQ(settings.BridgeTcp, c.Expected.BridgeTcp);
  EXPECT_EQ(settings.BridgeUdp, c.Expected.BridgeUdp);
  EXPECT_EQ(settings.RemoteAddress, c.Expected.RemoteAddress);
  EXPECT_EQ(settings.BoardPassword, c.Expected.BoardPassword);
  EXPECT_EQ(settings.AutoConnect, c.Expected.AutoConnect);
  EXPECT_EQ(logon.UserName, c.ExpectedLogon.UserName);
  EXPECT_EQ(logon.Password, c.ExpectedLogon.Password);
  // The identity is settled later, by the logon step and the start form.
  EXPECT_EQ(settings.UserName, "");
  EXPECT_EQ(settings.UserLevel, 0);
}

// The rows fix these rules. Option names match case-sensitively, and -online and -connect must
// match exactly. The other options take the rest of the argument as their value, even when it
// looks like another option. A later option overwrites an earlier one, so -tcpip followed by
// -bfudp sets both flags but keeps the second address. An option with no value leaves the default,
// anything else is ignored, and bytes outside ASCII pass through unchanged.
const TCommandLineCase Cases[] = {
    {"NoArguments", {}, {}, {}},
    {"Online", {"-online"}, With([](TStartupSettings& s) { s.Online = true; }), {}},
    {"OnlineOtherCaseIgnored", {"-Online", "-ONLINE"}, {}, {}},
    {"OnlineWithMoreIgnored", {"-online1", "-onlinex"}, {}, {}},
    {"TcpIpWithAddress", {"-tcpip192.168.1.5:3001"},
     With([](TStartupSettings& s) { s.TcpIp = true; s.RemoteAddress = "192.168.1.5:3001"; }), {}},
    {"TcpIpAlone", {"-tcpip"}, With([](TStartupSettings& s) { s.TcpIp = true; }), {}},
    {"TcpIpValueKeepsLaterOptionText", {"-tcpip-tcpiphost"},
     With([](TStartupSettings& s) { s.TcpIp = true; s.RemoteAddress = "-tcpiphost"; }), {}},
    {"TcpIpThenBridgeUdp", {"-tcpip10.0.0.1:1", "-bfudp10.0.0.2:2"},
     With([](TStartupSettings& s) { s.TcpIp = true; s.BridgeUdp = true; s.RemoteAddress = "10.0.0.2:2"; }), {}},
    {"BridgeTcpAndUdp", {"-bftcph:1", "-bfudpk:2"},
     With([](TStartupSettings& s) { s.BridgeTcp = true; s.BridgeUdp = true; s.RemoteAddress = "k:2"; }), {}},
    {"RepeatOverwrites", {"-brdpswone", "-brdpswtwo", "-usra", "-usrb"},
     With([](TStartupSettings& s) { s.BoardPassword = "two"; }), {"b", ""}},
    {"BoardPasswordAlone", {"-brdpsw"}, {}, {}},
    {"UserAndPassword", {"-usrmario", "-pwrsegreto"}, {}, {"mario", "segreto"}},
    {"PasswordKeepsSpacesAndCase", {"-pwrA b:C"}, {}, {"", "A b:C"}},
    {"Connect", {"-connect"}, With([](TStartupSettings& s) { s.AutoConnect = true; }), {}},
    {"ConnectWithMoreIgnored", {"-connected", "connect", "-CONNECT"}, {}, {}},
    {"UnknownIgnored", {"-x", "", "tcpip1.2.3.4", "--tcpip1.2.3.4"}, {}, {}},
    {"EightBitTextsPassUnchanged", {"-usrper\xF9", "-brdpsw\x80"},
     With([](TStartupSettings& s) { s.BoardPassword = "\x80"; }), {"per\xF9", ""}},
};

// Rows are named after their Name field, so each name must be unique and contain only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, ShellCommandLine, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<TCommandLineCase>& info) { return info.param.Name; });

// Passwords on the command line show in every user's process list.
TEST(ShellCommandLine, PasswordsMayComeFromTheEnvironmentTheCommandLineWins) {
  const struct {
    const char* Name;
    std::vector<std::string> Arguments;
    const char* BoardPassword;
    const char* LogonPassword;
  } cases[] = {
      {"environment only", {"-usrULM"}, "480917", "pekvor"},
      {"command line wins", {"-pwrmine", "-brdpswboard"}, "board", "mine"},
  };
  // The variables are set again on each pass because reading them removes them.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ::setenv("QR5_USER_PASSWORD", "pekvor", 1);
    ::setenv("QR5_BOARD_PASSWORD", "480917", 1);
    TStartupSettings settings;
    TLogonArguments logon;
    ParseCommandLine(c.Arguments, settings, logon);
    // Environment passwords fill only what the command line left empty, so an explicit option
    // wins.
    TakePasswordsFromEnvironment(settings, logon);
    EXPECT_EQ(settings.BoardPassword, c.BoardPassword);
    EXPECT_EQ(logon.Password, c.LogonPassword);
    EXPECT_EQ(std::getenv("QR5_USER_PASSWORD"), nullptr) << "not handed on to programs started from here";
    EXPECT_EQ(std::getenv("QR5_BOARD_PASSWORD"), nullptr);
  }
}

}  // namespace
