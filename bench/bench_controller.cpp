// Responses a second the controller delivers with a pass delay of 0 against
// the simulator over loopback TCP, beside the library's bare request rate
// ('T' straight through nciConnectedRequest). The two take turns in rounds,
// all on one processor, and the per-round ratio is reported.

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ControllerTestSupport.h"
#include "SimProcess.h"
#include "link/Qr5Controller.h"

using namespace controllertest;
using namespace std::chrono_literals;

namespace {

constexpr const char* BoardPassword = "1234";

TConnectionParams SimParams(const qr5simtest::SimProcess& sim) {
  return TcpParams(TConnectionParams::TcpIp, "127.0.0.1", sim.TcpPort());
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Requests per second straight through the library, logged in, nothing else.
double BareRequestRate(TNciBinding& library, const qr5simtest::SimProcess& sim, std::chrono::milliseconds span) {
  const TConnectionParams params = SimParams(sim);
  library.SetProtocol(1);
  if (!library.CreateNewConnection(params.Bytes.data()) || !library.WaitToConnect(10000)) return -1;
  TQr5Msg login, response;
  login.MakeLoginRequest(BoardPassword);
  if (!library.ConnectedRequest(login.Data(), response.Data()) || !response.IsLoginAccepted()) return -1;

  TQr5Msg poll;
  poll.MakeIoRequest();
  long answered = 0;
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < span)
    if (library.ConnectedRequest(poll.Data(), response.Data())) ++answered;
  const double rate = answered / Seconds(std::chrono::steady_clock::now() - start);
  library.DeleteConnection();
  return rate;
}

// Responses delivered per second by a running controller (I/O polls plus one
// status every 64 polls), read off its OnRx.
double ControllerPollRate(TNciBinding& library, const qr5simtest::SimProcess& sim, std::chrono::milliseconds span) {
  std::atomic<long> delivered{0};
  library.SetProtocol(1);
  auto controller = std::make_unique<TQr5Controller>(SimParams(sim), 20, BoardPassword, 0, library, DirectInvoker());
  controller->SetOnRx([&](TQr5Controller*) { ++delivered; });
  controller->Resume();
  if (!WaitUntil([&] { return controller->IsPolling(); }, 10000)) return -1;
  std::this_thread::sleep_for(200ms);  // past the first clock read
  const long before = delivered;
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(span);
  const double rate = (delivered - before) / Seconds(std::chrono::steady_clock::now() - start);
  const bool stayedUp = controller->IsLinkOk();
  controller.reset();
  return stayedUp ? rate : -1;
}

// Keeps this process, its threads and the simulator it starts on one
// processor, so that the rates compare the work done per response rather than
// how the scheduler of a shared machine spreads the threads. Call before any
// thread or child process exists: they inherit the mask.
int PinToCurrentProcessor() {
  const int cpu = ::sched_getcpu();
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  return ::sched_setaffinity(0, sizeof set, &set) == 0 ? cpu : -1;
}

struct TSpread {
  double Min, Median, Max;
};

TSpread SpreadOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values.front(), values[values.size() / 2], values.back()};
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 7;
  std::chrono::milliseconds span = 1500ms;
  bool pin = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
    else if (arg == "--ms" && i + 1 < argc) span = std::chrono::milliseconds(std::max(100, std::atoi(argv[++i])));
    else if (arg == "--no-pin") pin = false;
    else {
      std::fprintf(stderr, "usage: bench_controller [--rounds N] [--ms MILLISECONDS] [--no-pin]\n");
      return 2;
    }
  }
  const int processor = pin ? PinToCurrentProcessor() : -1;

  qr5simtest::SimProcess sim({"--tcp", "0", "--password", BoardPassword, "--intrusion-every", "0"});
  if (!sim.Start()) {
    std::fprintf(stderr, "bench_controller: %s\n", sim.Error().c_str());
    return 1;
  }
  TNciBinding library;
  if (library.Bind(ExecutableDirectory() + "/" + TNciBinding::LibraryFileName) != 0) {
    std::fprintf(stderr, "bench_controller: %s\n", library.LoadError().c_str());
    return 1;
  }

  std::vector<double> bareRates, controllerRates, ratios;
  for (int round = 0; round < rounds; ++round) {
    const double bare = BareRequestRate(library, sim, span);
    const double controller = ControllerPollRate(library, sim, span);
    if (bare <= 0 || controller <= 0) {
      std::fprintf(stderr, "bench_controller: round %d failed (%s)\n", round + 1,
                   bare <= 0 ? "library" : "controller");
      return 1;
    }
    bareRates.push_back(bare);
    controllerRates.push_back(controller);
    ratios.push_back(controller / bare);
  }

  const TSpread bare = SpreadOf(bareRates), controller = SpreadOf(controllerRates), ratio = SpreadOf(ratios);
  std::printf("%d interleaved rounds of %lld ms against qr5-sim over loopback TCP%s\n", rounds,
              static_cast<long long>(span.count()),
              processor >= 0 ? (", all on processor " + std::to_string(processor)).c_str() : "");
  std::printf("                                min      median   max\n");
  std::printf("library bare 'T' requests/s  %8.0f  %8.0f  %8.0f\n", bare.Min, bare.Median, bare.Max);
  std::printf("controller delivered/s       %8.0f  %8.0f  %8.0f\n", controller.Min, controller.Median,
              controller.Max);
  std::printf("controller / bare, per round %8.2f  %8.2f  %8.2f   (aim >= 0.80)\n", ratio.Min, ratio.Median,
              ratio.Max);
  return 0;
}
