// Polls per second the controller sustains with a pass delay of 0 against the
// simulator over loopback TCP, beside the library's bare request rate ('T'
// straight through nciConnectedRequest) measured in the same run.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "ControllerTestSupport.h"
#include "SimProcess.h"
#include "link/Qr5Controller.h"

using namespace controllertest;
using namespace std::chrono_literals;

namespace {

constexpr const char* BoardPassword = "1234";
constexpr auto MeasureTime = 3s;

TConnectionParams SimParams(const qr5simtest::SimProcess& sim) {
  return TcpParams(TConnectionParams::TcpIp, "127.0.0.1", sim.TcpPort());
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Requests per second straight through the library, logged in, nothing else.
double BareRequestRate(TNciBinding& library, const qr5simtest::SimProcess& sim) {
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
  while (std::chrono::steady_clock::now() - start < MeasureTime)
    if (library.ConnectedRequest(poll.Data(), response.Data())) ++answered;
  const double rate = answered / Seconds(std::chrono::steady_clock::now() - start);
  library.DeleteConnection();
  return rate;
}

// Responses delivered per second by a running controller (I/O polls plus one
// status every 64 polls), read off its OnRx.
double ControllerPollRate(TNciBinding& library, const qr5simtest::SimProcess& sim) {
  std::atomic<long> delivered{0};
  library.SetProtocol(1);
  auto controller = std::make_unique<TQr5Controller>(SimParams(sim), 20, BoardPassword, 0, library, DirectInvoker());
  controller->SetOnRx([&](TQr5Controller*) { ++delivered; });
  controller->Resume();
  if (!WaitUntil([&] { return controller->IsPolling(); }, 10000)) return -1;
  std::this_thread::sleep_for(200ms);  // past the first clock read
  const long before = delivered;
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(MeasureTime);
  const double rate = (delivered - before) / Seconds(std::chrono::steady_clock::now() - start);
  const bool stayedUp = controller->IsLinkOk();
  controller.reset();
  return stayedUp ? rate : -1;
}

}  // namespace

int main() {
  qr5simtest::SimProcess sim({"--tcp", "0", "--password", BoardPassword, "--intrusion-every", "0"});
  if (!sim.Start()) {
    std::fprintf(stderr, "bench_controller: %s\n", sim.Error().c_str());
    return 1;
  }
  TNciBinding library;
  if (library.Bind(ExecutableDir() + "/" + TNciBinding::LibraryFileName) != 0) {
    std::fprintf(stderr, "bench_controller: %s\n", library.LoadError().c_str());
    return 1;
  }
  const double bare = BareRequestRate(library, sim);
  const double controller = ControllerPollRate(library, sim);
  std::printf("library bare 'T' requests : %8.0f /s\n", bare);
  std::printf("controller polls (delay 0): %8.0f /s  (%.0f %% of bare)\n", controller,
              bare > 0 ? 100.0 * controller / bare : 0.0);
  return bare > 0 && controller > 0 ? 0 : 1;
}
