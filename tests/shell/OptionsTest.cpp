// The options form and the serial options form on the start form's record.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "ShellTestSupport.h"
#include "common/Translate.h"
#include "connection/StartupSettings.h"
#include "link/SerialPortsView.h"
#include "nci/PortMap.h"
#include "shell/Opzioni.h"
#include "shell/OpzioniSerialeWin.h"
#include "shell/Pcconfig.h"
#include "shell/StartWin.h"
#include "shell/UlmLocalize.h"
#include "support/PseudoTerminal.h"

namespace {

using shelltest::TModalAnswer;
using shelltest::TScratchSettings;
using shelltest::TScriptedScope;

struct TPortLineCase {
  const char* Name;
  std::string Line;
  std::int32_t Number;
};

class ShellPortNumber : public ::testing::TestWithParam<TPortLineCase> {};

// PortNumber reads the digits that directly follow the first "COM" and returns -1 when they are
// missing, mixed with letters, negative or too large for an int32.
TEST_P(ShellPortNumber, IsTheNumberAfterTheFirstCom) { EXPECT_EQ(PortNumber(GetParam().Line), GetParam().Number); }

const TPortLineCase PortLineCases[] = {
    {"FriendlyNameRepeatsThePort", "COM12 = USB Serial Port (COM12)", 12},
    {"NoBlankAfterTheNumber", "COM3", 3},
    {"NoCom", "ttyUSB0 = adapter", -1},
    {"NotANumber", "COMx = adapter", -1},
    {"NothingAfterCom", "COM = adapter", -1},
    {"NumberWithLetters", "COM1a = adapter", -1},
    {"Negative", "COM-2 = adapter", -1},
    {"TooLarge", "COM99999999999 = adapter", -1},
};

INSTANTIATE_TEST_SUITE_P(Table, ShellPortNumber, ::testing::ValuesIn(PortLineCases),
                         [](const ::testing::TestParamInfo<TPortLineCase>& info) { return info.param.Name; });

// The two forms wired as at start-up, on a scratch settings file.
class ShellOptions : public ::testing::Test {
protected:
  // SetUp resets the shared startup settings so that no earlier test's user or transport leaks in.
  void SetUp() override {
    StartupSettings() = TStartupSettings{};
    Serial = std::make_unique<TOpzioniSerialeFrm>();
    // The lister returns the fixture's Ports string, so each test controls the list the serial
    // form shows.
    Serial->PortLister = [this] { return Ports; };
    // The options form reaches the serial form through this global, which is set before the
    // options form is created.
    OpzioniSerialeFrm = Serial.get();
    Form = std::make_unique<TOpzioniFrm>();
    // Port 12 matches the first listed line, so that line is the one preselected.
    Config.CommPort = 12;
    Form->FillForm(Config);
  }
  void TearDown() override {
    // The global is cleared because Serial is destroyed along with the fixture.
    OpzioniSerialeFrm = nullptr;
    StartupSettings() = TStartupSettings{};
  }
  // Reads the settings back from the scratch file to check what was actually saved.
  TPcConfig Reloaded() {
    TPcConfig config;
    LoadPcConfig(config);
    return config;
  }

  TScratchSettings Scratch;
  TScriptedScope Scripted;
  // The third line has no COM number and must never become the chosen port.
  std::string Ports = "COM12 = Adapter (by-id/usb-FTDI_A50285BI)\r\nCOM20 = Simulatore QR5\r\nnessuna porta\r\n";
  std::unique_ptr<TOpzioniSerialeFrm> Serial;
  std::unique_ptr<TOpzioniFrm> Form;
  TPcConfig Config;
};

// Clicking the second line sets port 20 in the record and in the saved settings straight away,
// without waiting for the dialog to close.
TEST_F(ShellOptions, PortChoiceIsSavedAtOnce) {
  int preselected = -2;
  TModalAnswer answer([&](QDialog* dialog) {
    preselected = Serial->ItemIndex();
    Serial->Item(1)->click();
    dialog->accept();
  });
  Form->OpzioniSerialeBtn->click();
  ASSERT_TRUE(answer.Acted());
  EXPECT_EQ(Serial->Item(0)->text(), "COM12 = Adapter (by-id/usb-FTDI_A50285BI)");
  EXPECT_EQ(preselected, 0);
  EXPECT_EQ(Config.CommPort, 20);
  EXPECT_EQ(Reloaded().CommPort, 20);
}

// The line without a port changes nothing, and the rejected dialog keeps port 12.
TEST_F(ShellOptions, ALineWithoutAPortIsNeverTaken) {
  TModalAnswer answer([&](QDialog* dialog) {
    Serial->Item(2)->click();
    dialog->reject();
  });
  Form->OpzioniSerialeBtn->click();
  ASSERT_TRUE(answer.Acted());
  EXPECT_EQ(Config.CommPort, 12);
}

// An empty list shows no choices, and port 7, although not listed, stays in the record and in the
// reloaded settings.
TEST_F(ShellOptions, NoPortsLeaveThePortAsItWas) {
  Ports.clear();
  Config.CommPort = 7;
  int items = -1;
  TModalAnswer answer([&](QDialog* dialog) {
    items = Serial->CommRG->findChildren<QRadioButton*>().size();
    dialog->accept();
  });
  Form->OpzioniSerialeBtn->click();
  ASSERT_TRUE(answer.Acted());
  EXPECT_EQ(items, 0);
  EXPECT_EQ(Config.CommPort, 7);
  EXPECT_EQ(Reloaded().CommPort, 7);
}

// The start form opens the shared options form on its own PcConfig, so a port chosen in the nested
// serial dialog ends up in start.PcConfig.
TEST_F(ShellOptions, StartFormOpensItOnItsOwnRecord) {
  OpzioniFrm = Form.get();
  TStartFrm start;
  start.PcConfig.CommPort = 12;
  TModalAnswer answer([&](QDialog* dialog) {
    EXPECT_EQ(dialog, Form.get());
    // A second TModalAnswer answers the serial dialog that opens inside the options dialog's
    // callback.
    TModalAnswer serial([&](QDialog* inner) {
      Serial->Item(1)->click();
      inner->accept();
    });
    Form->OpzioniSerialeBtn->click();
    EXPECT_TRUE(serial.Acted());
    dialog->accept();
  });
  start.OpzioniBtn->click();
  OpzioniFrm = nullptr;
  ASSERT_TRUE(answer.Acted());
  EXPECT_EQ(start.PcConfig.CommPort, 20);
}

struct TPasswordCase {
  const char* Name;
  std::int32_t Level;
  bool Changes;
};

// Combines the fixture's forms and scratch settings with a table of user levels.
class ShellOptionsPassword : public ShellOptions, public ::testing::WithParamInterface<TPasswordCase> {};

// Levels 1 to 3 each own one slot, Passwords[level - 1]; any other level gets a disabled button
// with a tooltip saying why, and no settings file is written.
TEST_P(ShellOptionsPassword, OnlyAnAccountOfTheSettingsChangesItsOwn) {
  LoadPcConfig(Config);
  const TPcConfig before = Config;
  StartupSettings().UserLevel = GetParam().Level;
  StartupSettings().UserPassword = "vecchia";
  Form->FillForm(Config);
  // A button that cannot work is disabled and says why.
  EXPECT_EQ(Form->CambiaPasswordBtn->isEnabled(), GetParam().Changes);
  EXPECT_EQ(Form->CambiaPasswordBtn->toolTip().isEmpty(), GetParam().Changes);
  int calls = 0;
  // The changer receives the current password and the allowed lengths, 19 at most and 3 at least,
  // and may replace the password in place.
  Form->PasswordChanger = [&](std::string& password, int maxLength, int minLength) {
    ++calls;
    EXPECT_EQ(password, "vecchia");
    EXPECT_EQ(maxLength, 19);  // what the settings can keep
    EXPECT_EQ(minLength, 3);
    password = "nuova-parola";
    return true;
  };
  Form->CambiaPasswordBtn->click();
  if (!GetParam().Changes) {
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(Config.Passwords, before.Passwords);
    EXPECT_FALSE(QFile::exists(Scratch.FileName()));
    return;
  }
  // For example, level 2 maps to slot 1.
  const std::size_t user = static_cast<std::size_t>(GetParam().Level - 1);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(StartupSettings().UserPassword, "nuova-parola");
  EXPECT_EQ(Config.Passwords[user], "nuova-parola");
  const TPcConfig saved = Reloaded();
  // Only the user's own slot changes in the saved file; the other two keep their earlier values.
  for (std::size_t other = 0; other < 3; ++other)
    EXPECT_EQ(saved.Passwords[other], other == user ? "nuova-parola" : before.Passwords[other]);
}

const TPasswordCase PasswordCases[] = {
    {"Nobody", 0, false}, {"User1", 1, true}, {"User2", 2, true}, {"User3", 3, true}, {"ServiceAccount", 99, false},
};

INSTANTIATE_TEST_SUITE_P(Table, ShellOptionsPassword, ::testing::ValuesIn(PasswordCases),
                         [](const ::testing::TestParamInfo<TPasswordCase>& info) { return info.param.Name; });

// A changer that returns false leaves the password as it was and writes no settings file.
TEST_F(ShellOptions, RefusedPasswordChangeStoresNothing) {
  StartupSettings().UserLevel = 1;
  StartupSettings().UserPassword = "vecchia";
  Form->FillForm(Config);
  Form->PasswordChanger = [](std::string&, int, int) { return false; };
  Form->CambiaPasswordBtn->click();
  EXPECT_EQ(StartupSettings().UserPassword, "vecchia");
  EXPECT_FALSE(QFile::exists(Scratch.FileName()));
}

}  // namespace

namespace {

using testsupport::TPseudoTerminal;

// A port map of the test's own.
class TScratchPortMap {
public:
  // The map file lives in the temporary directory; the earlier environment value is kept and
  // restored by the destructor.
  TScratchPortMap() : Previous(qgetenv("QR5_PORTMAP")) {
    qputenv("QR5_PORTMAP", (Directory.path() + QStringLiteral("/serial-ports")).toLocal8Bit());
  }
  ~TScratchPortMap() { qputenv("QR5_PORTMAP", Previous); }

private:
  QTemporaryDir Directory;
  QByteArray Previous;
};

// Through the start form, as a user does it; a new start form and serial
// options form stand for the next start of the program.
TEST_F(ShellOptions, AnAddedDeviceIsInThePortListAndStaysThereAfterARestart) {
  TScratchPortMap map;
  TPseudoTerminal pty;
  ASSERT_FALSE(pty.Slave.empty());
  // The real lister reads the port map, so the added device can appear in the list.
  Serial->PortLister = ListMachineSerialPorts;
  OpzioniFrm = Form.get();
  const QString name = QStringLiteral("Ponte Bluetooth & co");
  auto startAndChoose = [&](const std::function<void()>& inSerialForm) {
    // Each start form loads the settings from the file, so the second call sees what the first one
    // saved.
    auto start = std::make_unique<TStartFrm>();  // loads the settings, as at start-up
    TModalAnswer options([&](QDialog* dialog) {
      TModalAnswer serial([&](QDialog* inner) {
        inSerialForm();
        inner->accept();
      });
      Form->OpzioniSerialeBtn->click();
      EXPECT_TRUE(serial.Acted());
      dialog->accept();
    });
    start->OpzioniBtn->click();
    EXPECT_TRUE(options.Acted());
    return start->PcConfig.CommPort;
  };

  QString chosen;
  int errors = -1;
  Scripted.Dialogs.AnswerInput(true, QString::fromStdString(pty.Slave));
  Scripted.Dialogs.AnswerInput(true, name);
  const std::int32_t port = startAndChoose([&] {
    const int before = Scripted.Dialogs.Count(TScriptedDialogs::Kind::Error);
    Serial->AddBtn->click();
    errors = Scripted.Dialogs.Count(TScriptedDialogs::Kind::Error) - before;
    ASSERT_GE(Serial->ItemIndex(), 0) << "the added device is selected";
    chosen = Serial->Item(Serial->ItemIndex())->text();
  });
  OpzioniFrm = nullptr;
  EXPECT_EQ(errors, 0) << Scripted.Dialogs.LastDetail(TScriptedDialogs::Kind::Error).toStdString();
  // The '&' in the name appears doubled in the item's text.
  EXPECT_EQ(chosen, QStringLiteral("COM%1 = Ponte Bluetooth && co (%2)").arg(port).arg(QString::fromStdString(pty.Slave)));
  // An added device gets a number no lower than FirstAdapterNumber.
  EXPECT_GE(port, portmap::FirstAdapterNumber);
  EXPECT_EQ(Reloaded().CommPort, port);

  // Next start: a fresh form, the settings and the port map from their files.
  auto fresh = std::make_unique<TOpzioniSerialeFrm>();
  // A fresh form lists the ports again from the map file; the preselected line matching the chosen
  // one shows that both the map and the settings survived.
  fresh->PortLister = ListMachineSerialPorts;
  Serial = std::move(fresh);
  OpzioniSerialeFrm = Serial.get();
  OpzioniFrm = Form.get();
  QString preselected;
  const std::int32_t again = startAndChoose([&] {
    if (Serial->ItemIndex() >= 0) preselected = Serial->Item(Serial->ItemIndex())->text();
  });
  OpzioniFrm = nullptr;
  EXPECT_EQ(again, port);
  EXPECT_EQ(preselected, chosen);
}

// A regular file is refused as not a character device and a missing path as nonexistent. Each
// refusal shows one error whose detail is "path: reason", leaves the three listed items, keeps
// port 12 and creates no map file.
TEST_F(ShellOptions, AddingWhatIsNoSerialDeviceSaysWhyAndChangesNothing) {
  TScratchPortMap map;
  QTemporaryDir folder;
  const QString file = folder.path() + QStringLiteral("/notes.txt");
  // Opening the temporary QFile for writing creates an empty file, which is closed when the
  // statement ends.
  QFile(file).open(QIODevice::WriteOnly);
  struct TCase {
    QString Path;
    const char* Why;
  };
  const TCase cases[] = {{file, "non è un dispositivo seriale (serve un dispositivo a caratteri)"},
                         {folder.path() + "/rfcomm7", "il dispositivo non esiste"}};
  for (const TCase& c : cases) {
    Scripted.Dialogs.AnswerInput(true, c.Path);
    Scripted.Dialogs.AnswerInput(true, QStringLiteral("prova"));
    int items = -1;
    TModalAnswer answer([&](QDialog* dialog) {
      Serial->AddBtn->click();
      items = Serial->CommRG->findChildren<QRadioButton*>().size();
      dialog->accept();
    });
    Form->OpzioniSerialeBtn->click();
    ASSERT_TRUE(answer.Acted());
    EXPECT_EQ(items, 3) << "the list stays as it was";
    EXPECT_EQ(Scripted.Dialogs.LastText(TScriptedDialogs::Kind::Error).toStdString(), "Impossibile aggiungere la porta seriale");
    EXPECT_EQ(Scripted.Dialogs.LastDetail(TScriptedDialogs::Kind::Error).toStdString(), (c.Path + ": ").toStdString() + c.Why);
  }
  EXPECT_EQ(Config.CommPort, 12);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(portmap::MapFilePath())));
}

}  // namespace
