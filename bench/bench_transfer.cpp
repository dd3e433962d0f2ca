// How long the application download (285 blocks of 190 bytes) and a 64 KiB
// firmware upload (512 blocks of 128) take through the real controller and
// library on a serial line of 38400 baud, beside the wire time of the bytes
// the two ends exchanged meanwhile (10 bits a byte).
//
// qr5-sim paces its replies itself (--baud), but hands each piece over at the
// start of its line time, and the PC's requests would reach it at once over a
// bare pty. So the line here is a relay between a pty of its own (the
// program's COM port) and the simulator's, which passes on each chunk, either
// way, only once its last byte would have crossed the line.

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "SimProcess.h"
#include "TransferFixtures.h"
#include "link/NciBinding.h"
#include "link/Qr5Controller.h"
#include "transfer/ApplicationDownload.h"
#include "transfer/FirmwareUpload.h"
#include "common/ExecutableDirectory.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int Baud = 38400;
constexpr double BytesPerSecond = Baud / 10.0;
constexpr int BenchPort = 30;
constexpr const char* BoardPassword = "480917";


int OpenRaw(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  termios tio{};
  ::tcgetattr(fd, &tio);
  ::cfmakeraw(&tio);
  ::tcsetattr(fd, TCSANOW, &tio);
  return fd;
}

// The program's side of the line and the relay to the simulator's pty. The
// simulator hangs its line up when the board restarts and opens a new one
// under the same name: the relay follows it there.
class TPacedLine {
public:
  bool Open(const fs::path& link, const std::string& simulatorLine) {
    BoardLine = simulatorLine;
    Master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (Master < 0 || ::grantpt(Master) != 0 || ::unlockpt(Master) != 0) return false;
    termios tio{};
    ::tcgetattr(Master, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(Master, TCSANOW, &tio);
    fs::remove(link);
    fs::create_symlink(::ptsname(Master), link);
    Board = OpenRaw(BoardLine);
    if (Board < 0) return false;
    ToBoard = std::thread([this] { Carry(true, FromProgram); });
    ToProgram = std::thread([this] { Carry(false, FromBoard); });
    return true;
  }
  ~TPacedLine() {
    Stop = true;
    if (ToBoard.joinable()) ToBoard.join();
    if (ToProgram.joinable()) ToProgram.join();
    if (Board >= 0) ::close(Board);
    if (Master >= 0) ::close(Master);
  }
  long Exchanged() const { return FromProgram + FromBoard; }

private:
  // One direction of the line: every chunk read is passed on once its last
  // byte would have crossed a line of Baud, after what went before it.
  void Carry(bool towardsBoard, std::atomic<long>& count) {
    auto lineFree = Clock::now();
    char buffer[512];
    while (!Stop) {
      const int from = towardsBoard ? Master : Board.load();
      pollfd input = {from, POLLIN, 0};
      if (::poll(&input, 1, 50) <= 0) continue;
      const ssize_t n = (input.revents & POLLIN) ? ::read(from, buffer, sizeof buffer) : -1;
      if (n <= 0) {
        // A hung-up side: the program reopening its port, or the board restarting.
        if (!towardsBoard) ReopenBoard();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      lineFree = std::max(lineFree, Clock::now()) +
                 std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(n / BytesPerSecond));
      std::this_thread::sleep_until(lineFree);
      std::lock_guard<std::mutex> hold(BoardLock);
      WriteAll(towardsBoard ? Board.load() : Master, buffer, n);
      count += n;
    }
  }
  void ReopenBoard() {
    std::lock_guard<std::mutex> hold(BoardLock);
    const int fresh = OpenRaw(BoardLine);
    if (fresh < 0) return;
    ::close(Board.exchange(fresh));
  }
  static void WriteAll(int fd, const char* data, ssize_t length) {
    while (length > 0) {
      const ssize_t n = ::write(fd, data, static_cast<std::size_t>(length));
      if (n <= 0) return;
      data += n;
      length -= n;
    }
  }

  std::string BoardLine;
  int Master = -1;
  std::atomic<int> Board{-1};
  std::mutex BoardLock;  // the board's side is replaced while the other direction writes to it
  std::thread ToBoard, ToProgram;
  std::atomic<bool> Stop{false};
  std::atomic<long> FromProgram{0}, FromBoard{0};
};

TConnectionParams SerialParams() {
  TConnectionParams params;
  params.SetInt(TConnectionParams::PortOffset, BenchPort);
  params.SetInt(TConnectionParams::BaudOffset, Baud);
  params.SetInt(TConnectionParams::DataBitsOffset, 8);
  params.SetTransportCode(1);
  return params;
}

bool WaitFor(const std::function<bool()>& condition, int limitMs) {
  const auto end = Clock::now() + std::chrono::milliseconds(limitMs);
  while (!condition()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Runs the task until its bar is full (the firmware's restart pause is not the
// line's) and prints the time beside the wire time of what crossed the line.
double Measure(const char* name, TPacedLine& line, const std::function<std::unique_ptr<TTransferTask>()>& start) {
  const long before = line.Exchanged();
  const auto begun = Clock::now();
  std::unique_ptr<TTransferTask> task = start();
  if (!task) return -1;
  const bool ended = WaitFor([&] { return task->Outcome() != OutcomeRunning || task->Done() >= task->Total(); }, 300000);
  const double took = std::chrono::duration<double>(Clock::now() - begun).count();
  const long bytes = line.Exchanged() - before;
  // The firmware's bar is full before its verdict: wait for it off the clock.
  WaitFor([&] { return task->Outcome() != OutcomeRunning; }, 10000);
  const bool failed = !ended || task->Outcome() != OutcomeDone;
  const std::string why = task->StatusText();
  task.reset();
  if (failed) {
    std::printf("%-22s failed: %s\n", name, why.c_str());
    return -1;
  }
  const double wire = bytes / BytesPerSecond;
  std::printf("%-22s %8ld bytes  wire %7.2f s  took %7.2f s  ratio %.3f\n", name, bytes, wire, took, took / wire);
  return took / wire;
}

double Median(std::vector<double> values) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const fs::path dir = fs::temp_directory_path() / ("bench-transfer-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "ports") << "COM" << BenchPort << "=" << (dir / "line").string() << "|Bench\n";
  ::setenv("QR5_PORTMAP", (dir / "ports").c_str(), 1);
  int status = 1;
  {
    qr5simtest::SimProcess sim({"--pty", (dir / "board").string(), "--baud", std::to_string(Baud), "--password",
                                BoardPassword, "--intrusion-every", "0", "--reboot-ms", "500", "--verbose"});
    TPacedLine line;
    TNciBinding library;
    if (!sim.Start()) {
      std::fprintf(stderr, "bench_transfer: qr5-sim: %s\n", sim.Error().c_str());
    } else if (!line.Open(dir / "line", sim.PtyPath())) {
      std::fprintf(stderr, "bench_transfer: the paced line could not be opened\n");
    } else if (library.Bind(ExecutableDirectory() + "/" + TNciBinding::LibraryFileName) != 0) {
      std::fprintf(stderr, "bench_transfer: %s\n", library.LoadError().c_str());
    } else {
      library.SetProtocol(1);
      TQr5Controller controller(SerialParams(), 20, BoardPassword, 20, library, DirectInvoker());
      controller.Resume();
      if (!WaitFor([&] { return controller.IsPolling(); }, 20000)) {
        std::fprintf(stderr, "bench_transfer: no link (%s)\n", controller.FailureReason().c_str());
        for (const auto& l : sim.Lines()) std::fprintf(stderr, "%s\n", l.c_str());
      } else {
        const std::string program = ProgramBytes(300, 1000);
        const std::string firmware = FirmwareBytes(ImageBytes(64 * 1024));
        std::ofstream(dir / "site.fpn", std::ios::binary) << program;
        std::ofstream(dir / "board.frw", std::ios::binary) << firmware;
        std::printf("serial line of %d baud through a pty, both directions paced; %d rounds\n", Baud, rounds);
        std::vector<double> applicationRatios, firmwareRatios;
        std::string error;
        for (int round = 0; round < rounds; ++round) {
          // Each firmware upload restarts the board and the link.
          if (!WaitFor([&] { return controller.IsPolling(); }, 20000)) {
            std::fprintf(stderr, "bench_transfer: the link did not come back (%s)\n", controller.FailureReason().c_str());
            const auto lines = sim.Lines();
            for (std::size_t i = lines.size() > 15 ? lines.size() - 15 : 0; i < lines.size(); ++i)
              std::fprintf(stderr, "  %s\n", lines[i].c_str());
            break;
          }
          applicationRatios.push_back(Measure("application download", line, [&] {
            return StartApplicationDownload(controller, (dir / "site.fpn").string(), error);
          }));
          firmwareRatios.push_back(Measure("firmware upload 64 KiB", line, [&] {
            return StartFirmwareUpload(controller, (dir / "board.frw").string(), 1, error);
          }));
        }
        if (!error.empty()) std::fprintf(stderr, "bench_transfer: %s\n", error.c_str());
        const double application = Median(applicationRatios), firmwareRatio = Median(firmwareRatios);
        std::printf("median ratio: application download %.3f, firmware upload %.3f  (goal <= 1.15)\n", application,
                    firmwareRatio);
        status = application > 0 && firmwareRatio > 0 ? 0 : 1;
      }
    }
  }
  fs::remove_all(dir);
  return status;
}
