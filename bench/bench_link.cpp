// Prints, in one run:
//  (a) 'T' polls a second through libNevoCoInt13.so over loopback TCP, beside
//      a bare TCP echo of the same request and reply frame sizes;
//  (b) the time to read N events (15 per 'E' request) from a peer paced at
//      38400 baud, beside the wire time of the bytes the peer sent.
// The peer is qr5-sim when it is built beside this program (or --sim PATH),
// else an in-process responder (--local forces it).

#include <arpa/inet.h>
#include <sched.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "LinkFrame.h"
#include "NevoCoInt13.h"
#ifdef QR5_HAVE_SIM_PROCESS
#include "SimProcess.h"
#include "common/ExecutableDirectory.h"
#endif

namespace {

using Clock = std::chrono::steady_clock;
using Message = std::array<std::uint8_t, 242>;
using Bytes = std::vector<std::uint8_t>;

// Sent by every login in this program, both through the library and by the bare client.
constexpr const char* SimPassword = "480917";
// 15 events of 14 bytes make a 210-byte reply payload, which fits in bytes 1 to 236 of a Message,
// below its length byte at 237.
constexpr int EventsPerRequest = 15;
constexpr int EventSize = 14;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }


// Holds the dlopen handle and typed pointers into libNevoCoInt13.so. Load must return true before
// any pointer is called.
struct Library {
  void* Handle = nullptr;
  decltype(&::nciCreateNewConnection) Create = nullptr;
  decltype(&::nciWaitToConnect) Wait = nullptr;
  decltype(&::nciConnectedRequest) Request = nullptr;
  decltype(&::nciDeleteConnection) Delete = nullptr;
  decltype(&::nciSetTxTimeout) SetTxTimeout = nullptr;
  decltype(&::nciLastErrorText) LastError = nullptr;

  bool Load() {
    // The copy beside the executable is tried first; only if that fails is the name handed to the
    // loader's normal search path.
    const std::string full = ExecutableDirectory() + "/libNevoCoInt13.so";
    Handle = ::dlopen(full.c_str(), RTLD_NOW);
    if (Handle == nullptr) Handle = ::dlopen("libNevoCoInt13.so", RTLD_NOW);
    if (Handle == nullptr) return false;
    Create = reinterpret_cast<decltype(Create)>(::dlsym(Handle, "nciCreateNewConnection"));
    Wait = reinterpret_cast<decltype(Wait)>(::dlsym(Handle, "nciWaitToConnect"));
    Request = reinterpret_cast<decltype(Request)>(::dlsym(Handle, "nciConnectedRequest"));
    Delete = reinterpret_cast<decltype(Delete)>(::dlsym(Handle, "nciDeleteConnection"));
    SetTxTimeout = reinterpret_cast<decltype(SetTxTimeout)>(::dlsym(Handle, "nciSetTxTimeout"));
    LastError = reinterpret_cast<decltype(LastError)>(::dlsym(Handle, "nciLastErrorText"));
    // False when any of the six symbols is missing, so callers can use every pointer without a
    // null check.
    return Create && Wait && Request && Delete && SetTxTimeout && LastError;
  }
};

// Layout of a Message: byte 0 is the command, the payload starts at byte 1 and byte 237 holds the
// payload length. The payload must stay within 236 bytes to end below that length byte. For
// example, 'E' with 3 payload bytes sets bytes 0 to 3 and sets m[237] to 3.
Message MakeMessage(char command, const Bytes& payload = {}) {
  Message m{};
  m[0] = static_cast<std::uint8_t>(command);
  if (!payload.empty()) std::memcpy(m.data() + 1, payload.data(), payload.size());
  m[237] = static_cast<std::uint8_t>(payload.size());
  return m;
}

Message LoginMessage(const std::string& password) {
  Bytes payload;
  // Each password character is XORed with 0xD3, and one more 0xD3 byte follows. A 6-character
  // password gives a 7-byte payload, so m[237] is 7.
  for (char c : password) payload.push_back(static_cast<std::uint8_t>(c ^ 0xD3));
  payload.push_back(0xD3);
  return MakeMessage('#', payload);
}

// The address is left with port 0, so bind takes a free port from the kernel. getsockname then
// reads that port back into the out-parameter.
int ListenLoopback(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(fd, 2);
  socklen_t size = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
  port = ntohs(a.sin_port);
  return fd;
}

void NoDelay(int fd) {
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Loops over short reads. Returns false on a receive error or on end of stream (0), which is how
// the echo and bare clients notice that the other side closed.
bool ReadExactly(int fd, std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::recv(fd, data + done, size - done, 0);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising SIGPIPE, so the
// loop returns false.
bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::send(fd, data + done, size - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The in-process stand-in for the board: one connection at a time, replies
// paced like a serial line when bytesPerSecond is not 0.
class LocalBoard {
public:
  // The socket is listening before Worker starts, so Serve never sees an unset ListenFd.
  LocalBoard(int events, int bytesPerSecond) : Events(events), BytesPerSecond(bytesPerSecond) {
    ListenFd = ListenLoopback(PortNumber);
    Worker = std::thread([this] { Serve(); });
  }
  // Shutting down the listening socket makes the blocked accept4 fail, so Serve leaves its loop.
  // The join then also waits for every connection thread, and each of those ends only when its
  // client disconnects.
  ~LocalBoard() {
    Stop = true;
    ::shutdown(ListenFd, SHUT_RDWR);
    Worker.join();
    ::close(ListenFd);
  }
  int Port() const { return PortNumber; }

private:
  // '#' always succeeds with status byte 1. 'T' returns 8 payload bytes, the length the pollers
  // check. Any other command is echoed back unchanged.
  Bytes Reply(const Bytes& body) const {
    switch (body[0]) {
      case '#': return {'#', 1};
      case 'T': return {'T', 1, 2, 3, 4, 5, 6, 7, 8};
      case 'E': {
        // The first event index is little-endian in body[1..2], and the count is body[3] clamped
        // to the events that remain. With Events 5000, first 4995 and count 15, count becomes 5
        // and the reply is 1 + 5*14 = 71 bytes. When first is at or past Events, the reply is the
        // 'E' byte alone.
        const int first = body[1] | (body[2] << 8);
        const int count = std::max(0, std::min<int>(body[3], Events - first));
        Bytes reply(1 + static_cast<std::size_t>(count) * EventSize, 0x5A);
        reply[0] = 'E';
        return reply;
      }
      default: return body;
    }
  }

  void SendPaced(int fd, const Bytes& bytes) {
    if (BytesPerSecond == 0) {
      WriteAll(fd, bytes.data(), bytes.size());
      return;
    }
    // Bytes leave on a schedule of 10 bits each; chunks of 8 keep wake-ups few.
    const auto perByte = std::chrono::nanoseconds(1000000000LL / BytesPerSecond);
    // Deadlines accumulate from one start time, so oversleeping on one chunk does not delay the
    // later ones. At 3840 bytes a second each byte takes 260416 ns, so a full chunk of 8 bytes
    // takes about 2.08 ms.
    auto due = Clock::now();
    for (std::size_t i = 0; i < bytes.size(); i += 8) {
      const std::size_t n = std::min<std::size_t>(8, bytes.size() - i);
      due += perByte * static_cast<long>(n);
      std::this_thread::sleep_until(due);
      if (!WriteAll(fd, bytes.data() + i, n)) return;
    }
  }

  void Serve() {
    std::vector<std::thread> connections;
    while (!Stop) {
      // Each accepted connection is answered on its own thread, so a new client can connect while
      // an older one is still open.
      const int fd = ::accept4(ListenFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) break;
      NoDelay(fd);
      connections.emplace_back([this, fd] { Answer(fd); });
    }
    for (auto& t : connections) t.join();
  }

  void Answer(int fd) {
    // The decoder keeps partial data between recv calls, because TCP may split a frame or join
    // several frames together. The inner loop sends one reply for every complete frame, in order,
    // and reuses the request's Seq.
    linkframe::Decoder decoder;
    std::uint8_t buffer[4096];
    for (;;) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      decoder.Feed(buffer, static_cast<std::size_t>(n));
      linkframe::Frame frame;
      while (decoder.Next(frame)) SendPaced(fd, linkframe::Encode(frame.Seq, Reply(frame.Body)));
    }
    ::close(fd);
  }

  int Events;
  int BytesPerSecond;
  int ListenFd = -1;
  int PortNumber = 0;
  // Atomic because the destructor writes it on one thread while Serve reads it on Worker.
  std::atomic<bool> Stop{false};
  std::thread Worker;
};

// A peer: qr5-sim as a child process, or the local board.
class Peer {
public:
  // Returns nullptr only when qr5-sim fails to start. An empty simPath, or a build without
  // QR5_HAVE_SIM_PROCESS, falls through to the in-process board.
  static std::unique_ptr<Peer> Start(const std::string& simPath, int events, int baud) {
    auto peer = std::make_unique<Peer>();
#ifdef QR5_HAVE_SIM_PROCESS
    if (!simPath.empty()) {
      std::vector<std::string> args = {"--tcp", "0", "--intrusion-every", "0"};
      // Zero events or zero baud leaves the option off, so the fast peer used for 'T' polls runs
      // unpaced.
      if (events > 0) args.insert(args.end(), {"--events", std::to_string(events)});
      if (baud > 0) args.insert(args.end(), {"--baud", std::to_string(baud)});
      peer->Sim = std::make_unique<qr5simtest::SimProcess>(args, simPath);
      if (!peer->Sim->Start()) {
        std::fprintf(stderr, "cannot start %s: %s\n", simPath.c_str(), peer->Sim->Error().c_str());
        return nullptr;
      }
      peer->PortNumber = peer->Sim->TcpPort();
      peer->Name = "qr5-sim";
      return peer;
    }
#else
    (void)simPath;
#endif
    // Baud becomes bytes a second at 10 bits a byte: 38400 gives 3840, and 0 stays 0, which
    // SendPaced treats as no pacing.
    peer->Local = std::make_unique<LocalBoard>(events, baud / 10);
    peer->PortNumber = peer->Local->Port();
    peer->Name = "in-process responder";
    return peer;
  }
  int Port() const { return PortNumber; }
  std::string Name;

private:
#ifdef QR5_HAVE_SIM_PROCESS
  std::unique_ptr<qr5simtest::SimProcess> Sim;
#endif
  std::unique_ptr<LocalBoard> Local;
  int PortNumber = 0;
};

// Builds the 523-byte connection record the library expects, connects, waits up to 5000 for the
// connection and then logs in.
bool ConnectAndLogIn(Library& nci, int port) {
  std::array<std::uint8_t, 523> record{};
  const char host[] = "127.0.0.1";
  // sizeof host counts the terminating zero, so 10 bytes are copied starting at offset 218.
  std::memcpy(record.data() + 218, host, sizeof host);
  // The port is stored little-endian over four bytes: 40000 (0x9C40) gives 0x40, 0x9C, 0, 0 at
  // offsets 418 to 421.
  for (int i = 0; i < 4; ++i) record[418 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(port >> (8 * i));
  record[522] = 3;
  if (!nci.Create(record.data()) || !nci.Wait(5000)) return false;
  nci.SetTxTimeout(5000);
  Message login = LoginMessage(SimPassword), response{};
  // Login succeeds when the reply carries exactly one payload byte and that byte is non-zero,
  // which matches the local board's {'#', 1}.
  return nci.Request(login.data(), response.data()) && response[237] == 1 && response[1] != 0;
}

std::optional<double> LibraryPollRate(Library& nci, int requests) {
  Message request = MakeMessage('T'), response{};
  const auto start = Clock::now();
  // Any failed request, or a reply without exactly 8 payload bytes, drops the whole measurement
  // instead of skewing the rate.
  for (int i = 0; i < requests; ++i)
    if (!nci.Request(request.data(), response.data()) || response[237] != 8) return std::nullopt;
  return requests / Seconds(Clock::now() - start);
}

// The same exchange without any protocol: write the request frame's bytes,
// read the reply frame's bytes, on blocking sockets.
class BareEcho {
public:
  // The server thread accepts exactly one connection, the client made below. connect can come
  // before accept because the socket is already listening.
  BareEcho(std::size_t requestSize, std::size_t replySize) : Out(requestSize, 0x11), In(replySize) {
    int port = 0;
    ListenFd = ListenLoopback(port);
    Server = std::thread([this, requestSize, replySize] {
      const int fd = ::accept4(ListenFd, nullptr, nullptr, SOCK_CLOEXEC);
      NoDelay(fd);
      Bytes in(requestSize), out(replySize, 0x33);
      // Echoes until the client closes, at which point ReadExactly returns false.
      while (ReadExactly(fd, in.data(), in.size()) && WriteAll(fd, out.data(), out.size())) {
      }
      ::close(fd);
    });
    ClientFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    ::connect(ClientFd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    NoDelay(ClientFd);
  }
  ~BareEcho() {
    ::close(ClientFd);
    // The client socket must be closed before the join: that close is what ends the server's read
    // loop, so joining first would block for good.
    Server.join();
    ::close(ListenFd);
  }
  // Failures here are ignored, because on loopback with a local server this round trip is only the
  // scale reference.
  double Rate(int requests) {
    const auto start = Clock::now();
    for (int i = 0; i < requests; ++i) {
      WriteAll(ClientFd, Out.data(), Out.size());
      ReadExactly(ClientFd, In.data(), In.size());
    }
    return requests / Seconds(Clock::now() - start);
  }

private:
  Bytes Out, In;
  int ListenFd = -1, ClientFd = -1;
  std::thread Server;
};

// The peer reached without the library: prebuilt frames written and replies
// of known size read on a blocking socket, no time-outs, no checks.
class BareFrameClient {
public:
  explicit BareFrameClient(int port) {
    Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const timeval limit{5, 0};  // a silent peer ends the benchmark instead of hanging it
    ::setsockopt(Fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    ::connect(Fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    NoDelay(Fd);
    // All 255 poll frames (sequence 1 to 255) are encoded up front, so no encoding time lands
    // inside the timed loop of Rate.
    for (int seq = 1; seq <= 255; ++seq) Polls.push_back(linkframe::Encode(static_cast<std::uint8_t>(seq), {'T'}, linkframe::Direction::Request));
  }
  ~BareFrameClient() { ::close(Fd); }

  bool LogIn() {
    const Message login = LoginMessage(SimPassword);
    // Only the command byte and the login[237] payload bytes are framed: 1 + 7 = 8 bytes for a
    // 6-character password.
    const Bytes frame = linkframe::Encode(1, Bytes(login.begin(), login.begin() + 1 + login[237]), linkframe::Direction::Request);
    // Sized for a reply body of command plus one status byte. Byte 5 of the frame is the one that
    // must be non-zero.
    std::uint8_t reply[linkframe::FrameOverhead + 2];
    return WriteAll(Fd, frame.data(), frame.size()) && ReadExactly(Fd, reply, sizeof reply) && reply[5] != 0;
  }

  // replyFrame must equal the peer's exact reply frame size. Reading fewer bytes would leave the
  // rest to be misread as the next reply.
  std::optional<double> Rate(int requests, std::size_t replyFrame) {
    Bytes reply(replyFrame);
    const auto start = Clock::now();
    for (int i = 0; i < requests; ++i) {
      const Bytes& frame = Polls[static_cast<std::size_t>(i) % Polls.size()];
      if (!WriteAll(Fd, frame.data(), frame.size()) || !ReadExactly(Fd, reply.data(), reply.size())) return std::nullopt;
    }
    return requests / Seconds(Clock::now() - start);
  }

private:
  int Fd = -1;
  std::vector<Bytes> Polls;
};

// Logs in again on the library's existing connection without reconnecting. It is needed each round
// after the bare client's connection has logged the board out.
bool LibraryLogIn(Library& nci) {
  Message login = LoginMessage(SimPassword), response{};
  return nci.Request(login.data(), response.data()) && response[237] == 1 && response[1] != 0;
}

// Keeps this process and the peer it starts on one processor, so that the
// rates compare the work done per request rather than how the scheduler of a
// shared machine happens to spread the threads.
int PinToCurrentProcessor() {
  const int cpu = ::sched_getcpu();
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  // Returns the processor number, or -1 when the affinity cannot be set. Children and threads
  // created afterwards inherit this mask.
  return ::sched_setaffinity(0, sizeof set, &set) == 0 ? cpu : -1;
}

// Takes the middle element after sorting: index 3 of 7 values. With an even count it takes the
// higher of the two middle values.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// PeerBytes and RequestBytes count whole frames (overhead, command byte and payload) in each
// direction, for the wire-time estimate.
struct Download {
  double Seconds = 0;
  std::size_t PeerBytes = 0;
  std::size_t RequestBytes = 0;
  int Requests = 0;
};

std::optional<Download> ReadEvents(Library& nci, const Peer& peer, int events) {
  if (!ConnectAndLogIn(nci, peer.Port())) return std::nullopt;
  Download d;
  const auto start = Clock::now();
  // 5000 events take 334 requests, and the last one, at first 4995, asks for 5.
  for (int first = 0; first < events; first += EventsPerRequest) {
    const int count = std::min(EventsPerRequest, events - first);
    Message request = MakeMessage('E', {static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(first >> 8),
                                        static_cast<std::uint8_t>(count)}),
            response{};
    // The reply length must match count * 14 exactly, so a short reply counts as a failure.
    if (!nci.Request(request.data(), response.data()) || response[237] != count * EventSize) {
      std::fprintf(stderr, "event read at %d failed: %s\n", first, nci.LastError());
      return std::nullopt;
    }
    d.PeerBytes += linkframe::FrameOverhead + 1 + response[237];
    d.RequestBytes += linkframe::FrameOverhead + 1 + request[237];
    ++d.Requests;
  }
  d.Seconds = Seconds(Clock::now() - start);
  // Disconnects only on success; failed downloads return before this line.
  nci.Delete();
  return d;
}

}  // namespace

int main(int argc, char** argv) {
  std::string simPath;
#ifdef QR5_HAVE_SIM_PROCESS
  // The simulator is used by default only when its default path is executable; --sim or --local
  // overrides this.
  if (::access(qr5simtest::SimProcess::DefaultPath().c_str(), X_OK) == 0) simPath = qr5simtest::SimProcess::DefaultPath();
#endif
  int requests = 5000, events = 5000, baud = 38400;
  bool pin = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--local") simPath.clear();
    else if (arg == "--sim" && i + 1 < argc) simPath = argv[++i];
    else if (arg == "--requests" && i + 1 < argc) requests = std::atoi(argv[++i]);
    else if (arg == "--events" && i + 1 < argc) events = std::atoi(argv[++i]);
    else if (arg == "--baud" && i + 1 < argc) baud = std::atoi(argv[++i]);
    else if (arg == "--no-pin") pin = false;
    else {
      std::fprintf(stderr, "usage: bench_link [--local | --sim PATH] [--requests N] [--events N] [--baud B] [--no-pin]\n");
      return 2;
    }
  }
  Library nci;
  if (!nci.Load()) {
    std::fprintf(stderr, "cannot load libNevoCoInt13.so\n");
    return 1;
  }

  // (a) I/O poll rate. The machine is shared and noisy: library and bare
  // client take turns in rounds and the medians are compared.
  const std::size_t requestFrame = linkframe::FrameOverhead + 1, replyFrame = linkframe::FrameOverhead + 1 + 8;
  constexpr int Rounds = 7;
  // 5000 requests over 7 rounds gives 714 per round, and max keeps at least one request when fewer
  // than 7 are asked for.
  const int perRound = std::max(1, requests / Rounds);
  std::vector<double> libraryRates, bareRates, echoRates;
  std::string peerName;
  // Pinning happens before any peer or thread starts, so the simulator and the echo thread inherit
  // the same processor.
  const int processor = pin ? PinToCurrentProcessor() : -1;
  {
    // The unpaced peer lives only inside this block. It, the bare client and the echo are
    // destroyed before the paced peer starts for part (b).
    auto fast = Peer::Start(simPath, 0, 0);
    if (!fast || !ConnectAndLogIn(nci, fast->Port())) {
      std::fprintf(stderr, "cannot reach the peer: %s\n", nci.LastError());
      return 1;
    }
    peerName = fast->Name;
    BareFrameClient bare(fast->Port());
    // Its answer proves the peer has seen the new connection (which logs out).
    if (!bare.LogIn()) {
      std::fprintf(stderr, "the bare client cannot log in\n");
      return 1;
    }
    BareEcho echo(requestFrame, replyFrame);
    for (int round = 0; round < Rounds; ++round) {
      // A new connection logs the board out; each side logs in for its round.
      const auto rate = LibraryLogIn(nci) ? LibraryPollRate(nci, perRound) : std::nullopt;
      const auto bareRate = bare.LogIn() ? bare.Rate(perRound, replyFrame) : std::nullopt;
      // When only one side failed, the message names it: a present library rate means the bare
      // client failed.
      if (!rate || !bareRate) {
        std::fprintf(stderr, "poll failed (%s): %s\n", rate ? "bare client" : "library", nci.LastError());
        return 1;
      }
      libraryRates.push_back(*rate);
      bareRates.push_back(*bareRate);
      echoRates.push_back(echo.Rate(perRound));
    }
    nci.Delete();
  }
  // Each side's median comes from its own 7 rounds, so one slow round does not decide the ratio.
  const double libraryRate = Median(libraryRates), bareRate = Median(bareRates);
  std::printf("(a) 'T' poll over loopback TCP to %s, %d rounds of %d (%zu-byte request frame, %zu-byte reply frame)%s\n",
              peerName.c_str(), Rounds, perRound, requestFrame, replyFrame,
              processor >= 0 ? (", all on processor " + std::to_string(processor)).c_str() : "");
  std::printf("    through the library              %9.0f requests/s (median)\n", libraryRate);
  std::printf("    bare socket, same frames         %9.0f requests/s (median)\n", bareRate);
  std::printf("    library / bare                   %9.1f %%  (aim >= 80 %%)\n", 100.0 * libraryRate / bareRate);
  std::printf("    for scale: in-process echo of the same sizes, no peer logic %.0f round trips/s\n",
              Median(echoRates));

  // (b) Paced event download.
  auto paced = Peer::Start(simPath, events, baud);
  if (!paced) return 1;
  const auto download = ReadEvents(nci, *paced, events);
  if (!download) return 1;
  // At 10 bits a byte, the 70000 event bytes alone already take 70000 * 10 / 38400 = 18.2 s at
  // 38400 baud, before frame overhead.
  const double wireLimit = download->PeerBytes * 10.0 / baud;
  const double bothWays = (download->PeerBytes + download->RequestBytes) * 10.0 / baud;
  std::printf("(b) %d events in %d 'E' requests from %s paced at %d baud\n", events, download->Requests,
              paced->Name.c_str(), baud);
  std::printf("    time                    %9.2f s\n", download->Seconds);
  std::printf("    wire time of the %zu bytes the peer sent %6.2f s (both directions: %.2f s)\n", download->PeerBytes,
              wireLimit, bothWays);
  std::printf("    time / wire time        %9.2f    (aim <= 1.3)\n", download->Seconds / wireLimit);
  return 0;
}
