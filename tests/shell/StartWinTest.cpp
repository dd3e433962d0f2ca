/*
 * Checks how start-up settings become the connection record, how a user name and password become a
 * level, and how the start form behaves when shown, connecting and closing. BuildConnectionParams
 * is compared byte by byte with records that TExpected assembles from little-endian integers,
 * zero-terminated texts and single bytes, one TRecordCase per row. IdentifyUser is checked on
 * small account lists. ShellStartForm gives every test a scratch settings file and scripted
 * dialogs, clears the global StartupSettings around each test, and swaps the console runner for a
 * recorder, so a connect only appends the record to Runs.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "ShellTestSupport.h"
#include "link/NciBinding.h"
#include "shell/StartWin.h"

#include "FakeNci.h"

namespace {

using shelltest::ProcessUntil;
using shelltest::TScratchSettings;
using shelltest::TScriptedScope;
using TBytes = std::array<std::uint8_t, 523>;

// The expected record, written field by field from the record's layout.
struct TExpected {
  // Starts all zero, so any byte a case does not set is expected to stay zero after the build.
  TBytes Bytes{};
  TExpected& Int(std::size_t offset, std::int32_t value) {
    // Writes the four bytes lowest first: 3000 (0x0BB8) at 418 gives B8 0B 00 00 at 418..421; the
    // cast to unsigned keeps the shift defined for negative values.
    for (int i = 0; i < 4; ++i) Bytes[offset + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
    return *this;
  }
  TExpected& Text(std::size_t offset, const std::string& text) {
    // Copies the text without its own terminator and then writes one zero after it, so offset plus
    // length must stay below 523; a 100-character host at 218 ends with its zero at 318.
    std::memcpy(&Bytes[offset], text.data(), text.size());
    Bytes[offset + text.size()] = 0;
    return *this;
  }
  TExpected& Byte(std::size_t offset, std::uint8_t value) {
    Bytes[offset] = value;
    return *this;
  }
  // Offsets 0..15 and the transport code, written on every connect.
  static TExpected Serial(std::int32_t port, std::uint8_t code = 1) {
    TExpected e;
    // In the table the last byte is 1 for serial, 2 modem, 3 TCP/IP, 4 bridge over TCP and 5
    // bridge over UDP; the bad-port rows expect the default 1.
    e.Int(0, port).Int(4, 38400).Int(8, 8).Int(12, 0).Byte(522, code);
    return e;
  }
};

// One row: the settings given, what the phone prompt answers, the outcome expected and the whole
// record as it must look afterwards.
struct TRecordCase {
  const char* Name;
  TStartupSettings Settings;
  std::string Phone;  // what the phone prompt returns
  TConnectOutcome Outcome;
  TBytes Expected;
};

// Only the transport flags and the address are set; every other setting keeps its default.
TStartupSettings Transport(bool online, bool tcp, bool bridgeTcp, bool bridgeUdp, const std::string& address) {
  TStartupSettings s;
  s.Online = online;
  s.TcpIp = tcp;
  s.BridgeTcp = bridgeTcp;
  s.BridgeUdp = bridgeUdp;
  s.RemoteAddress = address;
  return s;
}

// Lengths sit on and past the field limits: the host field holds 100 characters from 218 and the
// phone field 98 from 18, so the 150-character host and the 120-digit number must come out cut.
const std::string Host100(100, 'h');
const std::string Host150 = std::string(150, 'g');
const std::string Phone120(120, '7');

const TRecordCase RecordCases[] = {
    {"Serial", {}, "", TConnectOutcome::Connect, TExpected::Serial(5).Bytes},
    {"TcpIpWithoutColonUsesPort3000", Transport(false, true, false, false, "board.local"), "", TConnectOutcome::Connect,
     TExpected::Serial(5, 3).Text(218, "board.local").Int(418, 3000).Bytes},
    {"TcpIpWithPort", Transport(false, true, false, false, "10.0.0.7:3001"), "", TConnectOutcome::Connect,
     // the whole address is copied first, then cut at the colon
     TExpected::Serial(5, 3).Text(218, "10.0.0.7:3001").Byte(226, 0).Int(418, 3001).Bytes},
    {"TcpIpBadPortIsAnError", Transport(false, true, false, false, "10.0.0.7:30x1"), "", TConnectOutcome::BadPort,
     TExpected::Serial(5).Text(218, "10.0.0.7:30x1").Byte(226, 0).Bytes},
    {"TcpIpEmptyPortIsAnError", Transport(false, true, false, false, "10.0.0.7:"), "", TConnectOutcome::BadPort,
     TExpected::Serial(5).Text(218, "10.0.0.7").Bytes},
    {"TcpIpHostOf100Kept", Transport(false, true, false, false, Host100), "", TConnectOutcome::Connect,
     TExpected::Serial(5, 3).Text(218, Host100).Int(418, 3000).Bytes},
    {"TcpIpLongerHostCut", Transport(false, true, false, false, Host150 + ":4001"), "", TConnectOutcome::Connect,
     TExpected::Serial(5, 3).Text(218, Host150.substr(0, 100)).Int(418, 4001).Bytes},
    {"BridgeTcpWithoutPortIsAnError", Transport(false, false, true, false, "10.0.0.9"), "", TConnectOutcome::BadPort,
     TExpected::Serial(5).Bytes},
    {"TcpIpPortOutOfRangeIsAnError", Transport(false, true, false, false, "10.0.0.7:70000"), "",
     TConnectOutcome::BadPort, TExpected::Serial(5).Text(218, "10.0.0.7:70000").Byte(226, 0).Bytes},
    {"TcpIpWithoutHostIsAnError", Transport(false, true, false, false, ":3000"), "", TConnectOutcome::BadPort,
     TExpected::Serial(5).Bytes},
    {"BridgeTcpAndUdpGiveTcp", Transport(false, false, true, true, "10.0.0.9:5000"), "", TConnectOutcome::Connect,
     TExpected::Serial(5, 4).Text(218, "10.0.0.9").Int(418, 5000).Bytes},
    {"BridgeUdp", Transport(false, false, false, true, "10.0.0.9:5001"), "", TConnectOutcome::Connect,
     TExpected::Serial(5, 5).Text(218, "10.0.0.9").Int(418, 5001).Bytes},
    {"BridgeUdpBadPortIsAnError", Transport(false, false, false, true, "10.0.0.9:port"), "",
     TConnectOutcome::BadPort, TExpected::Serial(5).Bytes},
    {"BridgeWinsOverTcpIpAndModem", Transport(true, true, false, true, "h:1"), "", TConnectOutcome::Connect,
     TExpected::Serial(5, 5).Text(218, "h").Int(418, 1).Bytes},
    {"BridgeLongHostCut", Transport(false, false, true, false, Host150 + ":2"), "", TConnectOutcome::Connect,
     TExpected::Serial(5, 4).Text(218, Host150.substr(0, 100)).Int(418, 2).Bytes},
    {"TcpIpWinsOverModem", Transport(true, true, false, false, "h"), "", TConnectOutcome::Connect,
     TExpected::Serial(5, 3).Text(218, "h").Int(418, 3000).Bytes},
    {"Modem", Transport(true, false, false, false, ""), "0212345678", TConnectOutcome::Connect,
     TExpected::Serial(5, 2).Byte(16, 1).Text(18, "0212345678").Byte(117, 119).Text(118, "VP&I2&D0X2K8=532").Bytes},
    {"ModemWithoutNumberDoesNotConnect", Transport(true, false, false, false, ""), "",
     TConnectOutcome::NoPhoneNumber, TExpected::Serial(5, 2).Byte(117, 119).Text(118, "VP&I2&D0X2K8=532").Bytes},
    {"ModemLongNumberCut", Transport(true, false, false, false, ""), Phone120, TConnectOutcome::Connect,
     TExpected::Serial(5, 2).Byte(16, 1).Text(18, Phone120.substr(0, 98)).Byte(117, 119)
         .Text(118, "VP&I2&D0X2K8=532").Bytes},
};

// Parameterised over RecordCases; the fixture itself holds no state.
class ShellConnectionRecord : public ::testing::TestWithParam<TRecordCase> {};

TEST_P(ShellConnectionRecord, IsWrittenByteForByte) {
  const TRecordCase& c = GetParam();
  TConnectionParams params;
  std::string error;
  int prompts = 0;
  // Port 5 goes to offset 0, matching Serial(5) in every row; the prompt counts its calls and
  // returns the row's phone answer.
  const TConnectOutcome outcome = BuildConnectionParams(
      c.Settings, 5,
      [&] {
        ++prompts;
        return c.Phone;
      },
      params, error);
  EXPECT_EQ(outcome, c.Outcome);
  // The phone prompt must run exactly once when the modem is on and no TCP/IP or bridge flag is,
  // and never otherwise, so a winning transport does not ask for a number.
  EXPECT_EQ(prompts, c.Settings.Online && !c.Settings.TcpIp && !c.Settings.BridgeTcp && !c.Settings.BridgeUdp ? 1 : 0);
  // Each byte is compared on its own so a stray write is reported with its offset.
  for (std::size_t i = 0; i < TConnectionParams::Size; ++i)
    EXPECT_EQ(params.Bytes[i], c.Expected[i]) << "offset " << i;
  if (outcome == TConnectOutcome::BadPort) {
    // The error quotes the part at fault: the port, or the whole address.
    const std::string& address = c.Settings.RemoteAddress;
    const std::string port = address.substr(address.find(':') + 1);
    EXPECT_TRUE(error.find('\'' + port + '\'') != std::string::npos ||
                error.find('\'' + address + '\'') != std::string::npos)
        << error;
  }
}

// Test names come from the Name field, so each must be unique and made only of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, ShellConnectionRecord, ::testing::ValuesIn(RecordCases),
                         [](const ::testing::TestParamInfo<TRecordCase>& info) { return info.param.Name; });

// One record goes through three builds: the TCP/IP build overwrites port, host, TCP port and code
// but leaves the modem's flag at 16 and number at 18; the serial build then leaves the TCP port 9
// at 418.
TEST(ShellConnectionRecord, FieldsAnotherTransportDoesNotWriteKeepTheirValues) {
  TConnectionParams params;
  std::string error;
  BuildConnectionParams(Transport(true, false, false, false, ""), 2, [] { return std::string("555"); }, params, error);
  // An empty prompt function is passed, so the TCP/IP path must not call it.
  BuildConnectionParams(Transport(false, true, false, false, "h:9"), 3, {}, params, error);
  EXPECT_EQ(params.TransportCode(), TConnectionParams::TcpIp);
  EXPECT_EQ(params.GetInt(0), 3);
  EXPECT_EQ(params.Bytes[16], 1);
  EXPECT_EQ(params.GetText(18, 98), "555");
  EXPECT_EQ(params.GetText(218, 100), "h");
  BuildConnectionParams({}, 4, {}, params, error);
  EXPECT_EQ(params.TransportCode(), TConnectionParams::Serial);
  EXPECT_EQ(params.GetInt(418), 9);
}

struct TIdentityCase {
  const char* Name;
  std::string User, Password;
  std::int32_t Level;
};

class ShellIdentity : public ::testing::TestWithParam<TIdentityCase> {};

// The level is the 1-based index of the first matching account, so the duplicated first pair gives
// 1, not 2; the service pair gives 99, and any mismatch, including case or a trailing space, gives
// 0.
TEST_P(ShellIdentity, MatchesExactly) {
  TPcConfig config;
  config.UserNames = {"anna", "anna", "carlo"};
  config.Passwords = {"pw", "pw", "ULMpw"};
  EXPECT_EQ(IdentifyUser(config, GetParam().User, GetParam().Password), GetParam().Level);
}

const TIdentityCase IdentityCases[] = {
    {"FirstOfTwoMatchingAccounts", "anna", "pw", 1},
    {"ThirdAccount", "carlo", "ULMpw", 3},
    {"ServiceAccount", "ULM", "pekvor", 99},
    {"WrongPassword", "anna", "PW", 0},
    {"NameInOtherCase", "Anna", "pw", 0},
    {"TrailingSpace", "anna ", "pw", 0},
    {"ServiceAccountOtherCase", "ulm", "pekvor", 0},
    {"Empty", "", "", 0},
};

INSTANTIATE_TEST_SUITE_P(Table, ShellIdentity, ::testing::ValuesIn(IdentityCases),
                         [](const ::testing::TestParamInfo<TIdentityCase>& info) { return info.param.Name; });

// The service account is checked before the list: here it also sits second in the list, which
// would give 2.
TEST(ShellIdentity, ServiceAccountWinsOverAConfiguredOne) {
  TPcConfig config;
  config.UserNames = {"x", "ULM", "y"};
  config.Passwords = {"x", "pekvor", "y"};
  EXPECT_EQ(IdentifyUser(config, "ULM", "pekvor"), 99);
}

// A nameless entry is never matched, whether its password is empty or matches.
TEST(ShellIdentity, AnAccountWithoutANameNeverMatches) {
  TPcConfig config;
  config.UserNames = {"", "", "carlo"};
  config.Passwords = {"", "pw", "x"};
  EXPECT_EQ(IdentifyUser(config, "", ""), 0);
  EXPECT_EQ(IdentifyUser(config, "", "pw"), 0);
}

// One start form on a scratch settings file, with the start-up settings it reads.
class ShellStartForm : public ::testing::Test {
protected:
  // Settings are reset before the form is built, since the form reads them; the runner records
  // each record and whether the form was hidden at that moment.
  void SetUp() override {
    StartupSettings() = TStartupSettings{};
    Form = std::make_unique<TStartFrm>();
    Form->ConsoleRunner = [this](const TConnectionParams& params) {
      Runs.push_back(params);
      HiddenDuringRun = !Form->isVisible();
    };
  }
  // The form goes first, then the settings are cleared so the next test starts from defaults.
  void TearDown() override {
    Form.reset();
    StartupSettings() = TStartupSettings{};
  }
  void Identify(const std::string& user, const std::string& password) {
    StartupSettings().UserName = user;
    StartupSettings().UserPassword = password;
  }

  // Members are built before SetUp, so the settings file variable already points at the scratch
  // file and the scripted dialogs are installed when the form is created; both outlive the form,
  // which TearDown destroys.
  TScratchSettings Scratch;
  TScriptedScope Scripted;
  std::unique_ptr<TStartFrm> Form;
  std::vector<TConnectionParams> Runs;
  bool HiddenDuringRun = false;
};

TEST_F(ShellStartForm, CarriesItsTextsAndHints) {
  EXPECT_EQ(Form->windowTitle(), "QR5 Corvex Service");
  auto* connect = Form->findChild<QPushButton*>("CollegaBtn");
  ASSERT_NE(connect, nullptr);
  EXPECT_EQ(connect->text(), "&Collega alla scheda");
  EXPECT_EQ(connect->statusTip(), "Effettua il collegamento con la scheda");
  EXPECT_EQ(Form->findChild<QPushButton*>("ChiudiBtn")->statusTip(), "Premere per uscire dal programma");
  EXPECT_EQ(Form->findChild<QPushButton*>("OpzioniBtn")->statusTip(), "Opzioni del progamma");
  EXPECT_EQ(Form->findChild<QAction*>("Exit1")->statusTip(), "Esce dal programma");
  EXPECT_EQ(Form->findChild<QAction*>("InviaemailinNEVO1")->statusTip(), "Invia un'e-mail in NEVO");
  EXPECT_EQ(Form->findChild<QAction*>("About1")->text(), "About");
}

// This pair is expected to give level 2; the short wait lets a deferred close happen, if there
// were one, before checking that the form stayed open.
TEST_F(ShellStartForm, FirstShowingWithAnAccountSetsTheLevelAndStaysOpen) {
  Identify("service", "52kr08tm");
  QSignalSpy closed(Form.get(), &TStartFrm::Closed);
  Form->show();
  QApplication::processEvents();
  QTest::qWait(50);
  EXPECT_EQ(StartupSettings().UserLevel, 2);
  EXPECT_TRUE(Form->isVisible());
  EXPECT_EQ(closed.count(), 0);
}

// A refused pair closes the form through the Closed signal, still saves the settings file and
// shows exactly one error.
TEST_F(ShellStartForm, UnknownIdentityClosesTheFormAndSavesTheSettings) {
  Identify("service", "wrong");
  QSignalSpy closed(Form.get(), &TStartFrm::Closed);
  Form->show();
  EXPECT_TRUE(ProcessUntil([&] { return closed.count() == 1; }));
  EXPECT_FALSE(Form->isVisible());
  EXPECT_EQ(StartupSettings().UserLevel, 0);
  EXPECT_TRUE(QFile::exists(Scratch.FileName()));
  ASSERT_EQ(Scripted.Dialogs.Shown.size(), 1u);
  EXPECT_EQ(Scripted.Dialogs.LastText(TScriptedDialogs::Kind::Error), "Nome utente o password non validi");
}

// Unreadable settings must not leave empty accounts that an empty logon matches.
TEST(ShellStartFormSettings, UnreadableSettingsAreReportedOnceAndAnEmptyLogonIsRefused) {
  // No fixture here: the scratch file and the scripted dialogs must exist before the form is
  // built.
  TScratchSettings scratch;
  TScriptedScope scripted;
  // A directory at the settings file's path makes the file unreadable.
  ASSERT_TRUE(QDir().mkpath(scratch.FileName()));
  StartupSettings() = TStartupSettings{};
  auto form = std::make_unique<TStartFrm>();
  // The failure is reported while the form is built, once, naming the path.
  ASSERT_EQ(scripted.Dialogs.Count(TScriptedDialogs::Kind::Error), 1);
  EXPECT_TRUE(scripted.Dialogs.LastText(TScriptedDialogs::Kind::Error).contains(scratch.FileName()));
  // The defaults take its place: the first account has this name, so no empty account is left.
  EXPECT_EQ(form->PcConfig.UserNames[0], "installatore");

  // Empty credentials must still be refused and close the form.
  QSignalSpy closed(form.get(), &TStartFrm::Closed);
  form->show();
  EXPECT_TRUE(ProcessUntil([&] { return closed.count() == 1; }));
  EXPECT_EQ(StartupSettings().UserLevel, 0);
  // Cleared by hand, as no TearDown does it here.
  StartupSettings() = TStartupSettings{};
}

// The first showing gets level 3; a second showing with an unknown pair keeps it and closes
// nothing.
TEST_F(ShellStartForm, OnlyTheFirstShowingChecksTheIdentity) {
  Identify("nevo", "tovak:83");
  Form->show();
  QApplication::processEvents();
  Form->hide();
  Identify("nobody", "nothing");
  QSignalSpy closed(Form.get(), &TStartFrm::Closed);
  Form->show();
  QTest::qWait(50);
  EXPECT_EQ(closed.count(), 0);
  // ShowCount counts every showing, including the one that skipped the check.
  EXPECT_EQ(Form->ShowCount, 2);
  EXPECT_EQ(StartupSettings().UserLevel, 3);
}

TEST_F(ShellStartForm, ConnectHidesTheFormDuringTheConsoleAndShowsItAgain) {
  StartupSettings().TcpIp = true;
  StartupSettings().RemoteAddress = "127.0.0.1:3005";
  Form->PcConfig.CommPort = 6;
  Form->show();
  // The menu action starts the same connection as the button.
  Form->findChild<QAction*>("Collegamentoallascheda1")->trigger();
  ASSERT_EQ(Runs.size(), 1u);
  EXPECT_TRUE(HiddenDuringRun);
  EXPECT_TRUE(Form->isVisible());
  EXPECT_EQ(Runs[0].TransportCode(), TConnectionParams::TcpIp);
  EXPECT_EQ(Runs[0].GetInt(TConnectionParams::TcpPortOffset), 3005);
  EXPECT_EQ(Runs[0].GetInt(TConnectionParams::PortOffset), 6);
  // The form keeps the record it ran with in Params.
  EXPECT_EQ(Runs[0].Bytes, Form->Params.Bytes);
}

TEST_F(ShellStartForm, ConnectSetsTheLibraryProtocolFirst) {
  // The fake library is taken from the test's own directory; binding must return 0.
  ASSERT_EQ(Nci().Bind(QCoreApplication::applicationDirPath().toStdString() + "/libqr5_fake_nci.so"), 0);
  fakeNciReset();
  int callsBeforeConsole = -1;
  Form->ConsoleRunner = [&](const TConnectionParams&) { callsBeforeConsole = fakeNciCallCount(); };
  Form->CollegaBtnClick();
  // Unbound before the assertions, so a failed check does not leave the library bound for later
  // tests.
  Nci().Unbind();
  ASSERT_EQ(callsBeforeConsole, 1);
  char call[64] = {};
  // The first recorded call, read back as text, must be the protocol setting.
  fakeNciCall(0, call, sizeof call);
  EXPECT_STREQ(call, "protocol:1");
  fakeNciReset();
}

TEST_F(ShellStartForm, BadTcpPortShowsTheConversionErrorAndDoesNotConnect) {
  StartupSettings().TcpIp = true;
  StartupSettings().RemoteAddress = "127.0.0.1:30a5";
  Form->CollegaBtnClick();
  EXPECT_TRUE(Runs.empty());
  ASSERT_EQ(Scripted.Dialogs.Count(TScriptedDialogs::Kind::Error), 1);
  // The message begins with the bad port in quotes.
  EXPECT_TRUE(Scripted.Dialogs.LastText(TScriptedDialogs::Kind::Error).startsWith("'30a5'"));
}

TEST_F(ShellStartForm, ModemAsksForTheNumber) {
  StartupSettings().Online = true;
  // The scripted input box answers accepted with this number; it opens with its caption and "#" as
  // preset text.
  Scripted.Dialogs.AnswerInput(true, "0039 02 1234");
  Form->CollegaBtnClick();
  ASSERT_EQ(Scripted.Dialogs.Shown.size(), 1u);
  EXPECT_EQ(Scripted.Dialogs.Shown[0].What, TScriptedDialogs::Kind::InputBox);
  EXPECT_EQ(Scripted.Dialogs.Shown[0].Caption, "Numero Telefonico");
  EXPECT_EQ(Scripted.Dialogs.Shown[0].Text, "#");
  ASSERT_EQ(Runs.size(), 1u);
  EXPECT_EQ(Runs[0].GetText(TConnectionParams::PhoneOffset, TConnectionParams::PhoneMax), "0039 02 1234");
}

TEST_F(ShellStartForm, CancelledOrEmptyNumberDoesNothing) {
  StartupSettings().Online = true;
  // Two answers are queued, one per click: cancelled, then accepted but empty; neither connects or
  // shows an error.
  Scripted.Dialogs.AnswerInput(false, "");
  Scripted.Dialogs.AnswerInput(true, "");
  Form->CollegaBtnClick();
  Form->CollegaBtnClick();
  EXPECT_TRUE(Runs.empty());
  EXPECT_EQ(Scripted.Dialogs.Count(TScriptedDialogs::Kind::Error), 0);
}

// An exception from the console is swallowed: no box, and the form is shown again.
TEST_F(ShellStartForm, AnErrorOfTheConsoleIsSwallowed) {
  Form->ConsoleRunner = [](const TConnectionParams&) { throw std::runtime_error("lost"); };
  Form->show();
  EXPECT_NO_THROW(Form->CollegaBtnClick());
  EXPECT_TRUE(Form->isVisible());
  EXPECT_EQ(Scripted.Dialogs.Shown.size(), 0u);
}

// With auto connect the first showing connects once, the form stays visible during the run and
// then closes itself; with no transport set the record is serial.
TEST_F(ShellStartForm, AutoConnectConnectsOnceWithoutHidingThenCloses) {
  Identify("ULM", "pekvor");
  StartupSettings().AutoConnect = true;
  QSignalSpy closed(Form.get(), &TStartFrm::Closed);
  Form->show();
  EXPECT_TRUE(ProcessUntil([&] { return closed.count() == 1; }));
  ASSERT_EQ(Runs.size(), 1u);
  EXPECT_FALSE(HiddenDuringRun);
  EXPECT_EQ(Runs[0].TransportCode(), TConnectionParams::Serial);
}

}  // namespace
