// Prints how many requests a second qr5-sim answers on each transport (bare
// framed client, no library), for an I/O poll 'T' and for a 15-event read 'E',
// and how long a paced 38400-baud line takes beside its wire time.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "SimProcess.h"
#include "WireClient.h"

using namespace qr5simtest;
using Clock = std::chrono::steady_clock;

namespace {

// Sequence numbers cycle from 1 to 255. The first failed or timed-out Ask makes the result 0, so a
// broken transport prints as 0 requests a second.
double RequestsPerSecond(WireClient& client, const Bytes& body, int count) {
  const auto start = Clock::now();
  for (int i = 0; i < count; ++i) {
    if (!client.Ask(static_cast<std::uint8_t>(1 + i % 255), body, 2000ms)) return 0;
  }
  return count / std::chrono::duration<double>(Clock::now() - start).count();
}

void Measure(const char* name, std::unique_ptr<WireClient> client, int count) {
  if (!client || !client->Ask(1, LoginBody("480917"))) {
    std::printf("%-8s no connection\n", name);
    return;
  }
  const double polls = RequestsPerSecond(*client, Bytes{'T'}, count);
  // Asks for 15 events starting at event 0, which the 100 events given to the simulator always
  // cover.
  const double events = RequestsPerSecond(*client, Bytes{'E', 0, 0, 15}, count);
  std::printf("%-8s 'T' %8.0f requests/s   'E' x15 %8.0f requests/s\n", name, polls, events);
}

}  // namespace

int main() {
  // A directory per process id keeps concurrent runs from sharing the pty path.
  const auto dir = std::filesystem::temp_directory_path() / ("bench-sim-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const int count = 3000;
  {
    SimProcess sim({"--tcp", "0", "--udp", "0", "--pty", (dir / "tty").string(), "--events", "100",
                    "--intrusion-every", "0"});
    if (!sim.Start()) {
      std::fprintf(stderr, "qr5-sim: %s\n", sim.Error().c_str());
      return 1;
    }
    Measure("tcp", WireClient::Tcp(sim.TcpPort()), count);
    Measure("udp", WireClient::Udp(sim.UdpPort()), count);
    Measure("pty", WireClient::Serial(sim.PtyPath()), count);
  }
  {
    SimProcess paced({"--tcp", "0", "--baud", "38400", "--events", "100", "--intrusion-every", "0"});
    if (!paced.Start()) return 1;
    auto client = WireClient::Tcp(paced.TcpPort());
    if (!client || !client->Ask(1, LoginBody("480917"))) return 1;
    const int reads = 50;
    const auto start = Clock::now();
    // Failed reads are not counted or reported here; they only shorten the measured time.
    for (int i = 0; i < reads; ++i) client->Ask(static_cast<std::uint8_t>(2 + i), Bytes{'E', 0, 0, 15}, 2000ms);
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    // Each reply counts 6 + 1 + 210 = 217 bytes, so 50 replies take 50 * 217 * 10 / 38400 = 2.83 s
    // on the wire.
    const double wire = reads * (6.0 + 1 + 15 * 14) * 10 / 38400;  // reply frames only
    std::printf("paced 38400 baud: %d 'E' x15 reads in %.3f s, reply wire time %.3f s\n", reads, took, wire);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
