#pragma once
// The live charts over the whole screen, with the "RILEVATO" marker while the
// board's alarm output is set and the levels window at hand.

#include <QDialog>
#include <QPointer>
#include <chrono>
#include <memory>

#include "console/LiveCharts.h"
#include "widgets/TranslatedTexts.h"

class QAction;
class QLabel;
class QMenu;
class TLineChart;
class TLivelliFrm;
class TQr5Requests;

// When the "RILEVATO" marker shows, redraw by redraw: at least 6 s from an
// alarm, and while the alarm lasts hidden for one redraw every 6 s.
class TDetectMarker {
public:
  using Clock = std::chrono::steady_clock;
  static constexpr auto HoldTime = std::chrono::seconds(6);
  // One redraw; true when the marker is to be shown in it.
  bool Step(bool alarm, Clock::time_point now);
  bool Shown() const { return DetectShown; }

private:
  bool DetectShown = false;
  Clock::time_point DetectSince{};
};

class TFullScreenFrm : public QDialog {
  Q_OBJECT
public:
  TFullScreenFrm(TLivelliFrm& levels, QWidget* parent = nullptr);
  ~TFullScreenFrm() override;

  void ShowFullScreen(TQr5Requests* controller);
  void SetMonitorMode(int mode);
  int Mode() const { return Trace->Mode; }
  bool Triggered() const { return Trace->Triggered; }
  std::int32_t SampleIndex() const { return Trace->SampleIndex; }
  // One delivered response: the raw levels and the board's alarm output.
  void AddSample(const TLineLevels& levels, bool alarm);
  // Seconds from one sample to the next, as the responses arrive.
  double SecondsPerSample() const { return SampleSeconds; }
  // The bottom axes count samples; their labels say seconds.
  QString XLabel(double x) const;
  void ClearCharts();

  void StopMiClick(QAction* item);
  void LineBangAfterAdd();
  void LineBBeforeDrawSeries();
  void GrigliaVertMiClick();
  void GrigliaOrizMiClick();
  void Livelli1Click();
  void Exit1Click();
  void done(int result) override;

  TQr5Requests* Controller = nullptr;
  TLineChart* LineBChart = nullptr;  // "LINE LF", fills the window
  TLineChart* LineAChart = nullptr;  // "LINE HF", at the bottom
  QLabel* DetectLb = nullptr;
  // How to leave a window without border or caption.
  QLabel* HintLb = nullptr;
  QMenu* PopupMenu = nullptr;
  QAction* StopMi = nullptr;
  QAction* AutomaticoMi = nullptr;
  QAction* ContinuoMi = nullptr;
  QAction* GrigliaVertMi = nullptr;
  QAction* GrigliaOrizMi = nullptr;
  QAction* Livelli1 = nullptr;
  QAction* Exit1 = nullptr;
  TDetectMarker Marker;
  TTranslatedTexts Texts;
  std::function<TDetectMarker::Clock::time_point()> Now = [] { return TDetectMarker::Clock::now(); };

public slots:
  // Sets every text again after a change of language.
  void RetranslateUi() { Texts.Retranslate(); }

protected:
  void FormShow();
  void FormClose();
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void PlaceHint();
  void CreatePopupMenu();
  void PlaceMarker();
  TLivelliFrm& Levels;
  // The levels window may go first when their owner is deleted.
  QPointer<TLivelliFrm> LevelsAlive;
  std::unique_ptr<TChartTrace> Trace;
  bool Alarm = false;
  void MeasureSampleTime();
  double SampleSeconds = 0.02;  // the controller's pass delay, until measured
  TDetectMarker::Clock::time_point LastSample{};
  bool SampledBefore = false;
};
