// CPU of the service console against qr5-sim, and how late the console's
// 100 ms status tick runs, in Stop, in Continuo on the main form and in
// Continuo full screen, with the pass delays of a normal start (20 ms) and of
// "-connect" (0 ms). Run it on a display (see bench/console_cpu.sh, Xvfb).
//
//   bench_console [seconds per case, default 30] [only this view: Stop, Continuo, "Continuo full screen"]
//
// The console runs in this process exactly as in qr5-service (same forms,
// controller and library); the process's own CPU is the program's.

#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRadioButton>
#include <QStyleFactory>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ConsoleDriver.h"
#include "ProcessCpu.h"
#include "SimProcess.h"
#include "app/Forms.h"
#include "connection/StartupSettings.h"
#include "console/FullScreenWin.h"
#include "link/NciBinding.h"
#include "link/Qr5Controller.h"
#include "widgets/LineChart.h"

using namespace consoledriver;
using namespace processcpu;

namespace {

long PollCount(qr5simtest::SimProcess& sim) {
  const std::string counts = sim.Command("counts").Output;
  const auto at = counts.find("T=");
  return at == std::string::npos ? 0 : std::stol(counts.substr(at + 2));
}

enum class TView { Stop, Continuo, FullScreen };

struct TFigures {
  double ProgramCpu = 0, SimCpu = 0, PollsPerSecond = 0, MeanLag = 0, P99Lag = 0, MaxLag = 0;
  int Frames = 0;
};

// Measures while the console shows the given view.
class TMeasure {
public:
  TMeasure(qr5simtest::SimProcess& sim, int seconds) : Sim(sim), Seconds(seconds) {
    QObject::connect(MainFrm->Timer, &QTimer::timeout, [this] {
      if (Tick.isValid() && Running) Intervals.push_back(Tick.nsecsElapsed() / 1e6);
      Tick.start();
    });
  }

  void Begin() {
    Intervals.clear();
    Cpu = OwnCpuSeconds();
    SimCpu = CpuSecondsOf(Sim.Pid());
    Polls = PollCount(Sim);
    Wall.start();
    Running = true;
  }

  TFigures End() {
    Running = false;
    const double wall = Wall.nsecsElapsed() / 1e9;
    TFigures f;
    f.ProgramCpu = 100 * (OwnCpuSeconds() - Cpu) / wall;
    f.SimCpu = 100 * (CpuSecondsOf(Sim.Pid()) - SimCpu) / wall;
    f.PollsPerSecond = (PollCount(Sim) - Polls) / wall;
    std::vector<double> lags;
    for (double interval : Intervals) lags.push_back(std::max(0.0, interval - 100));
    std::sort(lags.begin(), lags.end());
    if (!lags.empty()) {
      double sum = 0;
      for (double lag : lags) sum += lag;
      f.MeanLag = sum / static_cast<double>(lags.size());
      f.P99Lag = lags[static_cast<std::size_t>(0.99 * static_cast<double>(lags.size() - 1))];
      f.MaxLag = lags.back();
    }
    return f;
  }

  qr5simtest::SimProcess& Sim;
  int Seconds;

private:
  QElapsedTimer Tick, Wall;
  bool Running = false;
  std::vector<double> Intervals;
  double Cpu = 0, SimCpu = 0;
  long Polls = 0;
};

TFigures RunCase(TView view, bool autoConnect, int seconds) {
  qr5simtest::SimProcess sim({"--tcp", "0", "--intrusion-every", "4"});
  if (!sim.Start()) {
    std::fprintf(stderr, "qr5-sim: %s\n", sim.Error().c_str());
    return {};
  }
  StartupSettings().BoardPassword = "480917";
  StartupSettings().AutoConnect = autoConnect;
  TFigures figures;
  TMeasure measure(sim, seconds);
  auto measureFor = [&] {
    measure.Begin();
    ProcessFor(seconds * 1000);
    figures = measure.End();
  };
  RunConsoleOn(sim, [&] {
    ProcessFor(2000);  // the link settles, the controls are reloaded
    if (view == TView::Stop) return measureFor();
    MainFrm->Charts->ContinuoRb->setChecked(true);
    if (view == TView::Continuo) return measureFor();
    InFullScreen([&](TFullScreenFrm& screen) {
      ProcessFor(1000);
      const int framesBefore = screen.LineAChart->FramesDrawn();
      measureFor();
      figures.Frames = screen.LineAChart->FramesDrawn() - framesBefore;
    });
  });
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
  const std::string onlyView = argc > 2 ? argv[2] : "";
  QApplication application(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  if (Nci().Bind() != 0) {
    std::fprintf(stderr, "library: %s\n", Nci().LoadError().c_str());
    return 1;
  }
  CreateForms();
  std::printf("%-22s %6s %9s %8s %9s %9s %9s %9s %7s\n", "view", "delay", "prog CPU", "sim CPU", "polls/s",
              "lag mean", "lag p99", "lag max", "frames");
  const std::pair<TView, const char*> views[] = {
      {TView::Stop, "Stop"}, {TView::Continuo, "Continuo"}, {TView::FullScreen, "Continuo full screen"}};
  for (bool autoConnect : {false, true})
    for (const auto& [view, name] : views) {
      if (!onlyView.empty() && onlyView != name) continue;
      const TFigures f = RunCase(view, autoConnect, seconds);
      std::printf("%-22s %4d ms %8.1f%% %7.1f%% %9.0f %6.1f ms %6.1f ms %6.1f ms %7d\n", name, autoConnect ? 0 : 20,
                  f.ProgramCpu, f.SimCpu, f.PollsPerSecond, f.MeanLag, f.P99Lag, f.MaxLag, f.Frames);
      std::fflush(stdout);
    }
  DestroyForms();
  Nci().Unbind();
  return 0;
}
