// What the line costs: a controller polling without pause (pass delay 0)
// against qr5-sim on the serial line (a pseudo-terminal paced at 38400 baud),
// over TCP paced at 38400 baud, and over TCP unpaced. For each: I/O polls a
// second, and the processor time of this process (the controller and the
// library) and of the simulator, as a share of one processor. The trace of
// the library is on during a second unpaced run, to show its cost and that it
// stays bounded.
//
// With --pass-delay 20 it polls as the console does, 48 times a second, with
// no GUI to deliver to: the floor under the console's own figure.
//
//   bench_line [--seconds S] [--pass-delay MS]

#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ControllerTestSupport.h"
#include "ProcessCpu.h"
#include "SimProcess.h"
#include "link/Qr5Controller.h"

using namespace controllertest;
using namespace processcpu;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr const char* BoardPassword = "1234";
constexpr int SimPort = 20;

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// I/O polls ('T') the board has answered so far, from its "counts" line.
long PollsAnswered(qr5simtest::SimProcess& sim) {
  const std::string line = sim.Command("counts").Output;
  const auto at = line.find("T=");
  return at == std::string::npos ? 0 : std::atol(line.c_str() + at + 2);
}

struct TCase {
  const char* Name;
  std::vector<std::string> SimArgs;
  bool Serial;
  bool Trace;
};

struct TResult {
  double PollsPerSecond = -1, OwnCpu = 0, SimCpu = 0;
};

// The trace switch is bound but not wrapped by the program's binding.
using TSetLog = std::uint8_t (*)(const char*);
TSetLog SetLog = nullptr;

TResult Measure(const TCase& c, TNciBinding& library, const fs::path& dir, std::chrono::seconds span, int passDelayMs) {
  TResult result;
  std::vector<std::string> args = c.SimArgs;
  args.insert(args.end(), {"--password", BoardPassword, "--intrusion-every", "0"});
  qr5simtest::SimProcess sim(args);
  if (!sim.Start()) {
    std::fprintf(stderr, "bench_line: %s: %s\n", c.Name, sim.Error().c_str());
    return result;
  }
  TConnectionParams params;
  if (c.Serial) {
    std::ofstream(dir / "serial-ports") << "COM" << SimPort << "=" << sim.PtyPath() << "|Simulatore\n";
    params.SetInt(TConnectionParams::PortOffset, SimPort);
    params.SetInt(TConnectionParams::BaudOffset, 38400);
    params.SetInt(TConnectionParams::DataBitsOffset, 8);
    params.SetTransportCode(TConnectionParams::Serial);
  } else {
    params = TcpParams(TConnectionParams::TcpIp, "127.0.0.1", sim.TcpPort());
  }
  if (c.Trace && SetLog) SetLog((dir / "trace.log").c_str());
  library.SetProtocol(1);
  auto controller = std::make_unique<TQr5Controller>(params, 20, BoardPassword, passDelayMs, library, DirectInvoker());
  controller->Resume();
  if (!WaitUntil([&] { return controller->IsPolling(); }, 10000)) {
    std::fprintf(stderr, "bench_line: %s: the link never polled (%s)\n", c.Name, library.LastErrorText().c_str());
    return result;
  }
  std::this_thread::sleep_for(500ms);
  const long pollsBefore = PollsAnswered(sim);
  const double ownBefore = OwnCpuSeconds(), simBefore = CpuSecondsOf(sim.Pid());
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(span);
  const double wall = Seconds(std::chrono::steady_clock::now() - start);
  const long polls = PollsAnswered(sim) - pollsBefore;
  result.OwnCpu = (OwnCpuSeconds() - ownBefore) / wall;
  result.SimCpu = (CpuSecondsOf(sim.Pid()) - simBefore) / wall;
  result.PollsPerSecond = controller->IsLinkOk() ? polls / wall : -1;
  controller.reset();
  if (c.Trace && SetLog) SetLog(nullptr);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  std::chrono::seconds span = 10s;
  int passDelayMs = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--seconds" && i + 1 < argc) span = std::chrono::seconds(std::max(1, std::atoi(argv[++i])));
    else if (arg == "--pass-delay" && i + 1 < argc) passDelayMs = std::max(0, std::atoi(argv[++i]));
    else {
      std::fprintf(stderr, "usage: bench_line [--seconds S] [--pass-delay MS]\n");
      return 2;
    }
  }
  const fs::path dir = fs::temp_directory_path() / ("qr5-bench-line-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  ::setenv("QR5_PORTMAP", (dir / "serial-ports").c_str(), 1);
  TNciBinding library;
  const std::string libraryPath = ExecutableDirectory() + "/" + TNciBinding::LibraryFileName;
  if (library.Bind(libraryPath) != 0) {
    std::fprintf(stderr, "bench_line: %s\n", library.LoadError().c_str());
    return 1;
  }
  if (void* handle = ::dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_NOLOAD))
    SetLog = reinterpret_cast<TSetLog>(::dlsym(handle, "nciSetLog"));
  const TCase cases[] = {
      {"serial line (pty), 38400 baud", {"--pty", (dir / "tty").string(), "--baud", "38400"}, true, false},
      {"TCP, paced at 38400 baud", {"--tcp", "0", "--baud", "38400"}, false, false},
      {"TCP, unpaced", {"--tcp", "0"}, false, false},
      {"TCP, unpaced, trace on", {"--tcp", "0"}, false, true},
  };
  std::printf("controller with pass delay %d ms, %lld s a case; CPU as a share of one processor\n", passDelayMs,
              static_cast<long long>(span.count()));
  std::printf("%-32s %12s %10s %10s\n", "line", "polls/s", "CPU here", "CPU sim");
  int failed = 0;
  for (const TCase& c : cases) {
    const TResult r = Measure(c, library, dir, span, passDelayMs);
    if (r.PollsPerSecond < 0) ++failed;
    std::printf("%-32s %12.0f %9.1f%% %9.1f%%\n", c.Name, r.PollsPerSecond, r.OwnCpu * 100, r.SimCpu * 100);
  }
  std::uintmax_t traced = 0;
  for (const char* name : {"trace.log", "trace.log.1"})
    if (fs::exists(dir / name)) traced += fs::file_size(dir / name);
  std::printf("library trace after the unpaced run: %ju bytes in trace.log and trace.log.1 (bounded at 2 x 2 MiB)\n",
              traced);
  fs::remove_all(dir);
  return failed == 0 ? 0 : 1;
}
