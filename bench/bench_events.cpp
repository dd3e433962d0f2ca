// Prints the event download of the program (controller, transfer task, files)
// against qr5-sim through libNevoCoInt13.so:
//  (a) N events over a pseudo-terminal serial line paced at B baud: total
//      time beside the wire time of the bytes exchanged (aim <= 1.15);
//  (b) N events over loopback TCP, unpaced: events per second.
//
//   bench_events [--events N] [--baud B] [--runs R]

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "SimProcess.h"
#include "connection/ConnectionBuilder.h"
#include "events/EventDownload.h"
#include "link/NciBinding.h"
#include "link/Qr5Controller.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr const char* Password = "480917";
constexpr int SimComPort = 20;
// Ten bits on the line per byte (start, eight data, stop), so 38400 baud carries 3840 bytes a
// second.
constexpr double BitsPerByte = 10.0;  // 8N1
// Bytes each frame carries beyond its command byte and payload, as Exchange counts them.
constexpr std::size_t FrameOverhead = 6;

// Seconds covers only the download task, not connecting or log-in; Ok needs both a finished
// outcome and the success code, and Error holds the reason otherwise.
struct TResult {
  bool Ok = false;
  double Seconds = 0;
  std::string Error;
};

// Bytes on the line for one request and its reply (frame overhead, command,
// payload); with `repliesOnly` the board's side alone.
std::size_t Exchange(std::size_t requestPayload, std::size_t replyPayload, bool repliesOnly) {
  // Example: a block request with 3 payload bytes and a 140-byte reply costs 6+1+140 = 147 bytes,
  // plus 6+1+3 = 10 for the request, 157 in all.
  const std::size_t reply = FrameOverhead + 1 + replyPayload;
  return repliesOnly ? reply : reply + FrameOverhead + 1 + requestPayload;
}

// What the download puts on the line: the clock, a status read, the blocks,
// the versions, the status read again, the clear.
std::size_t DownloadBytes(int events, bool repliesOnly = false) {
  // The clock exchange sends 4 bytes and gets an empty reply; the status read is counted twice,
  // once before the blocks and once after.
  std::size_t bytes = Exchange(4, 0, repliesOnly) + 2 * Exchange(0, TDeviceStatus::Size, repliesOnly);
  // One exchange per block of up to EventBlock events, each event taking 14 reply bytes; the last
  // block holds the remainder, and zero events add no blocks.
  for (int first = 0; first < events; first += EventBlock) {
    const int n = std::min<int>(EventBlock, events - first);
    bytes += Exchange(3, static_cast<std::size_t>(n) * 14, repliesOnly);
  }
  // The versions reply is 36 bytes; the clear carries no payload either way.
  return bytes + Exchange(0, 36, repliesOnly) + Exchange(0, 0, repliesOnly);
}

TResult Download(const TStartupSettings& settings, const fs::path& file) {
  TResult result;
  TConnectionParams params;
  std::string error;
  // Any outcome other than Connect ends the run, with the builder's error text.
  if (BuildConnectionParams(settings, SimComPort, [] { return std::string(); }, params, error) !=
      TConnectOutcome::Connect) {
    result.Error = "connection record: " + error;
    return result;
  }
  TQr5Controller controller(params, 20, Password, 0, Nci(), DirectInvoker());
  controller.Resume();
  // Waits up to 30 s in 20 ms steps, stopping early once the link reports failure.
  const auto connectEnd = Clock::now() + std::chrono::seconds(30);
  while (!controller.IsPolling() && !controller.IsLinkFailed() && Clock::now() < connectEnd)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Reached on failure or timeout alike; the controller's reason goes into Error.
  if (!controller.IsPolling()) {
    result.Error = "no link: " + controller.FailureReason();
    return result;
  }
  // The status read at log-in carries the count; let one more poll round pass.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  TEventDownloadJob job;
  job.FileName = file.string();
  // The clock starts here, after the link is polling, so connecting and log-in are not part of the
  // figure.
  const auto start = Clock::now();
  TUpLoadEventTask download(controller, job);
  while (download.Progress().Outcome() == OutcomeRunning) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  result.Seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // Done alone is not enough; the task's error code must also be success.
  result.Ok = download.Progress().Outcome() == OutcomeDone && download.Progress().ErrorCode() == EventCodeSuccess;
  if (!result.Ok) result.Error = download.Progress().StatusText();
  return result;
}

std::unique_ptr<qr5simtest::SimProcess> StartSim(std::vector<std::string> transport, int events) {
  // Intrusions are off and the simulator holds exactly `events` events; the transport arguments
  // are appended after these.
  std::vector<std::string> args{"--password", Password, "--intrusion-every", "0", "--events", std::to_string(events)};
  args.insert(args.end(), transport.begin(), transport.end());
  auto sim = std::make_unique<qr5simtest::SimProcess>(args);
  // On a failed start the error is printed here and null is returned, so callers only test the
  // pointer.
  if (!sim->Start()) {
    std::fprintf(stderr, "bench_events: qr5-sim: %s\n", sim->Error().c_str());
    return nullptr;
  }
  return sim;
}

}  // namespace

int main(int argc, char** argv) {
  int events = 5000, baud = 38400, runs = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--events" && i + 1 < argc) events = std::atoi(argv[++i]);
    else if (arg == "--baud" && i + 1 < argc) baud = std::atoi(argv[++i]);
    else if (arg == "--runs" && i + 1 < argc) runs = std::atoi(argv[++i]);
    else {
      std::fprintf(stderr, "usage: bench_events [--events N] [--baud B] [--runs R]\n");
      return 2;
    }
  }
  // The scratch directory is named after this process's id, so concurrent runs do not share the
  // pty or the port map.
  const fs::path scratch = fs::temp_directory_path() / ("bench-events-" + std::to_string(::getpid()));
  fs::create_directories(scratch);
  const fs::path tty = scratch / "tty";
  const fs::path portMap = scratch / "serial-ports";
  // Maps COM20 to the simulator's pty path; QR5_PORTMAP is set before the library is bound or any
  // connection is built.
  std::ofstream(portMap) << "COM" << SimComPort << "=" << tty.string() << "|Simulatore QR5\n";
  ::setenv("QR5_PORTMAP", portMap.c_str(), 1);
  if (Nci().Bind() != 0) {
    std::fprintf(stderr, "bench_events: %s\n", Nci().LoadError().c_str());
    return 1;
  }
  Nci().SetProtocol(1);

  // Example: 76 800 bytes at 38400 baud take 76800 × 10 / 38400 = 20 s on the wire; the paced run
  // is compared with this.
  const double wire = static_cast<double>(DownloadBytes(events)) * BitsPerByte / baud;
  const double boardWire = static_cast<double>(DownloadBytes(events, true)) * BitsPerByte / baud;
  std::printf("(a) %d events over a pty paced at %d baud; %zu bytes exchanged, wire time %.2f s\n", events, baud,
              DownloadBytes(events), wire);
  std::printf("    (the board's %zu bytes alone: %.2f s)\n", DownloadBytes(events, true), boardWire);
  for (int run = 0; run < runs; ++run) {
    // A fresh simulator per run, so each run downloads the full event count again.
    auto sim = StartSim({"--pty", tty.string(), "--baud", std::to_string(baud)}, events);
    if (!sim) return 1;
    TStartupSettings serial;
    serial.AutoConnect = true;
    const TResult r = Download(serial, scratch / "paced.fgk");
    if (!r.Ok) {
      std::fprintf(stderr, "bench_events: paced download failed: %s\n", r.Error.c_str());
      return 1;
    }
    std::printf("    run %d: %.2f s, %.3f x wire time (aim <= 1.15), %.3f x the board's\n", run + 1, r.Seconds,
                r.Seconds / wire, r.Seconds / boardWire);
  }

  std::printf("(b) %d events over loopback TCP, unpaced\n", events);
  for (int run = 0; run < runs; ++run) {
    auto sim = StartSim({"--tcp", "0"}, events);
    if (!sim) return 1;
    TStartupSettings tcp;
    tcp.TcpIp = true;
    tcp.AutoConnect = true;
    // The simulator was started on port 0; its actual port is read back here.
    tcp.RemoteAddress = "127.0.0.1:" + std::to_string(sim->TcpPort());
    const TResult r = Download(tcp, scratch / "tcp.fgk");
    if (!r.Ok) {
      std::fprintf(stderr, "bench_events: TCP download failed: %s\n", r.Error.c_str());
      return 1;
    }
    std::printf("    run %d: %.3f s, %.0f events/s\n", run + 1, r.Seconds, events / r.Seconds);
  }
  // The error_code overload keeps a failed cleanup from throwing at exit.
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  return 0;
}
