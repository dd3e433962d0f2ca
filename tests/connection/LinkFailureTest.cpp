// A connection that cannot be made says why: the box keeps its text and shows
// the library's reason under it. Real library, real controller, the
// please-wait window and the dialog seam.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "SimProcess.h"
#include "connection/GuiInvoker.h"
#include "connection/LinkFailure.h"
#include "connection/ReqInfoWin.h"
#include "link/NciBinding.h"
#include "link/Qr5Controller.h"
#include "widgets/Dialogs.h"
#include "widgets/ScriptedDialogs.h"
#include "support/LinkSupport.h"

namespace {

using testsupport::SerialParams;
using testsupport::TcpParams;

constexpr int LockedPortNumber = 40;

// A TCP port nobody listens on: taken from the system, then let go.
int ClosedTcpPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

bool OpenIsRefused(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd >= 0) ::close(fd);
  return fd < 0 && (errno == EACCES || errno == EPERM);
}

// A device the library may not open, mapped as a COM port: a file with mode
// 000; root opens that anyway, but not a read-only sysfs attribute for writing.
std::string LockedDevice(const QString& scratch) {
  if (::geteuid() != 0) {
    const QString path = scratch + "/locked-tty";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.close();
    file.setPermissions(QFileDevice::Permissions());
    return OpenIsRefused(path.toStdString()) ? path.toStdString() : std::string();
  }
  const std::string attribute = "/sys/devices/system/cpu/online";
  return OpenIsRefused(attribute) ? attribute : std::string();
}

bool MapPort(int number, const std::string& device) {
  QFile map(qEnvironmentVariable("QR5_PORTMAP"));
  if (!map.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  map.write(QStringLiteral("COM%1=%2|Bloccata\n").arg(number).arg(QString::fromStdString(device)).toUtf8());
  return true;
}

class ConnectionFailure : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    if (!Nci().IsBound()) Nci().Bind();
  }
  void SetUp() override {
    ASSERT_TRUE(Nci().IsBound()) << Nci().LoadError();
    SetDialogs(&Dialogs);
  }
  void TearDown() override {
    Controller.reset();
    SetDialogs(nullptr);
  }

  // Runs the link up with the please-wait window as the console does. When
  // `cancelOnReason`, the window's cancel button is clicked as soon as the
  // library has told why it is still waiting. Returns what the window returned.
  bool WaitForLink(const TConnectionParams& params, const std::string& boardPassword, bool cancelOnReason) {
    Controller = std::make_unique<TQr5Controller>(params, 20, boardPassword, 0, Nci(), QtGuiInvoker());
    Controller->Resume();
    TReqSuInfoFrm form;
    QElapsedTimer clock;
    clock.start();
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (QApplication::activeModalWidget() != &form) return;
      CancelShown = form.CancelBtn->isVisible() && form.CancelBtn->text() == "Annulla";
      const bool waiting = Controller->GetLinkState() == TQr5Controller::StateWaitConnection;
      if (cancelOnReason && waiting && !Nci().LastErrorText().empty()) form.CancelBtn->click();
      if (clock.elapsed() > 30000) {
        TimedOut = true;
        form.reject();
      }
    });
    watch.start();
    return form.WaitForLink(Controller.get());
  }

  TScriptedDialogs Dialogs;
  std::unique_ptr<TQr5Controller> Controller;
  bool CancelShown = false;
  bool TimedOut = false;
};

struct TFailureCase {
  const char* Name;
  std::function<bool(TConnectionParams& params, std::string& password, std::string& skip)> Arrange;
  bool CancelOnReason;  // the library goes on trying until the user gives up
  const char* Reason;   // part of the library's explanation
};

void PrintTo(const TFailureCase& c, std::ostream* out) { *out << c.Name; }

// Kept alive across the arrange step and the connection.
std::unique_ptr<qr5simtest::SimProcess> Board;
std::unique_ptr<QTemporaryDir> Scratch;

const TFailureCase FailureCases[] = {
    {"RefusedTcpConnection",
     [](TConnectionParams& params, std::string& password, std::string&) {
       params = TcpParams(ClosedTcpPort());
       password = "480917";
       return true;
     },
     true, "connessione rifiutata"},
    {"PortWithoutPermission",
     [](TConnectionParams& params, std::string& password, std::string& skip) {
       Scratch = std::make_unique<QTemporaryDir>();
       const std::string device = LockedDevice(Scratch->path());
       if (device.empty()) {
         skip = "no device here refuses this user";
         return true;
       }
       params = SerialParams(LockedPortNumber);
       password = "480917";
       return MapPort(LockedPortNumber, device);
     },
     false, "permesso negato"},
    {"WrongBoardPassword",
     [](TConnectionParams& params, std::string& password, std::string&) {
       Board = std::make_unique<qr5simtest::SimProcess>(
           std::vector<std::string>{"--tcp", "0", "--password", "271828", "--intrusion-every", "0"});
       if (!Board->Start()) return false;
       params = TcpParams(Board->TcpPort());
       password = "314159";
       return true;
     },
     false, "ha rifiutato la password"},
};

class ConnectionFailureCases : public ConnectionFailure, public ::testing::WithParamInterface<TFailureCase> {
protected:
  void TearDown() override {
    ConnectionFailure::TearDown();
    Board.reset();
    Scratch.reset();
  }
};

TEST_P(ConnectionFailureCases, ShowTheMessageWithTheLibrarysReason) {
  TConnectionParams params;
  std::string password;
  std::string skip;
  ASSERT_TRUE(GetParam().Arrange(params, password, skip));
  if (!skip.empty()) GTEST_SKIP() << skip;

  EXPECT_FALSE(WaitForLink(params, password, GetParam().CancelOnReason));
  EXPECT_FALSE(TimedOut);
  EXPECT_TRUE(CancelShown);
  ShowLinkFailure(Nci());

  ASSERT_EQ(Dialogs.Count(TScriptedDialogs::Kind::Error), 1);
  EXPECT_EQ(Dialogs.LastText(TScriptedDialogs::Kind::Error), "Impossibile effettuare il collegamento");
  const QString detail = Dialogs.LastDetail(TScriptedDialogs::Kind::Error);
  EXPECT_TRUE(detail.contains(GetParam().Reason, Qt::CaseInsensitive)) << detail.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, ConnectionFailureCases, ::testing::ValuesIn(FailureCases),
                         [](const ::testing::TestParamInfo<TFailureCase>& info) { return info.param.Name; });

// A library without the explanation entry point still gives the plain message.
TEST(ConnectionFailureWithoutReason, ShowsTheMessageAlone) {
  TNciBinding unbound;
  TScriptedDialogs dialogs;
  SetDialogs(&dialogs);
  ShowLinkFailure(unbound);
  SetDialogs(nullptr);
  ASSERT_EQ(dialogs.Shown.size(), 1u);
  EXPECT_EQ(dialogs.Shown[0].Text, "Impossibile effettuare il collegamento");
  EXPECT_EQ(dialogs.Shown[0].Detail, "");
}

}  // namespace
