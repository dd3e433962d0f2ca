/*
 * Tests shell-wide helpers that drive Qt dialogs and shared services: the string-list editor,
 * error boxes both recorded by a scripted scope and shown as a real QMessageBox, the check that
 * chosen files are regular, forwarding of plain log lines to Qt categories, conversion of
 * pipe-separated file filters, switching the gettext catalogue, and the COM-style serial port
 * listing. A modal dialog is answered by a TModalAnswer, whose callback receives the dialog once
 * it opens and reports through Acted() whether it ran. Tests that change process-wide state (log
 * sink, filter rules, message handler, environment variables, language) put it back before they
 * return.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <fstream>
#include <string>

#include "ShellTestSupport.h"
#include "widgets/Dialogs.h"
#include "widgets/GetStringListWin.h"
#include "link/SerialPortsView.h"
#include "common/Log.h"
#include "common/Translate.h"
#include "widgets/Logging.h"
#include "common/Ut.h"
#include "shell/IdentificazioneUtenteWin.h"
#include "shell/UlmLocalize.h"

namespace {

using shelltest::TModalAnswer;
using shelltest::TScriptedScope;

// The memo opens with the list joined by newlines, and on OK its text is split back at newlines,
// so three lines replace the original two.
TEST(ShellEditLines, OkReplacesTheLines) {
  TGetStringListFrm form;
  QStringList lines{"prima riga", "seconda"};
  QString shown;
  TModalAnswer answer([&](QDialog* dialog) {
    auto* memo = dialog->findChild<QPlainTextEdit*>("TestoMb");
    shown = memo->toPlainText();
    memo->setPlainText("uno\ndue\ntre");
    dialog->findChild<QPushButton*>("OkBtn")->click();
  });
  EXPECT_TRUE(form.EditLines(lines));
  // The joined text has no trailing newline: two entries give exactly one '\n'.
  EXPECT_EQ(shown, "prima riga\nseconda");
  EXPECT_EQ(lines, QStringList({"uno", "due", "tre"}));
}

// Cancel makes EditLines return false and discards the memo's edit, so the caller's list is
// untouched.
TEST(ShellEditLines, CancelLeavesTheLines) {
  TGetStringListFrm form;
  QStringList lines{"resta"};
  TModalAnswer answer([&](QDialog* dialog) {
    dialog->findChild<QPlainTextEdit*>("TestoMb")->setPlainText("cambiato");
    dialog->findChild<QPushButton*>("CancelBtn")->click();
  });
  EXPECT_FALSE(form.EditLines(lines));
  EXPECT_EQ(lines, QStringList({"resta"}));
}

// Inside a scripted scope ShowError opens no box; it records one Error entry holding the text as
// given.
TEST(ShellDialogs, ShowErrorGoesThroughTheSeam) {
  TScriptedScope scripted;
  ShowError("Si è verificato un errore di comunicazione.");
  ASSERT_EQ(scripted.Dialogs.Shown.size(), 1u);
  EXPECT_EQ(scripted.Dialogs.Shown[0].What, TScriptedDialogs::Kind::Error);
  EXPECT_EQ(scripted.Dialogs.Shown[0].Text, "Si è verificato un errore di comunicazione.");
}

// An open dialog lets a FIFO be chosen; reading it would block for ever.
TEST(ShellDialogs, ChosenFilesThatAreNotRegularAreRefusedWithTheReason) {
  // mkfifo returns 0 on success; mode 0600 makes the pipe readable and writable by the owner only.
  TScriptedScope scripted;
  QTemporaryDir dir;
  const QString file = dir.filePath("site.fgk"), fifo = dir.filePath("pipe.fgk");
  std::ofstream(file.toStdString()) << "x";
  ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
  // A list of only regular files passes and shows nothing; adding one FIFO fails the whole list
  // with a single error whose detail names the file and the reason.
  EXPECT_TRUE(AllRegularFiles({file}));
  EXPECT_TRUE(scripted.Dialogs.Shown.empty());
  EXPECT_FALSE(AllRegularFiles({file, fifo}));
  ASSERT_EQ(scripted.Dialogs.Count(TScriptedDialogs::Kind::Error), 1);
  EXPECT_TRUE(scripted.Dialogs.LastDetail(TScriptedDialogs::Kind::Error).contains("pipe.fgk"));
  EXPECT_TRUE(scripted.Dialogs.LastDetail(TScriptedDialogs::Kind::Error).contains("non è un file normale"));
}

// Runs once with an empty detail and once with a network reason: the message is the box's main
// text, the detail is its informative text unchanged (empty when there is none), and the title is
// the application name.
TEST(ShellDialogs, TheRealErrorBoxShowsTheReasonUnderTheText) {
  struct TCase {
    QString Detail;
  };
  for (const TCase& c : {TCase{""}, TCase{"TCP 127.0.0.1:3000: Connection refused"}}) {
    QString text, informative, title;
    TModalAnswer answer([&](QDialog* dialog) {
      auto* box = qobject_cast<QMessageBox*>(dialog);
      // ASSERT_NE here returns only from the callback, so the Acted() check below is what fails
      // the test when no box appeared.
      ASSERT_NE(box, nullptr);
      text = box->text();
      informative = box->informativeText();
      title = box->windowTitle();
      // Accepting the box ends its modal loop so that ShowError returns.
      box->accept();
    });
    ShowError("Impossibile effettuare il collegamento", c.Detail);
    EXPECT_TRUE(answer.Acted());
    EXPECT_EQ(text, "Impossibile effettuare il collegamento");
    EXPECT_EQ(informative, c.Detail);
    EXPECT_EQ(title, QApplication::applicationName());
  }
}

// Lines of the code without Qt reach the folder's category once the program
// forwards them.
QStringList LoggedLines;
// Each line is stored as "category: message", so one comparison checks both where a line went and
// what it said.
void KeepLine(QtMsgType, const QMessageLogContext& context, const QString& message) {
  LoggedLines << QString::fromUtf8(context.category) + ": " + message;
}

// Only the lines logged between ForwardPlainLogToQt and the second SetLogSink(nullptr) reach Qt;
// each arrives under "qr5." followed by the folder name it was logged with.
TEST(ShellLogging, PlainLinesReachTheirFolderCategory) {
  LoggedLines.clear();
  SetLogSink(nullptr);
  // Enables every qr5 category so that no line is filtered out before it reaches the handler.
  QLoggingCategory::setFilterRules("qr5.*=true");
  // The previous handler is kept so that it can be reinstalled before the test's checks run.
  const QtMessageHandler previous = qInstallMessageHandler(KeepLine);
  LogInfo("link", "dropped: nobody forwards yet");
  ForwardPlainLogToQt();
  LogInfo("link", "link state 1 -> 3");
  LogWarning("common", "settings file unreadable");
  SetLogSink(nullptr);
  LogInfo("link", "dropped again");
  qInstallMessageHandler(previous);
  // An empty rule string clears the rules set above.
  QLoggingCategory::setFilterRules(QString());
  EXPECT_EQ(LoggedLines, QStringList({"qr5.link: link state 1 -> 3", "qr5.common: settings file unreadable"}));
}

// Each "text|patterns" pair becomes "text (patterns)", pairs are joined by ";;", ';' between
// patterns becomes a space and "*.*" becomes "*"; a description that already lists its patterns in
// parentheses gets no second pair.
TEST(ShellDialogs, FileFiltersBecomeQtFilters) {
  EXPECT_EQ(QtFileFilter("File Grafico Kelta|*.fgk|Tutti i files|*.*"), "File Grafico Kelta (*.fgk);;Tutti i files (*)");
  EXPECT_EQ(QtFileFilter("Configurazioni|*.qbc;*.QBC"), "Configurazioni (*.qbc *.QBC)");
  EXPECT_EQ(QtFileFilter(""), "");
  EXPECT_EQ(QtFileFilter("File Acquisizioni NEVO (*.fan)|*.fan|Tutti i file (*.*)|*.*"),
            "File Acquisizioni NEVO (*.fan);;Tutti i file (*)")
      << "the patterns once, as they apply";
}

TEST(ShellTranslation, EnglishCatalogueAndBackToItalian) {
  const QString catalogue = QString::fromStdString(CatalogueDirectory()) + "/en/LC_MESSAGES/default.mo";
  // The test is skipped, not failed, when the English catalogue has not been built.
  if (!QFile::exists(catalogue)) GTEST_SKIP() << "catalogue not built: " << catalogue.toStdString();
  TLogonFrm form;
  UseLanguage("en");
  EXPECT_STREQ(_("Identificazione utente"), "User identification");
  EXPECT_STREQ(_("Si è verificato un errore di comunicazione."), "A communication error occurred.");
  // A string the catalogue lacks comes back unchanged.
  EXPECT_STREQ(_("testo senza traduzione"), "testo senza traduzione");
  // Forms that already exist only take the new language after TranslateAllForms.
  TranslateAllForms();
  EXPECT_EQ(form.windowTitle(), "User identification");
  UseLanguage("it");
  EXPECT_STREQ(_("Identificazione utente"), "Identificazione utente");
  TranslateAllForms();
  EXPECT_EQ(form.windowTitle(), "Identificazione utente");
  // An empty code leaves no language chosen for the tests after this one.
  UseLanguage("");
}

// Each entry holds a number, a device, a description and a link. A description turns "device" into
// "description (device)", a link is shown in brackets without its "@by-id/" prefix, and every line
// ends in CRLF; an empty registry gives an empty string.
TEST(ShellSerialPorts, MadeUpPortsReadAsTheWindowsList) {
  std::vector<portmap::PortEntry> ports(3);
  ports[0] = {1, "/dev/ttyS0", "", ""};
  ports[1] = {10, "/dev/ttyUSB0", "FT232R USB UART", "@by-id/usb-FTDI_FT232R-if00-port0"};
  ports[2] = {20, "/tmp/qr5-sim-tty", "Simulatore QR5", ""};
  EXPECT_EQ(ListSerialPorts(SerialPortsRegistry(ports)),
            "COM1 = /dev/ttyS0\r\n"
            "COM10 = FT232R USB UART (/dev/ttyUSB0) [usb-FTDI_FT232R-if00-port0]\r\n"
            "COM20 = Simulatore QR5 (/tmp/qr5-sim-tty)\r\n");
  EXPECT_EQ(ListSerialPorts(SerialPortsRegistry({})), "");
}

TEST(ShellSerialPorts, TheListAndTheLibraryMeanTheSameDevices) {
  QTemporaryDir scratch;
  const QByteArray previous = qgetenv("QR5_PORTMAP");
  // Points the port map at a scratch file, so AddLink writes there and not to the user's map.
  qputenv("QR5_PORTMAP", (scratch.path() + "/serial-ports").toLocal8Bit());
  const std::string device = scratch.path().toStdString() + "/pty-link";
  std::ofstream(device).put('\n');
  ASSERT_TRUE(portmap::AddLink(21, device, "Simulatore QR5"));

  const TMemoryRegistry registry = MachineSerialPortsRegistry();
  // The registry's value names are device paths and its values are "COMn" strings.
  const std::vector<std::string> devices = registry.ValueNames(SerialCommKey);
  bool foundLink = false;
  for (const std::string& name : devices) {
    const std::string port = registry.ReadString(SerialCommKey, name).value_or("");
    // rfind with position 0 only matches at the start, so this checks that the value begins with
    // "COM" before substr(3) takes the number.
    ASSERT_EQ(port.rfind("COM", 0), 0u) << port;
    // Every listed port must resolve back through the port map to the same device.
    const auto entry = portmap::FindPort(std::stoi(port.substr(3)));
    ASSERT_TRUE(entry.has_value()) << port;
    EXPECT_EQ(entry->Device, name) << port;
    foundLink = foundLink || port == "COM21";
  }
  EXPECT_TRUE(foundLink);
  EXPECT_NE(ListMachineSerialPorts().find("COM21 = Simulatore QR5 (" + device + ")\r\n"), std::string::npos)
      << ListMachineSerialPorts();
  qputenv("QR5_PORTMAP", previous);
}

}  // namespace
