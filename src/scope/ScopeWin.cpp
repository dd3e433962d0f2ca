/*
 * Oscilloscope dialog that drives a TAcquisition and shows its record as two line series with a
 * mark point. A single-shot QTimer, wrapped in TFormTimer, is the acquisition's wait timer. Each
 * timeout calls Scope->Tick and chooses one of three paths from its outcome: still waiting
 * (recording progress), done (collect, draw and report errors) or idle. SetIdle and
 * SetSettingsEnabled keep the buttons consistent: Start, Load and the settings are enabled only
 * when Stop is not, and Save only when idle with valid samples. Save and Load go through the
 * shared file dialogs and the .fan or text writers.
 */
#include "scope/ScopeWin.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QProgressBar>
#include <QPushButton>
#include <QScatterSeries>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>

#include "common/Translate.h"
#include "widgets/Dialogs.h"

TScopeFrm* ScopeFrm = nullptr;

namespace {

// Filters come in "description|pattern" pairs; N_ only marks them, and they are translated when
// used.
constexpr const char* SaveFilter =
    N_("File Acquisizioni NEVO (*.fan)|*.fan|File di Testo (*.txt)|*.txt|Tutti i file (*.*)|*.*");
constexpr const char* OpenFilter = N_("File Acquisizioni NEVO (*.fan)|*.fan|Tutti i file (*.*)|*.*");
const QColor LfColour(0, 128, 0);
const QColor HfColour(255, 0, 0);

// Looks up the translation of text and converts it from UTF-8.
QString Tr(const char* text) { return QString::fromUtf8(_(text)); }

// Encodes the chosen file name in the local 8-bit encoding for the std::string file functions.
std::string LocalPath(const QString& file) { return QFile::encodeName(file).toStdString(); }

QString FromUtf8(const std::string& text) { return QString::fromUtf8(text.c_str()); }

}  // namespace

// The form's 500 ms one-shot timer, as the acquisition sees it.
class TScopeFrm::TFormTimer : public TWaitTimer {
public:
  // Holds the form's QTimer so that the acquisition's Start and Stop act on it.
  explicit TFormTimer(QTimer* timer) : Timer(timer) {}
  void Start() override { Timer->start(); }
  void Stop() override { Timer->stop(); }

private:
  QTimer* Timer;
};

TScopeFrm::TScopeFrm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ScopeFrm"));
  Timer = new QTimer(this);
  Timer->setObjectName(QStringLiteral("Timer"));
  // Single-shot means every tick happens only when the timer is started again.
  Timer->setSingleShot(true);
  Timer->setInterval(TAcquisition::TickMilliseconds);
  // WaitTimer is declared before Scope, so it outlives the acquisition that holds a reference to
  // it.
  WaitTimer = std::make_unique<TFormTimer>(Timer);
  Scope = std::make_unique<TAcquisition>(*WaitTimer);
  // Progress reported during a collection goes straight to the progress bar.
  Scope->OnProgress = [this](int done, int total) { ShowProgress(done, total); };

  CreateChart();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Chart1, 1);
  layout->addWidget(CreatePanel());
  RetranslateUi();
  // Fills the sample count label for the starting duration.
  RecTimeEbChange();
  resize(900, 560);

  connect(Timer, &QTimer::timeout, this, &TScopeFrm::TimerTimer);
  connect(StartAcqBtn, &QPushButton::clicked, this, &TScopeFrm::StartAcqBtnClick);
  connect(StopAcqBtn, &QPushButton::clicked, this, &TScopeFrm::StopAcqBtnClick);
  connect(RecTimeEb, &QDoubleSpinBox::valueChanged, this, &TScopeFrm::RecTimeEbChange);
  connect(ViewHfCb, &QCheckBox::clicked, this, &TScopeFrm::ViewHfCbClick);
  connect(ViewLfCb, &QCheckBox::clicked, this, &TScopeFrm::ViewLfCbClick);
  connect(SaveBtn, &QPushButton::clicked, this, &TScopeFrm::SaveBtnClick);
  connect(LoadBtn, &QPushButton::clicked, this, &TScopeFrm::LoadBtnClick);
  connect(CloseBtn, &QPushButton::clicked, this, &TScopeFrm::close);
}

// Detaches the acquisition from the link before the form and its acquisition are destroyed.
TScopeFrm::~TScopeFrm() { Scope->ForgetLink(); }

void TScopeFrm::CreateChart() {
  auto* chart = new QChart;
  chart->setBackgroundBrush(Qt::black);
  chart->setPlotAreaBackgroundVisible(false);
  chart->legend()->setAlignment(Qt::AlignBottom);
  chart->legend()->setLabelColor(Qt::white);

  SerieHf = new QLineSeries;
  SerieHf->setObjectName(QStringLiteral("SerieHf"));
  SerieHf->setColor(HfColour);
  SerieLf = new QLineSeries;
  SerieLf->setObjectName(QStringLiteral("SerieLf"));
  SerieLf->setColor(LfColour);
  MarkSerie = new QScatterSeries;
  MarkSerie->setObjectName(QStringLiteral("MarkSerie"));
  MarkSerie->setColor(LfColour);
  MarkSerie->setBorderColor(Qt::white);
  MarkSerie->setMarkerSize(9);
  MarkSerie->setPointLabelsVisible(true);
  MarkSerie->setPointLabelsColor(Qt::white);
  MarkSerie->setPointLabelsClipping(false);
  // The series are added to the chart before the axes, and both are in the chart before the series
  // are attached to them.
  for (QXYSeries* series : {static_cast<QXYSeries*>(SerieHf), static_cast<QXYSeries*>(SerieLf),
                            static_cast<QXYSeries*>(MarkSerie)})
    chart->addSeries(series);
  // Hides the mark's legend entry so the legend lists only HF and LF.
  chart->legend()->markers(MarkSerie).first()->setVisible(false);

  TimeAxis = new QValueAxis;
  ValueAxis = new QValueAxis;
  for (QValueAxis* axis : {TimeAxis, ValueAxis}) {
    axis->setLinePenColor(Qt::gray);
    axis->setGridLineColor(Qt::darkGray);
    axis->setLabelsColor(Qt::white);
  }
  TimeAxis->setLabelFormat(QStringLiteral("%.1f"));
  TimeAxis->setRange(0, DefaultRecordingSeconds);
  ValueAxis->setLabelFormat(QStringLiteral("%d"));
  ValueAxis->setRange(-100, 100);
  ValueAxis->setMinorTickCount(1);
  ValueAxis->setMinorGridLineVisible(true);
  ValueAxis->setMinorGridLinePen(QPen(QColor(192, 192, 192), 1, Qt::DashDotDotLine));
  chart->addAxis(TimeAxis, Qt::AlignBottom);
  chart->addAxis(ValueAxis, Qt::AlignLeft);
  for (QXYSeries* series : {static_cast<QXYSeries*>(SerieHf), static_cast<QXYSeries*>(SerieLf),
                            static_cast<QXYSeries*>(MarkSerie)}) {
    series->attachAxis(TimeAxis);
    series->attachAxis(ValueAxis);
  }

  // The chart view takes the chart and is the widget placed in the layout.
  Chart1 = new QChartView(chart);
  Chart1->setObjectName(QStringLiteral("Chart1"));
  Chart1->setRenderHint(QPainter::Antialiasing);
  Chart1->setMinimumSize(400, 240);
}

QWidget* TScopeFrm::CreatePanel() {
  auto* panel = new QWidget(this);
  auto* rows = new QVBoxLayout(panel);
  rows->setContentsMargins(0, 0, 0, 0);
  auto* row = new QHBoxLayout;
  rows->addLayout(row);

  StartAcqBtn = new QPushButton(panel);
  StartAcqBtn->setObjectName(QStringLiteral("StartAcqBtn"));
  row->addWidget(StartAcqBtn);
  StopAcqBtn = new QPushButton(panel);
  StopAcqBtn->setObjectName(QStringLiteral("StopAcqBtn"));
  // Stop becomes usable only once an acquisition has started.
  StopAcqBtn->setEnabled(false);
  row->addWidget(StopAcqBtn);

  DurataLb = new QLabel(panel);
  RecTimeEb = new QDoubleSpinBox(panel);
  RecTimeEb->setObjectName(QStringLiteral("RecTimeEb"));
  RecTimeEb->setRange(MinRecordingSeconds, MaxRecordingSeconds);
  RecTimeEb->setDecimals(1);
  RecTimeEb->setSingleStep(1);
  RecTimeEb->setValue(DefaultRecordingSeconds);
  SecLb = new QLabel(panel);
  SamplesSt = new QLabel(QStringLiteral("0"), panel);
  SamplesSt->setObjectName(QStringLiteral("SamplesSt"));
  SamplesSt->setMinimumWidth(32);
  SamplesSt->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  CampioniLb = new QLabel(panel);
  for (QWidget* w : {static_cast<QWidget*>(DurataLb), static_cast<QWidget*>(RecTimeEb),
                     static_cast<QWidget*>(SecLb), static_cast<QWidget*>(SamplesSt),
                     static_cast<QWidget*>(CampioniLb)})
    row->addWidget(w);

  TriggerGr = new QGroupBox(panel);
  TriggerGr->setObjectName(QStringLiteral("TriggerGr"));
  auto* trigger = new QHBoxLayout(TriggerGr);
  ChLb = new QLabel(TriggerGr);
  TrigChCB = new QComboBox(TriggerGr);
  TrigChCB->setObjectName(QStringLiteral("TrigChCB"));
  // The trigger channel is later passed on as the combo's current index, so the order of
  // TriggerItems fixes each channel's number.
  for (const char* item : TriggerItems) TrigChCB->addItem(QString::fromLatin1(item));
  MLb = new QLabel(TriggerGr);
  TrigSb = new QSpinBox(TriggerGr);
  TrigSb->setObjectName(QStringLiteral("TrigSb"));
  TrigSb->setRange(-1000, 1000);
  TrigSb->setValue(500);
  LivelloLb = new QLabel(TriggerGr);
  LevelSb = new QSpinBox(TriggerGr);
  LevelSb->setObjectName(QStringLiteral("LevelSb"));
  LevelSb->setRange(0, 15);
  for (QWidget* w : {static_cast<QWidget*>(ChLb), static_cast<QWidget*>(TrigChCB), static_cast<QWidget*>(MLb),
                     static_cast<QWidget*>(TrigSb), static_cast<QWidget*>(LivelloLb),
                     static_cast<QWidget*>(LevelSb)})
    trigger->addWidget(w);
  row->addWidget(TriggerGr);

  ViewGr = new QGroupBox(panel);
  ViewGr->setObjectName(QStringLiteral("ViewGr"));
  auto* view = new QHBoxLayout(ViewGr);
  ViewHfCb = new QCheckBox(QStringLiteral("HF"), ViewGr);
  ViewHfCb->setObjectName(QStringLiteral("ViewHfCb"));
  ViewLfCb = new QCheckBox(QStringLiteral("LF"), ViewGr);
  ViewLfCb->setObjectName(QStringLiteral("ViewLfCb"));
  for (QCheckBox* box : {ViewHfCb, ViewLfCb}) {
    box->setChecked(true);
    view->addWidget(box);
  }
  row->addWidget(ViewGr);
  row->addStretch(1);

  SaveBtn = new QPushButton(panel);
  SaveBtn->setObjectName(QStringLiteral("SaveBtn"));
  LoadBtn = new QPushButton(panel);
  LoadBtn->setObjectName(QStringLiteral("LoadBtn"));
  CloseBtn = new QPushButton(panel);
  CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
  // No button becomes the default, so Enter in a spin box does not start or close anything.
  for (QPushButton* button : {StartAcqBtn, StopAcqBtn, SaveBtn, LoadBtn, CloseBtn}) button->setAutoDefault(false);
  // Nothing to save before an acquisition or a load.
  SaveBtn->setEnabled(false);
  row->addWidget(SaveBtn);
  row->addWidget(LoadBtn);
  row->addWidget(CloseBtn);

  ProgressBar = new QProgressBar(panel);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  // Matches the bar to the sample count of the starting duration until an acquisition sets its own
  // maximum.
  ProgressBar->setRange(0, SampleCountFor(DefaultRecordingSeconds));
  ProgressBar->setValue(0);
  rows->addWidget(ProgressBar);
  return panel;
}

void TScopeFrm::RetranslateUi() {
  setWindowTitle(Tr("Oscilloscopio"));
  SerieHf->setName(Tr("HF  "));
  SerieLf->setName(Tr("LF"));
  StartAcqBtn->setText(Tr("Start"));
  StopAcqBtn->setText(Tr("Stop"));
  DurataLb->setText(Tr("Durata:"));
  SecLb->setText(Tr("sec"));
  CampioniLb->setText(Tr("Campioni"));
  TriggerGr->setTitle(Tr(" Trigger "));
  ChLb->setText(Tr("Ch:"));
  MLb->setText(Tr("M:"));
  LivelloLb->setText(Tr("Livello:"));
  ViewGr->setTitle(Tr("Visualizza"));
  ViewHfCb->setToolTip(Tr("Visualizza la traccia Hf"));
  ViewLfCb->setToolTip(Tr("Visualizza la traccia LF"));
  SaveBtn->setText(Tr("Save"));
  LoadBtn->setText(Tr("Load"));
  CloseBtn->setText(Tr("&Chiudi"));
}

void TScopeFrm::changeEvent(QEvent* event) {
  // Re-applies every translated caption when the application language changes.
  if (event->type() == QEvent::LanguageChange) RetranslateUi();
  QDialog::changeEvent(event);
}

void TScopeFrm::ShowFor(TQr5Requests* controller) {
  Prepare(controller);
  exec();
}

// Taking a controller also cancels any wait and re-enables the settings.
void TScopeFrm::Prepare(TQr5Requests* controller) {
  Controller = controller;
  SetIdle();
}

void TScopeFrm::ForgetController() {
  // The acquisition drops the link before the controller pointer is cleared, and SetIdle then
  // stops any wait.
  Scope->ForgetLink();
  Controller = nullptr;
  SetIdle();
}

// Idle means the acquisition is not waiting and no tick is pending.
bool TScopeFrm::IsIdle() const { return !Scope->IsWaiting() && !Timer->isActive(); }

void TScopeFrm::SetIdle() {
  // The wait is stopped first, so EnableSave, reached through SetSettingsEnabled, sees its new
  // state.
  Scope->StopWaiting();
  Recording = false;
  SetSettingsEnabled(true);
}

// Save needs a finished state and at least one valid sample.
void TScopeFrm::EnableSave() { SaveBtn->setEnabled(IsIdle() && Scope->Record.ValidCount() > 0); }

void TScopeFrm::SetSettingsEnabled(bool enabled) {
  for (QWidget* w : {static_cast<QWidget*>(StartAcqBtn), static_cast<QWidget*>(RecTimeEb),
                     static_cast<QWidget*>(TriggerGr), static_cast<QWidget*>(ViewGr)})
    w->setEnabled(enabled);
  // Stop is always the opposite of the settings.
  StopAcqBtn->setEnabled(!enabled);
  LoadBtn->setEnabled(enabled);
  EnableSave();
}

void TScopeFrm::RecTimeEbChange() { SamplesSt->setText(QString::number(SampleCountFor(RecTimeEb->value()))); }

void TScopeFrm::StartAcqBtnClick() {
  RecTimeEbChange();
  // The duration, trigger channel index, level and trigger value are gathered into the board's
  // parameters.
  const TScopeParams params =
      ScopeParamsFrom(RecTimeEb->value(), TrigChCB->currentIndex(), LevelSb->value(), TrigSb->value());
  // With no controller or a failed start, an error is shown and every control stays as it was.
  if (!Controller || !Scope->Start(*Controller, params)) {
    ShowError(Tr(ScopeCommunicationError));
    return;
  }
  // Recording is cleared so the first tick in the recording phase restarts the elapsed-time count.
  Recording = false;
  ProgressBar->setMaximum(params.SampleCount);
  ProgressBar->setValue(0);
  SetSettingsEnabled(false);
}

void TScopeFrm::StopAcqBtnClick() {
  // The board finishes its recording on its own; nothing of it is read.
  SetIdle();
  ProgressBar->setValue(0);
}

void TScopeFrm::ShowRecordingProgress() {
  if (Scope->Phase() != 1) return;  // still waiting for the trigger
  const auto now = Now();
  // The first tick seen in the recording phase sets the start time.
  if (!Recording) {
    Recording = true;
    RecordingSince = now;
  }
  const double seconds = std::chrono::duration<double>(now - RecordingSince).count();
  // Elapsed time as a share of the chosen duration, clamped to 0 to 1: 2.5 s of 10 s with a
  // maximum of 1000 gives 250.
  const double share = std::clamp(seconds / RecTimeEb->value(), 0.0, 1.0);
  ProgressBar->setValue(static_cast<int>(share * ProgressBar->maximum()));
}

void TScopeFrm::ShowProgress(int done, int total) {
  // A done value of 0 marks the start of a collection: the wait cursor is set, and the bar takes
  // the total as its maximum.
  if (done == 0) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ProgressBar->setMaximum(total);
  }
  ProgressBar->setValue(done);
  // repaint draws the bar at once, since the collection keeps the event loop from running until
  // the tick returns.
  ProgressBar->repaint();
}

void TScopeFrm::TimerTimer() {
  const TTickOutcome outcome = Scope->Tick();
  // While waiting, only the progress is updated and the form stays busy.
  if (outcome == TTickOutcome::Waiting) {
    ShowRecordingProgress();
    return;
  }
  if (outcome != TTickOutcome::Idle) {
    // The collection ran inside the tick, under the wait cursor.
    QApplication::restoreOverrideCursor();
    Draw();
    // After a failed collection or a lost link, the partial record is still drawn before the error
    // is shown.
    if (outcome == TTickOutcome::CollectionFailed || outcome == TTickOutcome::LinkLost)
      ShowError(Tr(ScopeCommunicationError));
  }
  // Every outcome other than Waiting ends in the idle state.
  SetIdle();
}

void TScopeFrm::Draw() {
  const TFan& record = Scope->Record;
  const std::uint32_t count = record.ValidCount();
  QList<QPointF> lf, hf;
  lf.reserve(count);
  hf.reserve(count);
  // low and high start at 0, so the value range always includes zero.
  double low = 0, high = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const double x = SampleTime(i);
    lf.append(QPointF(x, record.Lf(i)));
    hf.append(QPointF(x, record.Hf(i)));
    low = std::min({low, double(record.Lf(i)), double(record.Hf(i))});
    high = std::max({high, double(record.Lf(i)), double(record.Hf(i))});
  }
  SerieLf->replace(lf);
  SerieHf->replace(hf);

  MarkSerie->clear();
  const int mark = Scope->MarkIndex;
  // The mark is drawn only if its index falls inside the valid samples; otherwise the mark series
  // stays empty.
  if (mark >= 0 && mark < static_cast<int>(count)) {
    MarkSerie->append(lf[mark]);
    MarkSerie->setPointLabelsFormat(QString::fromStdString(Scope->MarkText(mark)));
  }

  // The time axis never ends before SampleTime(1), even when count is 0 or 1.
  TimeAxis->setRange(0, std::max(SampleTime(count), SampleTime(1)));
  // The margin is 5% of the span but at least 1: a span from -40 to 60 gives a range of -45 to 65,
  // and an all-zero record gives -1 to 1.
  const double margin = std::max(1.0, (high - low) * 0.05);
  ValueAxis->setRange(low - margin, high + margin);
  EnableSave();
  // Both traces show after a drawing, whatever the view boxes say.
  for (QXYSeries* series : {static_cast<QXYSeries*>(SerieHf), static_cast<QXYSeries*>(SerieLf),
                            static_cast<QXYSeries*>(MarkSerie)})
    series->setVisible(true);
}

void TScopeFrm::ViewHfCbClick() { SerieHf->setVisible(ViewHfCb->isChecked()); }

void TScopeFrm::ViewLfCbClick() {
  SerieLf->setVisible(ViewLfCb->isChecked());
  // The mark sits on the LF trace, so it is shown and hidden with it.
  MarkSerie->setVisible(ViewLfCb->isChecked());
}

void TScopeFrm::SaveBtnClick() {
  TFileDialogOptions options;
  options.Filter = Tr(SaveFilter);
  options.DefaultExtension = QStringLiteral("fan");
  QString file;
  if (!Dialogs().SaveFile(this, options, file)) return;
  const std::string path = LocalPath(file);
  std::string error;
  bool saved = false;
  // The chosen name alone decides between a text export and a .fan file.
  if (IsTextExportName(path)) {
    saved = SaveFanAsText(path, Scope->Record, error);
  } else {
    TFanHeader header;
    // The header always gets the save time; with a controller, the header is rebuilt from the
    // controller using that same time.
    header.SavedAt = NowDateTime();
    if (Controller) header = FanHeaderFrom(*Controller, header.SavedAt);
    // The record adds its own fields to the header before the file is written.
    Scope->Record.FillHeader(header);
    saved = SaveFan(path, Scope->Record, error);
  }
  // A failed save shows a general message plus the writer's error text.
  if (!saved) ShowError(Tr("Impossibile salvare l'acquisizione."), FromUtf8(error));
}

void TScopeFrm::LoadBtnClick() {
  TFileDialogOptions options;
  options.Filter = Tr(OpenFilter);
  options.DefaultExtension = QStringLiteral("fan");
  QStringList files;
  // Only the first chosen file is loaded; a cancelled dialog or an empty choice changes nothing.
  if (!Dialogs().OpenFiles(this, options, files) || files.isEmpty()) return;
  std::string error;
  // A failed load leaves the previous acquisition (and its drawing) as it was.
  if (!Scope->Load(LocalPath(files.first()), error)) {
    ShowError(FromUtf8(error));
    return;
  }
  Draw();
}
