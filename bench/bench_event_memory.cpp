// Prints the peak memory (maximum resident set) of listing event files, each
// listing in a child process of its own so that every figure stands alone:
//  (a) the worst genuine file: 65 535 points alternating between 0 and every
//      reported bit (19 lines a point); aim < 150 MB;
//  (b) crafted files beyond what a board produces (8 MB and 64 MB of such
//      points): refused with "File NON corretto!"; aim < 50 MB;
// in qr5-cli `events show` (to /dev/null) and in the program's event view
// (offscreen), with the view's open time: from the file to the first painted
// listing (aim < 2 s). Exits 1 when a figure misses its aim or a child crashed.
//
//   bench_event_memory [--cli PATH]
//   bench_event_memory --write FILE     (only writes the worst genuine file)

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/ExecutableDirectory.h"
#include "events/EventDecoder.h"
#include "events/EventFile.h"
#include "events/VisEventiWin.h"
#include "widgets/Dialogs.h"
#include "widgets/ListingView.h"
#include "widgets/ScriptedDialogs.h"

namespace {

namespace fs = std::filesystem;

constexpr double GenuineAimMb = 150;
constexpr double RefusedAimMb = 50;
constexpr double OpenAimSeconds = 2;

// The view child writes its open time here, for the parent to read.
constexpr int OpenTimeFd = 3;

void PutU32(std::string& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>(v >> shift));
}

// An event file whose series 1 holds `points` points alternating between 0
// and every reported bit, under a genuine header, channels and report.
std::string CraftedFile(std::uint32_t points) {
  TEventRecord none;
  const auto images = BuildEventFileImages("worst case", TDeviceIdentity{}, 46000.5, {&none, 1}, {"report"});
  const std::string& genuine = images.Main;
  // Header, then series 1 of one point: replaced by the crafted series.
  std::string out = genuine.substr(0, EventFileHeaderSize);
  PutU32(out, points * static_cast<std::uint32_t>(SeriesPointSize));
  const std::string onePoint = genuine.substr(EventFileHeaderSize + 4, SeriesPointSize);
  out.reserve(out.size() + std::size_t{points} * SeriesPointSize + 4096);
  for (std::uint32_t i = 0; i < points; ++i) {
    std::string point = onePoint;
    const std::uint32_t value = i % 2 == 0 ? ReportMask : 0;
    for (int b = 0; b < 4; ++b) point[static_cast<std::size_t>(b)] = static_cast<char>(value >> (8 * b));
    out += point;
  }
  PutU32(out, 0);  // series 2 empty
  out += genuine.substr(EventFileHeaderSize + 4 + SeriesPointSize + 4 + SeriesPointSize);
  return out;
}

struct TChild {
  bool Exited = false;
  int Status = -1;
  double PeakMb = 0;
  double Seconds = 0;
  double OpenSeconds = -1;  // the view's, -1 where not measured
};

TChild Wait(pid_t pid) {
  TChild child;
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid) return child;
  child.Exited = WIFEXITED(status);
  child.Status = child.Exited ? WEXITSTATUS(status) : -1;
  child.PeakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  child.Seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return child;
}

TChild RunCli(const std::string& cli, const std::string& file) {
  std::fflush(stdout);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (std::freopen("/dev/null", "w", stdout) == nullptr || std::freopen("/dev/null", "w", stderr) == nullptr)
      std::_Exit(127);
    ::execl(cli.c_str(), cli.c_str(), "events", "show", file.c_str(), static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  return Wait(pid);
}

// The program's path: the event view's listing, as a double-click opens it.
// Exit 0 listed, 1 refused, 2 something else.
int ViewChild(const std::string& file) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int argc = 1;
  char name[] = "bench_event_memory";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  // The figures are the listing's; Qt's start-up notes are not.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  TScriptedDialogs dialogs;
  SetDialogs(&dialogs);
  const auto start = std::chrono::steady_clock::now();
  TVisEventiFrm form;
  const bool listed = form.LoadEventListing(QString::fromStdString(file));
  if (listed) {
    // Opened as the user sees it: shown, laid out and painted once.
    form.show();
    form.grab();
    QApplication::processEvents();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string text = std::to_string(seconds);
    if (::write(OpenTimeFd, text.data(), text.size()) < 0) return 2;
    return form.LogTextMB->LineCount() > 1 ? 0 : 2;
  }
  return dialogs.Count(TScriptedDialogs::Kind::Error) == 1 ? 1 : 2;
}

TChild RunView(const std::string& self, const std::string& file) {
  std::fflush(stdout);
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeFds[0]);
    if (::dup2(pipeFds[1], OpenTimeFd) < 0) std::_Exit(127);
    ::execl(self.c_str(), self.c_str(), "--view", file.c_str(), static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  ::close(pipeFds[1]);
  std::string text;
  char buffer[64];
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(pipeFds[0]);
  TChild child = Wait(pid);
  if (!text.empty()) child.OpenSeconds = std::strtod(text.c_str(), nullptr);
  return child;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--view") return ViewChild(argv[2]);
  if (argc == 3 && std::string(argv[1]) == "--write") {
    // The worst genuine file, to look at by hand.
    std::ofstream(argv[2], std::ios::binary) << CraftedFile(MaxFileEvents);
    return 0;
  }
  std::string cli = ExecutableDirectory() + "/qr5-cli";
  if (argc == 3 && std::string(argv[1]) == "--cli") cli = argv[2];
  const std::string self = fs::read_symlink("/proc/self/exe").string();

  char pattern[] = "/tmp/qr5-bench-events-XXXXXX";
  const fs::path dir = ::mkdtemp(pattern);
  const struct {
    const char* Name;
    std::uint32_t Points;
    bool Genuine;
  } files[] = {
      {"worst genuine (65 535 points)", MaxFileEvents, true},
      {"crafted 8 MB", 8u * 1024 * 1024 / SeriesPointSize, false},
      {"crafted 64 MB", 64u * 1024 * 1024 / SeriesPointSize, false},
  };
  bool ok = true;
  std::printf("%-32s %-6s %10s %9s %7s %s\n", "file", "path", "peak MB", "CPU s", "open s", "outcome");
  for (const auto& f : files) {
    const fs::path file = dir / "crafted.fgk";
    {
      std::ofstream out(file, std::ios::binary);
      const std::string bytes = CraftedFile(f.Points);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const double aim = f.Genuine ? GenuineAimMb : RefusedAimMb;
    const TChild runs[] = {RunCli(cli, file.string()), RunView(self, file.string())};
    const char* paths[] = {"cli", "view"};
    for (int i = 0; i < 2; ++i) {
      const TChild& run = runs[i];
      // The CLI exits 0 for a listing and 1 for a refusal; the view child 0 and 1 alike.
      const bool expected = run.Exited && run.Status == (f.Genuine ? 0 : 1);
      const bool within = run.PeakMb < aim && run.OpenSeconds < OpenAimSeconds;
      ok = ok && expected && within;
      char open[16] = "-";
      if (run.OpenSeconds >= 0) std::snprintf(open, sizeof open, "%.2f", run.OpenSeconds);
      std::printf("%-32s %-6s %10.1f %9.2f %7s %s (aim < %.0f MB)%s\n", f.Name, paths[i], run.PeakMb, run.Seconds, open,
                  !run.Exited ? "crashed" : run.Status == 0 ? "listed" : run.Status == 1 ? "refused" : "failed", aim,
                  expected && within ? "" : "  MISSED");
    }
  }
  fs::remove_all(dir);
  std::printf("%s\n", ok ? "all within their aims" : "SOME MISSED THEIR AIMS");
  return ok ? 0 : 1;
}
