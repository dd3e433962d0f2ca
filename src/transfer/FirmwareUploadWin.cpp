#include "transfer/FirmwareUploadWin.h"

#include <QFile>
#include <QProgressBar>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>

#include "connection/ReqInfoWin.h"
#include "connection/StartupSettings.h"
#include "link/Qr5Controller.h"
#include "link/TransferTask.h"
#include "transfer/FirmwareUpload.h"
#include "transfer/TransferGui.h"
#include "widgets/Dialogs.h"

using transfergui::Tr;

TFirmwareUploadFrm* FirmwareUploadFrm = nullptr;

TFirmwareUploadFrm::TFirmwareUploadFrm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FirmwareUploadFrm"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setCursor(Qt::WaitCursor);
  ProgressBar = new QProgressBar(this);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  ProgressBar->setMinimumWidth(289);
  ProgressBar->setTextVisible(false);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(ProgressBar);
  setMinimumWidth(306);

  // Polls the task: its progress and its end.
  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(TimerMs);
  Timer1->setSingleShot(true);
  connect(Timer1, &QTimer::timeout, this, &TFirmwareUploadFrm::Timer1Timer);
  RetranslateUi();
}

TFirmwareUploadFrm::~TFirmwareUploadFrm() = default;

void TFirmwareUploadFrm::RetranslateUi() { setWindowTitle(Tr("Firmware Upload")); }

TFirmwareUploadFrm::TResult TFirmwareUploadFrm::UploadFirmware(TQr5Requests& link, const QString& fileName,
                                                                std::int32_t userLevel) {
  std::string refusal;
  Task = StartFirmwareUpload(link, QFile::encodeName(fileName).toStdString(), userLevel, refusal);
  if (!Task) {
    ShowError(QString::fromUtf8(refusal));
    return FileRefused;
  }
  ProgressBar->setRange(0, 1);
  ProgressBar->setValue(0);
  // Centred on the screen: the console behind it may be anywhere.
  if (const QScreen* screen = this->screen()) {
    adjustSize();
    move(screen->availableGeometry().center() - rect().center());
  }
  Timer1->start();
  exec();
  Timer1->stop();
  const bool succeeded = Task->Outcome() == OutcomeDone;
  const QString error = QString::fromUtf8(Task->StatusText());
  Task.reset();
  if (succeeded) return UploadDone;
  ShowError(error);
  return UploadFailed;
}

void TFirmwareUploadFrm::reject() {
  if (Task && Task->Outcome() == OutcomeRunning) return;
  QDialog::reject();
}

void TFirmwareUploadFrm::Timer1Timer() {
  Timer1->stop();
  if (!Task) return;
  ProgressBar->setMaximum(Task->Total());
  ProgressBar->setValue(Task->Done());
  if (Task->Outcome() != OutcomeRunning) {
    accept();
    return;
  }
  Timer1->start();
}

bool UpdateFirmware(QWidget* owner, TQr5Requests& link, const std::function<bool()>& waitForLink,
                    const std::function<void()>& stopMonitor) {
  if (!Dialogs().Question(owner, transfergui::EraseEventsQuestion())) return true;
  TFileDialogOptions options;
  options.Filter = Tr("Nevo firmware|*.frw|Al files|*.*");
  options.DefaultExtension = QStringLiteral("frw");
  QStringList files;
  if (!Dialogs().OpenFiles(owner, options, files) || files.isEmpty()) return true;
  if (stopMonitor) stopMonitor();

  std::unique_ptr<TFirmwareUploadFrm> spare;
  TFirmwareUploadFrm* form = FirmwareUploadFrm;
  if (form == nullptr) form = (spare = std::make_unique<TFirmwareUploadFrm>()).get();
  // A refused file sent nothing: the board and the link are as they were.
  if (form->UploadFirmware(link, files.first(), StartupSettings().UserLevel) == TFirmwareUploadFrm::FileRefused)
    return true;

  bool linkBack = false;
  {
    const transfergui::TBusyCursor busy;
    linkBack = waitForLink();
  }
  if (!linkBack) {
    ShowError(Tr("Impossibile effettuare il collegamento"));
    return false;
  }
  if (stopMonitor) stopMonitor();
  return true;
}

bool UpdateFirmware(QWidget* owner, TQr5Controller& controller, const std::function<void()>& stopMonitor) {
  return UpdateFirmware(
      owner, controller, [&controller] { return ReqSuInfoFrm != nullptr && ReqSuInfoFrm->WaitForLink(&controller); },
      stopMonitor);
}
