#include "console/MainWin.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <chrono>
#include <exception>
#include <thread>

#include <algorithm>

#include "common/Ut.h"
#include "widgets/Logging.h"
#include "connection/GuiInvoker.h"
#include "connection/InputPasswordWin.h"
#include "connection/LinkFailure.h"
#include "connection/ReqInfoWin.h"
#include "connection/StartupSettings.h"
#include "console/BoardPicture.h"
#include "console/ConsoleLayout.h"
#include "console/ConsoleCommands.h"
#include "console/FullScreenWin.h"
#include "console/LivelliWin.h"
#include "link/NciBinding.h"
#include "link/Qr5Controller.h"
#include "widgets/Controls.h"
#include "widgets/Dialogs.h"
#include "widgets/GetPasswordWin.h"

TMainFrm* MainFrm = nullptr;

namespace {

QString Tr(const char* text) { return Translated(text); }

constexpr auto TeardownPause = std::chrono::milliseconds(60);
constexpr int FrameKnownMs = 200;

}  // namespace

TMainFrm::TMainFrm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("MainFrm"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint);
  setSizeGripEnabled(true);
  UpdateCaption();
  CreateParts();
  LayOutConsole(*this);
  Timer = Named(new QTimer(this), "Timer");
  Timer->setInterval(100);
  connect(Timer, &QTimer::timeout, this, &TMainFrm::TimerTimer);
  FormCreate();
}

TMainFrm::~TMainFrm() {
  if (Controller) Controller->SetOnRx(nullptr);
  // Deleted with this form, whichever window it was over last.
  LivelliFrm->KeepOver(this);
}

void TMainFrm::CreateParts() {
  Status = new TStatusPanel(Texts, this);
  Editor = new TConfigEditor(Texts, this, Updating);
  Editor->StopMonitor = [this] { SetMonitorStop(); };
  // One working record, two views of its levels: a change in one shows in the other at once.
  Editor->RecordChanged = [this] { LivelliFrm->LoadLevels(); };
  Charts = new TLiveCharts(Texts, this);
  Commands = new TConsoleCommands(Texts, *this);
  LivelliFrm = new TLivelliFrm(this);
  LivelliFrm->LevelsChanged = [this] {
    Editor->LoadLevels();
    ScheduleConfigSend();
  };
  FullScreenFrm = new TFullScreenFrm(*LivelliFrm, this);
  connect(Charts->FullScreenBtn, &QToolButton::clicked, this, &TMainFrm::FullScreenBtnClick);

  MainMenu = Named(new QMenuBar(this), "MainMenu");
  Commands->BuildMenu(MainMenu);
  Image1 = NewBoardPicture(this);
  connect(Image1, &TPictureBox::DoubleClicked, this, &TMainFrm::Image1DblClick);
}

void TMainFrm::UpdateCaption() {
  if (CaptionShowsIdentity)
    setWindowTitle(Tr("Qr5-Corvex Service ") + QString::fromStdString(IdentityToText(Identity)) + QLatin1Char(' '));
  else
    setWindowTitle(Tr("QR5-Corvex Service"));
}

void TMainFrm::RetranslateUi() {
  Texts.Retranslate();
  UpdateCaption();
}

void TMainFrm::RunConsole(const TConnectionParams& params) {
  Params = params;
  Editor->SetStoreEnabled(false);
  Status->Clear();

  if (StartupSettings().BoardPassword.empty())
    InputPasswordFrm->AskBoardPassword(LinkPassword);
  else
    LinkPassword = StartupSettings().BoardPassword;

  // Both sources give the password in the 8-bit code page, as the board wants it.
  Controller = std::make_unique<TQr5Controller>(Params, DeviceCode, LinkPassword,
                                                StartupSettings().AutoConnect ? 0 : PassDelayMs, Nci(),
                                                QtGuiInvoker());
  QApplication::processEvents();
  Controller->Resume();
  QApplication::processEvents();

  if (!ReqSuInfoFrm->WaitForLink(Controller.get())) {
    // Read while the controller still holds the connection the reason is about.
    ShowLinkFailure(Nci());
    Updating = true;
    Controller.reset();
    return;
  }

  Identity = Controller->DeviceIdentity();
  RefreshTicks = 0;
  LoadControls();
  PageControl->setCurrentIndex(0);
  Editor->TrkLine1A->SetSliderName(Tr("LINE HF"));
  Editor->TrkLine1B->SetSliderName(Tr("LINE LF"));

  try {
    exec();
  } catch (const std::exception& error) {
    ShowError(QString::fromUtf8(error.what()));
  } catch (...) {
    qCWarning(lcConsole) << "unknown exception from the console; tearing the connection down";
    // Whatever escaped, the connection must still be torn down.
    TearDownController();
    throw;
  }
  TearDownController();
}

void TMainFrm::TearDownController() {
  Timer->stop();
  Updating = true;
  std::this_thread::sleep_for(TeardownPause);
  QApplication::processEvents();
  // Nothing may act on the controller once it is gone.
  Editor->SetController(nullptr);
  LivelliFrm->ConnectionEnded();
  if (Services.ConnectionEnded) Services.ConnectionEnded();
  Controller.reset();
}

void TMainFrm::LoadControls() {
  CaptionShowsIdentity = true;
  UpdateCaption();
  Editor->SetController(Controller.get());
  Editor->LoadControls();
  LivelliFrm->LoadLevels();
}

void TMainFrm::OnControllerRx(TQr5Controller*) {
  if (!Controller) return;
  // One consistent view per response: levels, status and clock of the same poll.
  const TControllerSnapshot snapshot = Controller->Snapshot();
  if (FullScreenFrm->isVisible()) {
    FullScreenFrm->AddSample(snapshot.Levels, snapshot.Status.Alarm());
    return;
  }
  Status->ShowSnapshot(snapshot);
  // Restarting a running timer would postpone its tick for ever under fast polling.
  if (!Timer->isActive()) Timer->start();
  Charts->ProcessSample(snapshot.Levels);
}

void TMainFrm::TimerTimer() {
  Timer->stop();
  if (!Controller) return;
  if (!SameIdentity(Controller->DeviceIdentity(), Identity)) {
    // Another board answers on this link: what is shown belongs to the old one.
    close();
    return;
  }
  if (RefreshTicks == RefreshTickLimit - 1) LoadControls();
  if (RefreshTicks < RefreshTickLimit) ++RefreshTicks;
  Status->ShowLink(Controller->IsLinkOk(), Controller->IsPolling());
  Commands->EnableBoardCommands(Controller->IsPolling());
  Timer->start();
}

void TMainFrm::SincroOraBtnClick() {
  SetMonitorStop();
  QApplication::processEvents();
  if (Controller) Controller->SyncClock();
}

void TMainFrm::AboutBtnClick() {
  SetMonitorStop();
  TVersionBlock versions;
  std::uint8_t block[TVersionBlock::Size] = {};
  if (!Controller || !Controller->ReadVersions(block)) {
    ShowError(Tr("Si è verificato un errore di comunicazione."));
    return;
  }
  std::copy(std::begin(block), std::end(block), versions.Bytes.begin());
  if (Services.AboutBox) Services.AboutBox(Controller->GetFirmwareVersion(), versions);
}

void TMainFrm::Oscilloscopio1Click() {
  SetMonitorStop();
  if (Services.Oscilloscope) Services.Oscilloscope(Controller.get());
}

void TMainFrm::Image1DblClick() {
  if (StartupSettings().UserLevel != ServiceUserLevel) return;
  SetMonitorStop();
  if (Services.DebugConsole) Services.DebugConsole(Controller.get());
}

void TMainFrm::FullScreenBtnClick() {
  FullScreenFrm->SetMonitorMode(Charts->MonitorMode());
  SetMonitorStop();
  QApplication::processEvents();
  FullScreenFrm->ShowFullScreen(Controller.get());
  FullScreenFrm->SetMonitorMode(MonitorStop);
  // Levels changed in the levels window show on the sliders.
  LoadControls();
}

void TMainFrm::ChangePswBtnClick() {
  if (!Controller) return;
  LinkPassword = Controller->GetConfig().Password();
  if (!TGetPasswordFrm::ChangePassword(this, LinkPassword, BoardPasswordMax, BoardPasswordMin)) return;
  Controller->UpdateConfig([this](TDeviceConfig& config) { config.SetPassword(LinkPassword); });
  if (!StoreBtnClick()) return;
  // The library replays the last accepted login after a reconnect, and the
  // board now refuses the old password: log in with the new one.
  if (!StartupSettings().BoardPassword.empty()) StartupSettings().BoardPassword = LinkPassword;
  if (!Controller->ChangeLogin(LinkPassword))
    ShowError(Tr("La password è stata memorizzata, ma l'accesso con la nuova password non è riuscito."));
}

void TMainFrm::FormShow() {
  SetMonitorStop();
  if (Controller) Controller->SetOnRx([this](TQr5Controller* sender) { OnControllerRx(sender); });
}

void TMainFrm::FormCloseQuery(bool& canClose) {
  canClose = true;
  bool unsent = false;
  if (Editor->HasPendingChange()) {
    // An edit still waiting for its send goes out before the close, and the
    // question below then covers it; never to a board that took the link since.
    if (Controller && SameIdentity(Controller->DeviceIdentity(), Identity))
      Editor->SendPendingChange();
    else
      unsent = true;
  }
  if (unsent || Editor->StoreBtn->isEnabled()) {
    CloseQueryOpen = true;
    canClose = Dialogs().Question(
        this, Tr("La configurazione deve essere salvata.") + QLatin1Char('\r') + Tr("Si vuole uscire comunque?"));
    CloseQueryOpen = false;
  }
  if (!canClose) return;
  if (Controller) Controller->SetOnRx(nullptr);
  Updating = true;
}

void TMainFrm::FormClose() {
  Updating = true;
  Editor->StopTimers();
  Timer->stop();
  SetMonitorStop();
  // Another board may have taken the link while the charts were full screen.
  if (FullScreenFrm->isVisible()) FullScreenFrm->close();
}

QSize TMainFrm::LeastClientSize() const {
  const QSize content = Content->sizeHint() + QSize(0, MainMenu->sizeHint().height());
  return content.expandedTo(QSize(ClientWidth, ClientHeight));
}

void TMainFrm::FitToScreen(const QRect& available) {
  const QSize frame = frameGeometry().size() - geometry().size();
  FittedFrame = frame;
  const QSize room = (available.size() - frame).expandedTo(QSize(1, 1));
  const QSize least = LeastClientSize().boundedTo(room);
  setMinimumSize(least);
  resize(size().expandedTo(least).boundedTo(room));
  // Moved back inside the work area when the size pushed it out.
  QRect placed = frameGeometry();
  if (placed.right() > available.right()) placed.moveRight(available.right());
  if (placed.bottom() > available.bottom()) placed.moveBottom(available.bottom());
  if (placed.left() < available.left()) placed.moveLeft(available.left());
  if (placed.top() < available.top()) placed.moveTop(available.top());
  if (placed.topLeft() != frameGeometry().topLeft()) move(placed.topLeft());
}

void TMainFrm::showEvent(QShowEvent* event) {
  if (!event->spontaneous() && screen()) {
    FitToScreen(screen()->availableGeometry());
    // Fitted again once the frame is known, so the title bar stays on screen too.
    QTimer::singleShot(FrameKnownMs, this, [this] {
      if (isVisible() && screen() && frameGeometry().size() - geometry().size() != FittedFrame)
        FitToScreen(screen()->availableGeometry());
    });
  }
  QDialog::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

void TMainFrm::closeEvent(QCloseEvent* event) {
  // Status keeps arriving while the question is open: one question at a time.
  if (CloseQueryOpen || !isVisible()) {
    event->setAccepted(!isVisible());
    return;
  }
  bool canClose = true;
  FormCloseQuery(canClose);
  if (!canClose) {
    event->ignore();
    return;
  }
  FormClose();
  done(QDialog::Rejected);
  event->accept();
}

void TMainFrm::keyPressEvent(QKeyEvent* event) {
  // Esc must not drop a connection by accident; the form closes by its commands.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}
