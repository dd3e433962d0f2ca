#pragma once
// The oscilloscope: one timed acquisition of both lines recorded by the board,
// drawn as two traces, saved and loaded as ".fan" files.

#include <QDialog>
#include <chrono>
#include <functional>
#include <memory>

#include "common/Translate.h"
#include "scope/Acquisition.h"

class QChart;
class QChartView;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineSeries;
class QProgressBar;
class QPushButton;
class QScatterSeries;
class QSpinBox;
class QTimer;
class QValueAxis;

inline constexpr const char* ScopeCommunicationError = N_("Si e' verificato un errore di comunicazione.");

class TScopeFrm : public QDialog {
  Q_OBJECT
public:
  explicit TScopeFrm(QWidget* parent = nullptr);
  ~TScopeFrm() override;

  // Takes the controller, returns to idle and shows the form modally.
  void ShowFor(TQr5Requests* controller);
  // The same without showing the form.
  void Prepare(TQr5Requests* controller);
  // The connection has ended: the controller is never touched again.
  void ForgetController();
  // Both traces from the record, and the mark.
  void Draw();

  TAcquisition& Acquisition() { return *Scope; }
  bool IsIdle() const;

  QChartView* Chart1 = nullptr;
  QLineSeries* SerieHf = nullptr;
  QLineSeries* SerieLf = nullptr;
  // The point of the LF trace that carries the mark text ("M").
  QScatterSeries* MarkSerie = nullptr;
  QValueAxis* TimeAxis = nullptr;
  QValueAxis* ValueAxis = nullptr;
  QPushButton* StartAcqBtn = nullptr;
  // Ends a wait for the board's acquisition; enabled only while one waits.
  QPushButton* StopAcqBtn = nullptr;
  QDoubleSpinBox* RecTimeEb = nullptr;
  QLabel* SamplesSt = nullptr;
  QGroupBox* TriggerGr = nullptr;
  QComboBox* TrigChCB = nullptr;
  QSpinBox* TrigSb = nullptr;
  QSpinBox* LevelSb = nullptr;
  QGroupBox* ViewGr = nullptr;
  QCheckBox* ViewHfCb = nullptr;
  QCheckBox* ViewLfCb = nullptr;
  QPushButton* SaveBtn = nullptr;
  QPushButton* LoadBtn = nullptr;
  QPushButton* CloseBtn = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QTimer* Timer = nullptr;
  using Clock = std::chrono::steady_clock;
  std::function<Clock::time_point()> Now = [] { return Clock::now(); };

public slots:
  void RecTimeEbChange();
  void StartAcqBtnClick();
  void StopAcqBtnClick();
  void TimerTimer();
  void ViewHfCbClick();
  void ViewLfCbClick();
  void SaveBtnClick();
  void LoadBtnClick();
  void RetranslateUi();

protected:
  void changeEvent(QEvent* event) override;

private:
  class TFormTimer;
  void CreateChart();
  QWidget* CreatePanel();
  void SetIdle();
  void SetSettingsEnabled(bool enabled);
  void ShowProgress(int done, int total);
  // While the board records: the part of the recording time gone by.
  void ShowRecordingProgress();
  void EnableSave();

  std::unique_ptr<TFormTimer> WaitTimer;
  std::unique_ptr<TAcquisition> Scope;
  TQr5Requests* Controller = nullptr;
  bool Recording = false;
  Clock::time_point RecordingSince{};
  QLabel* DurataLb = nullptr;
  QLabel* SecLb = nullptr;
  QLabel* CampioniLb = nullptr;
  QLabel* ChLb = nullptr;
  QLabel* MLb = nullptr;
  QLabel* LivelloLb = nullptr;
};

// Created once at start-up (tests create it when they need it).
extern TScopeFrm* ScopeFrm;
