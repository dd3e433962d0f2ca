// Prints, for the largest event file the board can give (65 535 events, with
// its companion, channels changing on every event):
//  - loading the file and its companion;
//  - each export built in memory and written whole (CSV, JSON, VCD);
//  - the timeline's model, and the first draw of the timeline alone and of
//    the whole event view (listing and timeline), zoomed out and with the EIO
//    traces;
//  - a zoomed-in redraw and a redraw after a pan.
// Each figure is the best of R runs; memory is the peak resident size each
// step adds (the kernel's peak is reset before it).
//
//   QT_QPA_PLATFORM=offscreen bench_timeline [--events N] [--runs R]

#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "ScratchDir.h"
#include "events/EventDecoder.h"
#include "events/EventExport.h"
#include "events/EventTimeline.h"
#include "events/EventTimelineView.h"
#include "events/VisEventiWin.h"
#include "link/DeviceData.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

long StatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return -1;
}

void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct TFigure {
  double Ms = 1e300;
  long PeakKb = 0;
};

// Best time of `runs`; the peak memory above the resident size before the step.
TFigure Measure(int runs, const std::function<void()>& step) {
  TFigure figure;
  for (int r = 0; r < runs; ++r) {
    ResetPeak();
    const long before = StatusKb("VmRSS:");
    const auto start = Clock::now();
    step();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    figure.Ms = std::min(figure.Ms, ms);
    figure.PeakKb = std::max(figure.PeakKb, StatusKb("VmHWM:") - before);
  }
  return figure;
}

void Print(const char* what, const TFigure& figure, const std::string& extra = "") {
  std::printf("%-44s %9.1f ms  %8.1f MB peak%s\n", what, figure.Ms, figure.PeakKb / 1024.0, extra.c_str());
}

// The worst case: every input and output and every extended line changes on every event.
std::vector<TEventRecord> WorstCase(int count) {
  std::vector<TEventRecord> events(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    TEventRecord& e = events[static_cast<std::size_t>(i)];
    devbytes::PutU16(&e.Bytes[0], static_cast<std::uint16_t>(i % 1000));
    devbytes::PutU32(&e.Bytes[2], 1079346030u + static_cast<std::uint32_t>(i) * 37u);
    e.Bytes[8] = static_cast<std::uint8_t>(i % 2 ? 0xFF : 0x00);
    e.Bytes[9] = static_cast<std::uint8_t>(i % 2 ? 0x3F : 0x00);
    devbytes::PutU32(&e.Bytes[10], i % 2 ? 0xFFFFFFFFu : 0u);
  }
  return events;
}

}  // namespace

int main(int argc, char** argv) {
  int count = 65535, runs = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--events") == 0) count = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::atoi(argv[i + 1]);
  }
  QApplication application(argc, argv);
  const testsupport::TScratchDir dir("bench-timeline");
  const std::string file = (dir.Path() / "worst.fgk").string();
  std::string error;
  const std::vector<TEventRecord> events = WorstCase(count);
  if (!SaveEventFileImages(file, BuildEventFileImages("bench", {1, 2, 3, 4, 5, 6, 7}, 45367.5, events, {"report"}),
                           error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::printf("%d events, best of %d runs; resident at start %.1f MB\n", count, runs, StatusKb("VmRSS:") / 1024.0);

  TEventHistory history;
  Print("load file and companion", Measure(runs, [&] { LoadEventHistory(file, history); }));
  const std::pair<const char*, TExportFormat> formats[] = {
      {"csv", TExportFormat::Csv}, {"json", TExportFormat::Json}, {"vcd", TExportFormat::Vcd}};
  for (const auto& [name, format] : formats) {
    const std::string output = (dir.Path() / (std::string("worst.") + name)).string();
    const TFigure figure = Measure(runs, [&] { WriteEventExport(history, format, output, error); });
    Print((std::string("export ") + name + " (build and write whole)").c_str(), figure,
          "  " + std::to_string(fs::file_size(output) / 1024) + " KB");
  }

  std::shared_ptr<TEventTimeline> timeline;
  Print("timeline model", Measure(runs, [&] { timeline = std::make_shared<TEventTimeline>(history); }));

  TEventTimelineView view;
  view.resize(1200, 800);
  view.SetTimeline(timeline);
  view.SetShowExtended(true);
  QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
  auto draw = [&] {
    QPainter painter(&image);
    view.render(&painter);
  };
  Print("timeline first draw, all, 43 traces", Measure(runs, draw));
  const double middle = (timeline->Start() + timeline->End()) / 2;
  view.SetView(middle - 600, middle + 600);
  Print("timeline redraw, 20 minutes in view", Measure(runs, draw));
  view.SetView(middle - 300, middle + 900);
  Print("timeline redraw after a pan", Measure(runs, draw));

  // The listing is the other half of the event view: its lines alone, then the whole form.
  Print("listing lines built (no widget)", Measure(runs, [&] {
          const TEventListing listing = BuildEventListing(history.Main, ItalianDateTime);
          if (listing.Lines.empty()) std::puts("no listing");
        }));
  TVisEventiFrm form;
  form.resize(1200, 900);
  QImage formImage(form.size(), QImage::Format_ARGB32_Premultiplied);
  Print("event view: load, listing and timeline, drawn", Measure(runs, [&] {
          form.LoadEventListing(QString::fromStdString(file));
          form.EioCb->setChecked(true);
          QPainter painter(&formImage);
          form.render(&painter);
        }));
  std::printf("peak resident of the whole run %.1f MB\n", StatusKb("VmHWM:") / 1024.0);
  return 0;
}
