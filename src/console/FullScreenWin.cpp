/*
 * Shows the two line levels full screen in a frameless modal dialog, and lets the user change the
 * monitor mode, the grids and the levels window from a shared right-click menu. AddSample feeds
 * each incoming HF/LF pair into a shared trace that drives both charts and measures the sample
 * interval used for the time labels. The alarm flag from the last sample is turned into a
 * detection label whenever the HF chart redraws, and TDetectMarker keeps that label up for its
 * hold time. ShowFullScreen is the entry point: the controller is set only while the dialog runs.
 */
#include "console/FullScreenWin.h"

#include "common/Translate.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QVBoxLayout>

#include "console/LivelliWin.h"
#include "widgets/LineChart.h"
#include "widgets/TranslatedTexts.h"

// Once the label is shown it stays up for HoldTime whatever the alarm does, then hides for one
// step. With the alarm still on, the next step shows it again with a fresh start time, so a
// lasting alarm makes the label blink once per hold period. Without an alarm, a hidden label stays
// hidden.
bool TDetectMarker::Step(bool alarm, Clock::time_point now) {
  if (alarm || DetectShown) {
    if (DetectShown && now - DetectSince > HoldTime) {
      DetectShown = false;
    } else if (!DetectShown) {
      DetectShown = true;
      DetectSince = now;
    }
  }
  return DetectShown;
}

TFullScreenFrm::TFullScreenFrm(TLivelliFrm& levels, QWidget* parent)
    : QDialog(parent), Levels(levels), LevelsAlive(&levels) {
  setObjectName(QStringLiteral("FullScreenFrm"));
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  auto chart = [this](const char* name, const char* title) {
    auto* view = Named(new TLineChart(this), name);
    Texts.Text(view, "Title", title);
    Texts.Text(view, "SeriesName", "Analogica");
    view->SetBottomLabelText([this](double x) { return XLabel(x); });
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    // Both charts and the dialog itself open the same popup menu.
    connect(view, &QWidget::customContextMenuRequested, this,
            [this, view](const QPoint& at) { PopupMenu->popup(view->mapToGlobal(at)); });
    return view;
  };
  LineBChart = chart("LineBChart", N_("LINE LF"));
  LineAChart = chart("LineAChart", N_("LINE HF"));
  // Both lines matter alike: equal halves.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(LineBChart, 1);
  layout->addWidget(LineAChart, 1);

  // The label is a child of the LF chart, so PlaceMarker positions it in that chart's coordinates.
  DetectLb = Texts.Text(Named(new QLabel(LineBChart), "DetectLb"), "text", "RILEVATO");
  DetectLb->setFixedSize(153, 33);
  DetectLb->setAlignment(Qt::AlignCenter);
  QFont bold = DetectLb->font();
  bold.setBold(true);
  bold.setPointSize(bold.pointSize() + 6);
  DetectLb->setFont(bold);
  QPalette colours = DetectLb->palette();
  colours.setColor(QPalette::WindowText, QColor(255, 0, 0));
  colours.setColor(QPalette::Window, colours.color(QPalette::ToolTipBase));
  DetectLb->setPalette(colours);
  DetectLb->setAutoFillBackground(true);
  DetectLb->hide();

  HintLb = Texts.Text(Named(new QLabel(LineBChart), "HintLb"), "text", "Esc per uscire, tasto destro per il menu");
  QPalette grey = HintLb->palette();
  grey.setColor(QPalette::WindowText, QColor(160, 160, 160));
  HintLb->setPalette(grey);
  // Mouse events pass through the hint label, so a right click on it still reaches the chart's
  // menu.
  HintLb->setAttribute(Qt::WA_TransparentForMouseEvents);

  CreatePopupMenu();
  Trace = std::make_unique<TChartTrace>(LineAChart, LineBChart, FullScreenTrace);
  Trace->AfterAdd = [this] { LineBangAfterAdd(); };
  // The marker is decided when the HF chart is about to draw, which happens after each sample's
  // frame request.
  connect(LineAChart, &TLineChart::BeforeDrawSeries, this, &TFullScreenFrm::LineBBeforeDrawSeries);
  ClearCharts();
}

// The levels window may have been reparented to this dialog. It is handed back to this dialog's
// parent, with its own flags, so that deleting the dialog does not delete it.
TFullScreenFrm::~TFullScreenFrm() {
  // The levels window is not this window's to delete.
  if (LevelsAlive && LevelsAlive->parentWidget() == this)
    LevelsAlive->setParent(parentWidget(), LevelsAlive->windowFlags());
}

void TFullScreenFrm::done(int result) {
  // The levels window stays open after the full screen, over the main form.
  Levels.KeepOver(parentWidget());
  QDialog::done(result);
}

void TFullScreenFrm::CreatePopupMenu() {
  PopupMenu = Named(new QMenu(this), "PopupMenu");
  QMenu* mode = Texts.Text(PopupMenu->addMenu(QString()), "title", "Modo");
  auto* modes = new QActionGroup(this);
  auto item = [this](QMenu* menu, const char* name, const char* text) {
    QAction* a = Texts.Text(Named(menu->addAction(QString()), name), "text", text);
    a->setCheckable(true);
    return a;
  };
  StopMi = item(mode, "StopMi", N_("Stop"));
  AutomaticoMi = item(mode, "AutomaticoMi", N_("Automatico"));
  ContinuoMi = item(mode, "ContinuoMi", N_("Continuo"));
  for (QAction* a : {StopMi, AutomaticoMi, ContinuoMi}) {
    // The action group makes the three modes exclusive.
    modes->addAction(a);
    connect(a, &QAction::triggered, this, [this, a] { StopMiClick(a); });
  }
  StopMi->setChecked(true);
  GrigliaVertMi = item(PopupMenu, "GrigliaVertMi", N_("Griglia Verticale"));
  GrigliaOrizMi = item(PopupMenu, "GrigliaOrizMi", N_("Griglia Orizzontale"));
  GrigliaVertMi->setChecked(true);
  GrigliaOrizMi->setChecked(true);
  Livelli1 = Texts.Text(Named(PopupMenu->addAction(QString()), "Livelli1"), "text", "Livelli");
  PopupMenu->addSeparator();
  Exit1 = Texts.Text(Named(PopupMenu->addAction(QString()), "Exit1"), "text", "Exit");
  connect(GrigliaVertMi, &QAction::triggered, this, &TFullScreenFrm::GrigliaVertMiClick);
  connect(GrigliaOrizMi, &QAction::triggered, this, &TFullScreenFrm::GrigliaOrizMiClick);
  connect(Livelli1, &QAction::triggered, this, &TFullScreenFrm::Livelli1Click);
  connect(Exit1, &QAction::triggered, this, &TFullScreenFrm::Exit1Click);
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { PopupMenu->popup(mapToGlobal(at)); });
}

// The dialog runs modally. The controller is valid only during exec(), so the levels window gets a
// controller only while the full screen is open.
void TFullScreenFrm::ShowFullScreen(TQr5Requests* controller) {
  Controller = controller;
  ClearCharts();
  setWindowState(windowState() | Qt::WindowFullScreen);
  exec();
  Controller = nullptr;
  setWindowState(windowState() & ~Qt::WindowFullScreen);
}

// mode is used directly as an index into Stop, Automatico and Continuo, so it must be 0 to 2 in
// that order.
void TFullScreenFrm::SetMonitorMode(int mode) {
  Trace->Mode = mode;
  QAction* items[] = {StopMi, AutomaticoMi, ContinuoMi};
  items[mode]->setChecked(true);
}

void TFullScreenFrm::StopMiClick(QAction* item) {
  Trace->Triggered = false;
  Trace->SampleIndex = 0;
  item->setChecked(true);
  Trace->Mode = item == AutomaticoMi ? MonitorAutomatico : item == ContinuoMi ? MonitorContinuo : MonitorStop;
  // Stop leaves the last trace on screen, while the other modes start from empty charts.
  if (Trace->Mode != MonitorStop) ClearCharts();
}

void TFullScreenFrm::MeasureSampleTime() {
  const auto now = Now();
  const double gap = std::chrono::duration<double>(now - LastSample).count();
  // A stalled link says nothing about the rate; the rest is smoothed.
  if (SampledBefore && gap > 0 && gap < 1.0) SampleSeconds += (gap - SampleSeconds) * 0.1;
  LastSample = now;
  SampledBefore = true;
}

QString TFullScreenFrm::XLabel(double x) const {
  // While the window fills, its left end lies before the first sample: no time there.
  if (x < 0) return QString();
  // x is a sample index. For example, x = 40 at 0.05 s per sample gives "2.0 s".
  return QString::number(x * SampleSeconds, 'f', 1) + QStringLiteral(" s");
}

void TFullScreenFrm::AddSample(const TLineLevels& levels, bool alarm) {
  // Samples that arrive while the dialog is hidden are dropped, so they do not affect the timing.
  if (!isVisible()) return;
  MeasureSampleTime();
  Alarm = alarm;
  Trace->Sample(RawLevel(levels.Hf), RawLevel(levels.Lf));
  // The marker is decided at each redraw, whether or not a point was added.
  LineAChart->RequestFrame();
}

void TFullScreenFrm::LineBangAfterAdd() {
  // When the trace reports that it is done after a sample, the menu is switched to Stop too.
  if (Trace->AdvanceAfterSample()) SetMonitorMode(MonitorStop);
}

void TFullScreenFrm::ClearCharts() { Trace->Clear(); }

void TFullScreenFrm::LineBBeforeDrawSeries() {
  // The marker is positioned before it is made visible, so it never appears at a stale place.
  if (Alarm || Marker.Shown()) PlaceMarker();
  DetectLb->setVisible(Marker.Step(Alarm, Now()));
}

void TFullScreenFrm::PlaceMarker() {
  // Inside the upper chart's plot, just above the lower chart, clear of the
  // axis labels.
  const QRect plot = LineBChart->PlotArea();
  const int middle = plot.center().x();
  const int textWidth = DetectLb->fontMetrics().horizontalAdvance(DetectLb->text());
  // The label is centred on the text width, 8 px to the left of centre, and its bottom sits 4 px
  // above the plot's bottom edge.
  DetectLb->move(middle - textWidth / 2 - 8, plot.bottom() + 1 - DetectLb->height() - 4);
  DetectLb->raise();
}

void TFullScreenFrm::PlaceHint() {
  // The label is sized to its translated text first, so the right-edge offset fits any text
  // length.
  HintLb->adjustSize();
  HintLb->move(LineBChart->width() - HintLb->width() - 8, 4);
}

void TFullScreenFrm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  PlaceHint();
}

void TFullScreenFrm::GrigliaVertMiClick() {
  for (TLineChart* chart : {LineAChart, LineBChart}) chart->SetVerticalGrid(GrigliaVertMi->isChecked());
}

void TFullScreenFrm::GrigliaOrizMiClick() {
  for (TLineChart* chart : {LineAChart, LineBChart}) chart->SetHorizontalGrid(GrigliaOrizMi->isChecked());
}

// Over the full screen, never behind it.
void TFullScreenFrm::Livelli1Click() { Levels.ShowLevels(Controller, this); }

void TFullScreenFrm::Exit1Click() { close(); }

void TFullScreenFrm::FormShow() {
  // Without a window manager the state alone does not size the window.
  if (isFullScreen() && screen()) setGeometry(screen()->geometry());
  // The first sample after showing only sets the time stamp, so the gap does not include the time
  // the dialog was hidden.
  SampledBefore = false;
  ClearCharts();
  PlaceHint();
}

void TFullScreenFrm::FormClose() { ClearCharts(); }

void TFullScreenFrm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Only a show made by the program resets the charts, not one made by the window system.
  if (!event->spontaneous()) FormShow();
}

void TFullScreenFrm::closeEvent(QCloseEvent* event) {
  FormClose();
  QDialog::closeEvent(event);
}

void TFullScreenFrm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // Esc goes through close() and so through closeEvent, which clears the charts.
    close();
    return;
  }
  QDialog::keyPressEvent(event);
}
