/*
 * Turns each delivered response into chart points. ProcessSample reduces the HF and LF level bytes
 * to raw levels, and TChartTrace::Sample adds them according to the monitor mode. The AfterAdd
 * hook then advances the shared sample index and bounds the trace. TLiveCharts keeps the mode
 * radio buttons and the checkable menu items in step, and a complete Automatico capture switches
 * back to Stop. The index moves only in AdvanceAfterSample, which the hook must call.
 */
#include "console/LiveCharts.h"

#include <QAction>
#include <QActionGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <cstdlib>

#include "widgets/LineChart.h"
#include "widgets/TranslatedTexts.h"

// Example: byte 0xF0 reads as -16 and gives 16; 0x80 reads as -128 and gives 128, the top of the
// range.
int RawLevel(std::uint8_t level) { return std::abs(static_cast<int>(static_cast<std::int8_t>(level))); }

// The integer division drops the level within its step. Raw 7 gives 0 steps, 0. Raw 119 gives 14
// steps, 93.33. Raw 120 gives 15 steps, 100, and 128 gives 16 steps, 106.67; both are capped to
// 99.
double ChartValue(int rawLevel) {
  // Fifteen steps of 8 levels; only the step is whole, the percent is not.
  const double percent = (rawLevel / 8) * 100.0 / 15.0;
  return percent > 99.0 ? 99.0 : percent;
}

TChartTrace::TChartTrace(TLineChart* hf, TLineChart* lf, const TTraceGeometry& geometry)
    : Hf(hf), Lf(lf), Geometry(geometry) {}

void TChartTrace::Sample(int rawHf, int rawLf) {
  // Automatico draws nothing until either raw level exceeds TriggerLevel: 17 triggers, 16 does
  // not. The triggering sample becomes point 0. Stop adds nothing, but both windows are still set
  // below.
  if (Mode == MonitorAutomatico && !Triggered) {
    if (rawHf > TriggerLevel || rawLf > TriggerLevel) {
      Triggered = true;
      SampleIndex = 0;
      Add(rawHf, rawLf);
    }
  } else if (Mode != MonitorStop) {
    Add(rawHf, rawLf);
  }
  ShowWindow(Hf);
  ShowWindow(Lf);
}

void TChartTrace::Add(int rawHf, int rawLf) {
  // A zero is drawn as the geometry's ZeroDrawn: 0.01 on the full-screen form, 0 on the main one.
  auto drawn = [this](int raw) {
    const double value = ChartValue(raw);
    return value == 0 ? Geometry.ZeroDrawn : value;
  };
  Hf->AddPoint(SampleIndex, drawn(rawHf));
  Lf->AddPoint(SampleIndex, drawn(rawLf));
  if (AfterAdd) AfterAdd();
}

bool TChartTrace::AdvanceAfterSample() {
  ++SampleIndex;
  if (Mode == MonitorAutomatico) {
    // A capture holds Capture points, indexes 0 to Capture-1. With 163, the point at 162 moves the
    // index to 163 and ends the capture.
    if (SampleIndex > Geometry.Capture - 1) {
      Triggered = false;
      return true;
    }
  } else if (SampleIndex > Geometry.Kept) {
    Hf->DeleteOldest();
    Lf->DeleteOldest();
  }
  return false;
}

void TChartTrace::ShowWindow(TLineChart* chart) const {
  // Shows the last Window samples up to the newest x. With Window 180 and the newest point at 200,
  // the range is 20 to 201.
  const double last = chart->LargestX();
  chart->SetXRange(last - Geometry.Window, last + 1);
}

void TChartTrace::Clear() {
  Triggered = false;
  SampleIndex = 0;
  for (TLineChart* chart : {Hf, Lf}) {
    chart->Clear();
    chart->SetXRange(0, Geometry.Window);
  }
}

TLiveCharts::TLiveCharts(TTranslatedTexts& texts, QWidget* owner) : QObject(owner) {
  setObjectName(QStringLiteral("LiveCharts"));
  CreateModeGroup(texts, owner);
  CreateCharts(texts, owner);
  Trace = std::make_unique<TChartTrace>(LineAChart, LineBChart, MainTrace);
  Trace->AfterAdd = [this] { LineAangAfterAdd(); };
  ClearCharts();
}

TLiveCharts::~TLiveCharts() = default;

void TLiveCharts::CreateModeGroup(TTranslatedTexts& texts, QWidget* owner) {
  ScopeModeRG = texts.Text(Named(new QGroupBox(owner), "ScopeModeRG"), "title", "&Monitor");
  StopRb = texts.Text(Named(new QRadioButton(ScopeModeRG), "StopRb"), "text", "Stop");
  AutomaticoRb = texts.Text(Named(new QRadioButton(ScopeModeRG), "AutomaticoRb"), "text", "Automatico");
  ContinuoRb = texts.Text(Named(new QRadioButton(ScopeModeRG), "ContinuoRb"), "text", "Continuo");
  auto* layout = new QHBoxLayout(ScopeModeRG);
  layout->setContentsMargins(8, 2, 8, 2);
  // This is checked before the toggled connections exist and before Trace is made, so no handler
  // runs for it; ScopeModeRGClick needs Trace.
  StopRb->setChecked(true);
  for (QRadioButton* radio : {StopRb, AutomaticoRb, ContinuoRb}) {
    layout->addWidget(radio);
    // toggled also fires for the button turning off; only the one turning on acts.
    connect(radio, &QRadioButton::toggled, this, [this, radio](bool on) {
      if (on) ScopeModeRGClick(radio);
    });
  }

  auto* items = new QActionGroup(this);
  StopMi = texts.Text(Named(new QAction(owner), "StopMi"), "text", "&Stop");
  AutomaticoMi = texts.Text(Named(new QAction(owner), "AutomaticoMi"), "text", "&Automatico");
  ContinuoMi = texts.Text(Named(new QAction(owner), "ContinuoMi"), "text", "&Continuo");
  for (QAction* item : {StopMi, AutomaticoMi, ContinuoMi}) {
    item->setCheckable(true);
    items->addAction(item);
    connect(item, &QAction::triggered, this, [this, item] { ScopeModeRGClick(item); });
  }
  StopMi->setChecked(true);

  FullScreenBtn = texts.Hint(Named(new QToolButton(owner), "FullScreenBtn"), "Grafico a pieno schermo");
  FullScreenBtn->setIcon(owner->style()->standardIcon(QStyle::SP_TitleBarMaxButton));
  FullScreenBtn->setIconSize(QSize(24, 24));
}

void TLiveCharts::CreateCharts(TTranslatedTexts& texts, QWidget* owner) {
  auto chart = [&](const char* name, const char* title) {
    auto* view = texts.Text(Named(new TLineChart(owner), name), "Title", title);
    texts.Text(view, "SeriesName", "Analogica");
    view->SetBottomLabelsVisible(false);
    return view;
  };
  LineBChart = chart("LineBChart", "LINE LF");
  LineAChart = chart("LineAChart", "LINE HF");
}

int TLiveCharts::MonitorMode() const {
  if (AutomaticoRb->isChecked()) return MonitorAutomatico;
  if (ContinuoRb->isChecked()) return MonitorContinuo;
  return MonitorStop;
}

QRadioButton* TLiveCharts::RadioOf(QObject* item) const {
  if (item == AutomaticoMi) return AutomaticoRb;
  if (item == ContinuoMi) return ContinuoRb;
  return StopRb;
}

void TLiveCharts::ScopeModeRGClick(QObject* sender) {
  if (qobject_cast<QAction*>(sender)) {
    // The radio button's own change does the rest.
    RadioOf(sender)->setChecked(true);
    return;
  }
  Trace->Mode = MonitorMode();
  QAction* items[] = {StopMi, AutomaticoMi, ContinuoMi};
  // The array follows the enum values 0, 1, 2.
  items[Trace->Mode]->setChecked(true);
  Trace->Triggered = false;
  Trace->SampleIndex = 0;
  // Entering Stop keeps the charts, so a finished capture stays visible; other modes start from
  // empty charts.
  if (Trace->Mode != MonitorStop) ClearCharts();
}

void TLiveCharts::SetMonitorStop() {
  // setChecked on an already checked button emits no toggled, so the reset is called directly.
  if (StopRb->isChecked())
    ScopeModeRGClick(StopRb);
  else
    StopRb->setChecked(true);
}

void TLiveCharts::ClearCharts() { Trace->Clear(); }

void TLiveCharts::ProcessSample(const TLineLevels& levels) { Trace->Sample(RawLevel(levels.Hf), RawLevel(levels.Lf)); }

void TLiveCharts::LineAangAfterAdd() {
  // The captured trace stays on the charts.
  if (Trace->AdvanceAfterSample()) SetMonitorStop();
}
