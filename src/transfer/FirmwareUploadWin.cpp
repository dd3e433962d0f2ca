/*
 * Runs the firmware upload in a modal window. UploadFirmware starts the transfer task, shows the
 * dialog and blocks in exec(). Meanwhile the single-shot Timer1 polls the task every TimerMs,
 * redraws its progress and accepts the dialog once the task stops running. The window only reads
 * the task's stage, counts, outcome and text; Annulla, shown only while the board restarts, asks
 * the task to terminate. After exec() returns, those values are read before the task is released
 * and are turned into NothingSent, LinkBack or LinkLost. UpdateFirmware is the menu path: it
 * confirms, picks a file and uses or builds a window.
 */
#include "transfer/FirmwareUploadWin.h"

#include <QFile>
#include <QFontMetrics>
#include <algorithm>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>

#include "connection/StartupSettings.h"
#include "link/TransferTask.h"
#include "transfer/FirmwareUpload.h"
#include "transfer/TransferGui.h"
#include "widgets/Dialogs.h"

using transfergui::Tr;

// When null, UpdateFirmware builds a window of its own for that one upload.
TFirmwareUploadFrm* FirmwareUploadFrm = nullptr;

namespace {

QString SendingText(int block, int blockCount) {
  return Tr("Invio del firmware: blocco %1 di %2").arg(block).arg(blockCount);
}

QString RestartText(int waited, int seconds) {
  return Tr("La scheda si sta riavviando: attesa della risposta (%1 s di %2 s)").arg(waited).arg(seconds);
}

}  // namespace

TFirmwareUploadFrm::TFirmwareUploadFrm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FirmwareUploadFrm"));
  // The customised frame adds only the title hint, so the title bar offers no close button during
  // the transfer; reject() handles Esc.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setCursor(Qt::WaitCursor);
  Label1 = new QLabel(this);
  Label1->setObjectName(QStringLiteral("Label1"));
  // Keeps one text line of height while the label is empty (it is cleared at each start), so the
  // layout does not jump when text first arrives.
  Label1->setMinimumHeight(Label1->fontMetrics().height());
  ProgressBar = new QProgressBar(this);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  ProgressBar->setMinimumWidth(289);
  ProgressBar->setFormat(QStringLiteral("%p%"));
  CancelBtn = new QPushButton(this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  // The dialog shows a wait cursor; the button keeps a normal arrow so it still looks clickable.
  CancelBtn->setCursor(Qt::ArrowCursor);
  // Without this, a push button in a QDialog can become the default, and Enter would press
  // Annulla.
  CancelBtn->setAutoDefault(false);
  CancelBtn->hide();
  connect(CancelBtn, &QPushButton::clicked, this, &TFirmwareUploadFrm::CancelBtnClick);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(CancelBtn);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(ProgressBar);
  layout->addLayout(buttons);
  setMinimumWidth(306);

  // Polls the task: its progress, its stage and its end.
  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(TimerMs);
  // Single shot, restarted at the end of each Timer1Timer pass, so a slow pass never has ticks
  // queued behind it.
  Timer1->setSingleShot(true);
  connect(Timer1, &QTimer::timeout, this, &TFirmwareUploadFrm::Timer1Timer);
  RetranslateUi();
}

TFirmwareUploadFrm::~TFirmwareUploadFrm() = default;

void TFirmwareUploadFrm::RetranslateUi() {
  setWindowTitle(Tr("Firmware Upload"));
  CancelBtn->setText(Tr("Annulla"));
  if (Task) ShowProgress();
}

TFirmwareUploadFrm::TResult TFirmwareUploadFrm::UploadFirmware(TQr5Requests& link, const QString& fileName,
                                                                std::int32_t userLevel,
                                                                const TFirmwareRestart& restart) {
  std::string refusal;
  // Encoded with the local file-name encoding, because the upload takes the path as a byte string.
  Task = StartFirmwareUpload(link, QFile::encodeName(fileName).toStdString(), userLevel, refusal, restart);
  if (!Task) {
    ShowError(QString::fromUtf8(refusal));
    return NothingSent;
  }
  // The window can be reused for several uploads, so each one resets its wait length and clock;
  // ShowProgress starts the clock when it first sees the restart stage.
  RestartWaitMs = restart.WaitMs;
  RestartClock.invalidate();
  CancelBtn->hide();
  CancelBtn->setEnabled(true);
  // Range 0..1 at 0 until the task reports its block count; ShowProgress leaves the bar alone
  // while the stage is FirmwareStarting.
  ProgressBar->setRange(0, 1);
  ProgressBar->setValue(0);
  Label1->clear();
  // Wide enough for its longest text from the start: the window keeps its place and size.
  const int seconds = (restart.WaitMs + 999) / 1000;
  const QFontMetrics metrics = Label1->fontMetrics();
  // Measured with five-digit block numbers and the full wait in seconds, so neither text can
  // outgrow the label later.
  Label1->setMinimumWidth(std::max(metrics.horizontalAdvance(SendingText(65535, 65535)),
                                   metrics.horizontalAdvance(RestartText(seconds, seconds))));
  ShowProgress();
  // Centred on the screen: the console behind it may be anywhere.
  if (const QScreen* screen = this->screen()) {
    adjustSize();
    move(screen->availableGeometry().center() - rect().center());
  }
  Timer1->start();
  exec();
  Timer1->stop();
  // Read while the task still exists; the reset below destroys it.
  const bool succeeded = Task->Outcome() == OutcomeDone;
  const bool linkBack = FirmwareLinkBack(*Task);
  const QString text = QString::fromUtf8(Task->StatusText());
  Task.reset();
  CancelBtn->hide();
  if (succeeded) {
    // Done, yet the board reports the firmware it had: worth a word.
    if (!text.isEmpty()) Dialogs().Information(nullptr, text);
    return LinkBack;
  }
  // The link did not come back: the fixed headline is shown with the task's own text as detail,
  // and the caller must treat the link as lost.
  if (!linkBack) {
    ShowError(Tr("Impossibile effettuare il collegamento"), text);
    return LinkLost;
  }
  // The upload failed, but the link answered again, so only the task's reason is shown.
  ShowError(text);
  return LinkBack;
}

void TFirmwareUploadFrm::reject() {
  // While the task runs, Esc and close are ignored; once it has ended, Timer1Timer closes the
  // window through accept().
  if (Task && Task->Outcome() == OutcomeRunning) return;
  QDialog::reject();
}

void TFirmwareUploadFrm::CancelBtnClick() {
  if (!Task) return;
  // Disabled so a second click does not terminate again; the next UploadFirmware enables it. The
  // ended outcome is picked up on the next tick.
  CancelBtn->setEnabled(false);
  Task->Terminate();
}

void TFirmwareUploadFrm::Timer1Timer() {
  Timer1->stop();
  if (!Task) return;
  ShowProgress();
  // The progress is drawn once more before closing, so the window's last state matches the task's.
  if (Task->Outcome() != OutcomeRunning) {
    accept();
    return;
  }
  Timer1->start();
}

void TFirmwareUploadFrm::ShowProgress() {
  const std::int32_t stage = Task->Stage();
  // Returning here leaves the bar at 0 of 1 and the label empty until the task moves to sending.
  if (stage == FirmwareStarting) return;  // the block count is not known yet
  ProgressBar->setMaximum(std::max(1, Task->Total()));
  // Capped, so a done count above the total cannot push the bar past its end.
  ProgressBar->setValue(std::min(Task->Done(), ProgressBar->maximum()));
  if (stage == FirmwareSending) {
    // Shows the block in flight, counting from 1: done 0 of 10 reads "blocco 1 di 10", and done 10
    // stays at "10 di 10".
    const int sent = std::min(Task->Done() + 1, Task->Total());
    Label1->setText(SendingText(sent, Task->Total()));
    return;
  }
  // The clock starts on the first tick that sees the restart stage, so the seconds shown count
  // from that tick: after 2500 ms it reads 2.
  if (!RestartClock.isValid()) RestartClock.start();
  CancelBtn->show();
  const auto waited = static_cast<int>(RestartClock.elapsed() / 1000);
  Label1->setText(RestartText(waited, (RestartWaitMs + 999) / 1000));
}

TFirmwareUploadFrm::TResult UpdateFirmware(QWidget* owner, TQr5Requests& link, const std::function<void()>& stopMonitor,
                                           const TFirmwareRestart& restart) {
  // The user must agree to the erase first; a no sends nothing.
  if (!Dialogs().Question(owner, transfergui::EraseEventsQuestion())) return TFirmwareUploadFrm::NothingSent;
  TFileDialogOptions options;
  options.Filter = Tr("Nevo firmware|*.frw|Al files|*.*");
  options.DefaultExtension = QStringLiteral("frw");
  QStringList files;
  // Both a cancelled dialog and an empty choice send nothing; with several files chosen, only the
  // first is used.
  if (!Dialogs().OpenFiles(owner, options, files) || files.isEmpty()) return TFirmwareUploadFrm::NothingSent;
  if (stopMonitor) stopMonitor();

  std::unique_ptr<TFirmwareUploadFrm> spare;
  TFirmwareUploadFrm* form = FirmwareUploadFrm;
  // `spare` owns the built window and frees it when this function returns.
  if (form == nullptr) form = (spare = std::make_unique<TFirmwareUploadFrm>()).get();
  const TFirmwareUploadFrm::TResult result =
      form->UploadFirmware(link, files.first(), StartupSettings().UserLevel, restart);
  // Runs a second time only when the link is back.
  if (result == TFirmwareUploadFrm::LinkBack && stopMonitor) stopMonitor();
  return result;
}
