#pragma once
// The live signal charts: monitor mode (Stop, Automatico, Continuo), the
// sample step run once per delivered response, and the bounded traces.

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>

#include "link/DeviceData.h"

class QAction;
class QGroupBox;
class QObject;
class QRadioButton;
class QToolButton;
class QWidget;
class TLineChart;
class TTranslatedTexts;

enum TMonitorMode : int { MonitorStop = 0, MonitorAutomatico = 1, MonitorContinuo = 2 };

// The raw level R of a line: the level byte read as signed, without sign (0..128).
int RawLevel(std::uint8_t level);
// Percent of full scale drawn for R: (R div 8) * 100 / 15, at most 99.
double ChartValue(int rawLevel);

// How much one form's charts show and keep.
struct TTraceGeometry {
  int Window;        // samples shown
  int Kept;          // points kept per series in Continuo
  int Capture;       // samples of one Automatico capture
  double ZeroDrawn;  // what a value of 0 is drawn as
};
inline constexpr TTraceGeometry MainTrace{180, 360, 163, 0.0};
inline constexpr TTraceGeometry FullScreenTrace{360, 720, 325, 0.01};
inline constexpr int TriggerLevel = 16;

// The chart state of one form: the HF and LF charts fed sample by sample.
class TChartTrace {
public:
  TChartTrace(TLineChart* hf, TLineChart* lf, const TTraceGeometry& geometry);

  int Mode = MonitorStop;
  bool Triggered = false;
  std::int32_t SampleIndex = 0;
  // The form's after-sample step, run once both points of a sample are in.
  std::function<void()> AfterAdd;

  void Sample(int rawHf, int rawLf);
  // Advances the index and bounds the trace; true when an Automatico capture is complete.
  bool AdvanceAfterSample();
  void Clear();

private:
  void Add(int rawHf, int rawLf);
  void ShowWindow(TLineChart* chart) const;
  TLineChart* Hf;
  TLineChart* Lf;
  TTraceGeometry Geometry;
};

class TLiveCharts : public QObject {
  Q_OBJECT
public:
  TLiveCharts(TTranslatedTexts& texts, QWidget* owner);
  ~TLiveCharts() override;

  QGroupBox* ScopeModeRG = nullptr;
  QRadioButton* StopRb = nullptr;
  QRadioButton* AutomaticoRb = nullptr;
  QRadioButton* ContinuoRb = nullptr;
  QToolButton* FullScreenBtn = nullptr;
  TLineChart* LineBChart = nullptr;  // "LINE LF"
  TLineChart* LineAChart = nullptr;  // "LINE HF"
  QAction* StopMi = nullptr;
  QAction* AutomaticoMi = nullptr;
  QAction* ContinuoMi = nullptr;

  int MonitorMode() const;
  bool Triggered() const { return Trace->Triggered; }
  std::int32_t SampleIndex() const { return Trace->SampleIndex; }

  void ScopeModeRGClick(QObject* sender);
  void SetMonitorStop();
  void ClearCharts();
  // The sample step of one delivered response.
  void ProcessSample(const TLineLevels& levels);
  void LineAangAfterAdd();

private:
  void CreateModeGroup(TTranslatedTexts& texts, QWidget* owner);
  void CreateCharts(TTranslatedTexts& texts, QWidget* owner);
  QRadioButton* RadioOf(QObject* item) const;
  std::unique_ptr<TChartTrace> Trace;
};
