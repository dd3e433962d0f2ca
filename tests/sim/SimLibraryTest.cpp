// Every request of the message table through the real communication library
// (loaded with dlopen, as the program does) against qr5-sim, on every
// transport; then the same path under injected faults.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "support/ScratchDir.h"
#include "NevoCoInt13.h"
#include "SimProcess.h"

using namespace qr5simtest;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Each request and response is a fixed 242-byte record. Byte 0 holds the command and the payload
// starts at byte 1. The payload length goes at byte 237, so any payload of up to 236 bytes ends
// before the length byte.
constexpr std::size_t RecordSize = 242, LengthOffset = 237;
// The COM number goes into each connection record and into the port map line that Bench writes, so
// the library's COM20 resolves to the simulator's pseudo-terminal.
constexpr int SerialCom = 20;

// The entry points the program calls, bound by name like the program binds them.
class Library {
public:
  // A function-local static, so the library is opened and bound once, on first use, and is shared
  // by every test in the process. Its connection state therefore carries from one test to the
  // next, and each Bench deletes the connection when it ends.
  static Library& Get() {
    static Library library;
    return library;
  }
  bool Loaded() const { return Handle != nullptr; }
  const std::string& LoadError() const { return Error; }

  // Each pointer takes its type from the header's declaration, so a call with the wrong arguments
  // fails to compile. Each stays null until Bind finds its symbol.
  decltype(&::nciSetProtocol) SetProtocol = nullptr;
  decltype(&::nciCreateNewConnection) CreateNewConnection = nullptr;
  decltype(&::nciWaitToConnect) WaitToConnect = nullptr;
  decltype(&::nciSetTxTimeout) SetTxTimeout = nullptr;
  decltype(&::nciConnectedRequest) ConnectedRequest = nullptr;
  decltype(&::nciDeleteConnection) DeleteConnection = nullptr;
  decltype(&::nciLastErrorText) LastErrorText = nullptr;

private:
  // The shared library is looked for in the directory of the simulator's default path. rfind finds
  // the last '/', and substr keeps everything before it.
  Library() {
    const std::string path = SimProcess::DefaultPath();
    const std::string file = path.substr(0, path.rfind('/')) + "/libNevoCoInt13.so";
    // RTLD_NOW resolves all of the library's symbols at load time, so an unresolved dependency
    // shows up here as a load error rather than at the first call.
    Handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!Handle) {
      // The dlerror text is kept for LoadError. Handle stays null, so Loaded() is false and
      // Bench::Connect reports this text.
      Error = ::dlerror();
      return;
    }
    Bind(SetProtocol, "nciSetProtocol");
    Bind(CreateNewConnection, "nciCreateNewConnection");
    Bind(WaitToConnect, "nciWaitToConnect");
    Bind(SetTxTimeout, "nciSetTxTimeout");
    Bind(ConnectedRequest, "nciConnectedRequest");
    Bind(DeleteConnection, "nciDeleteConnection");
    Bind(LastErrorText, "nciLastErrorText");
  }
  // On a symbol that is not found, the name is appended to Error and Handle is cleared, so
  // Loaded() reports false even though dlopen succeeded.
  template <typename F>
  void Bind(F& entry, const char* name) {
    entry = reinterpret_cast<F>(::dlsym(Handle, name));
    if (!entry) {
      Error += std::string(name) + " missing; ";
      Handle = nullptr;
    }
  }
  void* Handle = nullptr;
  std::string Error;
};

// Command and Payload are filled only when Ok. Took is measured whether or not the call succeeded,
// so the fault tests can bound how long a failing request takes.
struct Reply {
  bool Ok = false;
  std::uint8_t Command = 0;
  Bytes Payload;
  std::chrono::milliseconds Took{0};
};

// Builds a zeroed request record, lets the library's ConnectedRequest fill the response record,
// and cuts the reply payload out by the length byte. For example, Exchange('"', {}) sends byte 0 =
// '"' and length 0. A reply with length 4 yields response bytes 1 to 4.
Reply Exchange(std::uint8_t command, const Bytes& payload) {
  std::array<std::uint8_t, RecordSize> request{}, response{};
  request[0] = command;
  std::copy(payload.begin(), payload.end(), request.begin() + 1);
  request[LengthOffset] = static_cast<std::uint8_t>(payload.size());
  Reply reply;
  const auto start = std::chrono::steady_clock::now();
  // This goes through whatever connection the most recent Bench::Connect created on the shared
  // library.
  reply.Ok = Library::Get().ConnectedRequest(request.data(), response.data()) != 0;
  reply.Took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  if (reply.Ok) {
    reply.Command = response[0];
    reply.Payload.assign(response.begin() + 1, response.begin() + 1 + response[LengthOffset]);
  }
  return reply;
}

// A little-endian 16-bit start index followed by an 8-bit count. For example, U16U8(15, 15) gives
// {15, 0, 15}.
Bytes U16U8(std::uint16_t first, std::uint8_t count) {
  return {static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(first >> 8), count};
}
// Little-endian. For example, 123456789 (0x075BCD15) gives {0x15, 0xCD, 0x5B, 0x07}.
Bytes U32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 24)};
}
// The inverse of U32. Only the top byte is widened to uint32 before shifting, because shifting a
// promoted int by 24 could reach the sign bit. The lower bytes shifted by 8 or 16 stay well inside
// int.
std::uint32_t GetU32(const Bytes& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// Each character is XORed with 0xD3, so '4' (0x34) becomes 0xE7. A final 0xD3 is appended, which
// is what a zero byte encodes to.
Bytes LoginPayload(const std::string& password) {
  Bytes payload;
  for (char c : password) payload.push_back(static_cast<std::uint8_t>(c) ^ 0xD3);
  payload.push_back(0xD3);
  return payload;
}

// The numeric values matter: ConnectionRecord writes the kind into byte 522 of the record.
enum Transport : std::uint8_t { Serial = 1, Modem = 2, TcpIp = 3, BridgeTcp = 4, BridgeUdp = 5 };

// Builds a zero-initialised 523-byte connection record. Offsets 0, 4 and 8 get 32-bit
// little-endian values, the host text goes at 218, the port at 418 and the transport kind at 522.
// Because the record starts zeroed, each text stays NUL-terminated as long as it is shorter than
// the gap to the next field.
std::array<std::uint8_t, 523> ConnectionRecord(Transport kind, int port) {
  std::array<std::uint8_t, 523> record{};
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    const Bytes b = U32(v);
    std::copy(b.begin(), b.end(), record.begin() + static_cast<std::ptrdiff_t>(at));
  };
  auto putText = [&](std::size_t at, const std::string& text) {
    std::copy(text.begin(), text.end(), record.begin() + static_cast<std::ptrdiff_t>(at));
  };
  put32(0, SerialCom);
  put32(4, 38400);
  put32(8, 8);
  // Only the modem record fills bytes 16 to 117 and the text at 118. The other kinds leave them
  // zero.
  if (kind == Modem) {
    record[16] = 1;
    putText(18, "0123456789");
    record[117] = 119;
    putText(118, "VP&I2&D0X2K8=532");
  }
  putText(218, "127.0.0.1");
  put32(418, static_cast<std::uint32_t>(port));
  record[522] = kind;
  return record;
}

// One simulator and one library connection to it for a test.
class Bench {
public:
  // Chooses how the simulator is reached. A serial line or modem uses a pseudo-terminal in the
  // scratch directory, mapped as COM20 through a port map file whose path goes into this process's
  // environment, where the loaded library runs. The bridges and TCP pass port 0 so the simulator
  // picks a free port, which Connect reads back. These environment variables stay set for later
  // tests.
  Bench(Transport kind, std::vector<std::string> simArgs, const std::string& name)
      : Kind(kind), Scratch("qr5sim-lib-" + name) {
    const std::string line = (Dir / "tty").string();
    if (kind == Serial || kind == Modem) {
      simArgs.insert(simArgs.end(), {"--pty", line});
      // The modem guard time is 200 on both sides: in the simulator's arguments here and in
      // QR5_MODEM_GUARD_MS for the library.
      if (kind == Modem) simArgs.insert(simArgs.end(), {"--modem", "--modem-guard", "200"});
      std::ofstream(Dir / "ports") << "COM" << SerialCom << "=" << line << "|Simulatore\n";
      ::setenv("QR5_PORTMAP", (Dir / "ports").c_str(), 1);
      ::setenv("QR5_MODEM_GUARD_MS", "200", 1);
    } else if (kind == BridgeUdp) {
      simArgs.insert(simArgs.end(), {"--udp", "0"});
    } else {
      simArgs.insert(simArgs.end(), {"--tcp", "0"});
    }
    // --verbose is needed because the tests read the simulator's log lines through WaitForLine,
    // Lines and RequestsExecutedTwice.
    simArgs.insert(simArgs.end(), {"--verbose", "--intrusion-every", "0"});
    Sim = std::make_unique<SimProcess>(simArgs);
  }
  ~Bench() {
    // Deletes the library's connection before the simulator stops, so the next test starts from no
    // connection on the shared library.
    if (Library::Get().Loaded()) Library::Get().DeleteConnection();
    Sim.reset();
  }

  // Starts the simulator and connects the library to it.
  ::testing::AssertionResult Connect() {
    Library& lib = Library::Get();
    if (!lib.Loaded()) return ::testing::AssertionFailure() << "library: " << lib.LoadError();
    if (!Sim->Start()) return ::testing::AssertionFailure() << "qr5-sim: " << Sim->Error();
    // Only BridgeUdp uses the UDP port. Serial and modem records also get TcpPort() in their port
    // field.
    const int port = Kind == BridgeUdp ? Sim->UdpPort() : Sim->TcpPort();
    const auto record = ConnectionRecord(Kind, port);
    // The protocol is set before the connection is created. The connection is then waited for with
    // a bound of 10000.
    if (!lib.SetProtocol(1) || !lib.CreateNewConnection(record.data()))
      return ::testing::AssertionFailure() << "create: " << lib.LastErrorText();
    if (!lib.WaitToConnect(10000)) return ::testing::AssertionFailure() << "connect: " << lib.LastErrorText();
    return ::testing::AssertionSuccess();
  }

  SimProcess& Simulator() { return *Sim; }

private:
  Transport Kind;
  testsupport::TScratchDir Scratch;
  // Declared after Scratch, so it is initialised only once Scratch exists. The constructor body
  // then uses it. Moving it above Scratch would read an unconstructed member.
  const fs::path Dir = Scratch.Path();
  std::unique_ptr<SimProcess> Sim;
};

// The 54036-byte download image: a 36-byte header the board later reports
// as its version block, with the byte sum at offset 12.
Bytes ApplicationImage() {
  // Bytes from 36 on are i*31+7 truncated to 8 bits. For example, i = 36 gives 1123, stored as 99.
  // Bytes 12 to 35 are still zero when the sum is taken, so the checksum written at offset 12
  // covers the image with its own field as zero.
  Bytes image(54036);
  for (std::size_t i = 36; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 31 + 7);
  const Bytes header = {0x10, 0x20, 0x30, 0x40, 0x00, 0x01, 0x02, 0x03, 0x04, 0x03, 0x02, 0x01};
  std::copy(header.begin(), header.end(), image.begin());
  std::uint32_t sum = 0;
  for (std::uint8_t b : image) sum += b;
  const Bytes checksum = U32(sum);
  std::copy(checksum.begin(), checksum.end(), image.begin() + 12);
  return image;
}

bool SendInBlocks(const Bytes& image, std::uint8_t blockSize) {
  // Rounds the block count up. 54036 bytes in 190-byte blocks is 285 blocks, which is the A=285
  // the counts check expects. 300 bytes in 128-byte blocks is 3. The last block is padded with
  // zeros.
  const auto count = static_cast<std::uint16_t>((image.size() + blockSize - 1) / blockSize);
  if (!Exchange('C', {static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8), blockSize}).Ok)
    return false;
  // Each 'A' payload is the little-endian block index followed by blockSize data bytes. With 190
  // that is 192 bytes, inside the record's payload room. The first failed exchange ends the
  // transfer.
  for (std::uint16_t i = 0; i < count; ++i) {
    Bytes payload{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8)};
    for (std::size_t k = 0; k < blockSize; ++k) {
      const std::size_t at = static_cast<std::size_t>(i) * blockSize + k;
      payload.push_back(at < image.size() ? image[at] : 0);
    }
    if (!Exchange('A', payload).Ok) return false;
  }
  return true;
}

struct TransportCase {
  const char* Name;
  Transport Kind;
};
// Gives gtest the case name to print instead of raw bytes.
void PrintTo(const TransportCase& c, std::ostream* out) { *out << c.Name; }

class EveryRequest : public ::testing::TestWithParam<TransportCase> {};

}  // namespace

TEST_P(EveryRequest, MakesARoundTripThroughTheLibrary) {
  // With 20 events, the status record reports 20 in byte 0 and in bytes 1 to 2. The 'E' reads
  // later return 15 entries from index 0 and then only the 5 that remain from index 15.
  Bench bench(GetParam().Kind, {"--events", "20", "--reboot-ms", "300"}, GetParam().Name);
  ASSERT_TRUE(bench.Connect());

  Reply r = Exchange('"', {});
  ASSERT_TRUE(r.Ok);
  EXPECT_EQ(r.Command, '"');
  EXPECT_EQ(r.Payload, (Bytes{4, 3, 2, 1}));
  r = Exchange('@', {});
  ASSERT_TRUE(r.Ok);
  EXPECT_EQ(r.Payload.size(), 0u);  // refused before the login
  r = Exchange('#', LoginPayload("480917"));
  ASSERT_TRUE(r.Ok);
  ASSERT_EQ(r.Payload, (Bytes{1}));

  r = Exchange('@', {});
  ASSERT_TRUE(r.Ok && r.Command == '@' && r.Payload.size() == 74u);
  EXPECT_EQ(r.Payload[0], 20);
  EXPECT_EQ(r.Payload[1] | (r.Payload[2] << 8), 20);
  r = Exchange('T', {});
  EXPECT_TRUE(r.Ok && r.Command == 'T' && r.Payload.size() == 8u);

  // The configuration is read, its first byte changed from 75 to 90, written with 'R' and followed
  // by 'U'. The next 'S' must return exactly the changed 70 bytes.
  r = Exchange('S', {});
  ASSERT_TRUE(r.Ok && r.Command == 'S' && r.Payload.size() == 70u);
  EXPECT_EQ(r.Payload[0], 75);
  Bytes config = r.Payload;
  config[0] = 90;
  EXPECT_TRUE(Exchange('R', config).Ok);
  EXPECT_TRUE(Exchange('U', {}).Ok);
  r = Exchange('S', {});
  ASSERT_TRUE(r.Ok);
  EXPECT_EQ(r.Payload, config);

  EXPECT_TRUE(Exchange('D', U32(123456789)).Ok);
  // 'J' must return the value 'D' set, or at most 5 more.
  r = Exchange('J', {});
  ASSERT_TRUE(r.Ok && r.Command == 'J' && r.Payload.size() == 4u);
  EXPECT_GE(GetU32(r.Payload, 0), 123456789u);
  EXPECT_LE(GetU32(r.Payload, 0), 123456789u + 5);

  // Log entries are 14 bytes each.
  r = Exchange('E', U16U8(0, 15));
  ASSERT_TRUE(r.Ok);
  EXPECT_EQ(r.Payload.size(), 15u * 14);
  r = Exchange('E', U16U8(15, 15));
  ASSERT_TRUE(r.Ok);
  EXPECT_EQ(r.Payload.size(), 5u * 14);  // only what the log holds
  EXPECT_TRUE(Exchange('G', {}).Ok);
  r = Exchange('@', {});
  ASSERT_TRUE(r.Ok && r.Payload.size() == 74u);
  // After 'G', the 16-bit count in status bytes 1 to 2 reads 0.
  EXPECT_EQ(r.Payload[1] | (r.Payload[2] << 8), 0);

  // A short acquisition: 25 samples (200 ms), no trigger, mark at 10.
  EXPECT_TRUE(Exchange('P', {25, 0, 0xFF, 0, 0, 10, 0}).Ok);
  std::uint8_t flags = 0;
  // Polls every 50 ms, up to 60 times (about 3 s), until both top bits of status byte 35 are set.
  for (int i = 0; i < 60 && (flags & 0xC0) != 0xC0; ++i) {
    std::this_thread::sleep_for(50ms);
    r = Exchange('@', {});
    if (r.Ok && r.Payload.size() == 74u) flags = r.Payload[35];
  }
  ASSERT_EQ(flags & 0xC0, 0xC0);
  // Samples are 16 bytes each. 25 were taken, so index 24 is the last one.
  r = Exchange('Q', U16U8(0, 8));
  EXPECT_TRUE(r.Ok && r.Payload.size() == 8u * 16);
  r = Exchange('Q', U16U8(24, 1));
  EXPECT_TRUE(r.Ok && r.Payload.size() == 16u);

  // A whole application image; its header comes back as the version block.
  const Bytes image = ApplicationImage();
  // 285 blocks of 190 bytes. After 'B', 'V' must return the image's first 36 bytes.
  ASSERT_TRUE(SendInBlocks(image, 190));
  EXPECT_TRUE(Exchange('B', {}).Ok);
  r = Exchange('V', {});
  ASSERT_TRUE(r.Ok && r.Payload.size() == 36u);
  EXPECT_TRUE(std::equal(r.Payload.begin(), r.Payload.end(), image.begin()));

  r = Exchange('%', {1, 0, 0x00, 0x10, 0, 0, 16, 0});  // dump 16 bytes of the status record
  ASSERT_TRUE(r.Ok && r.Payload.size() == 16u + 8);
  // The dump answers with 8 bytes before the data. The first dumped byte is the status record's
  // event count, 20.
  EXPECT_EQ(r.Payload[8], 20);
  r = Exchange('%', {1, 2, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00});  // RAM test, 64 KiB at 0x20000
  ASSERT_TRUE(r.Ok && r.Payload.size() == 8u);
  EXPECT_EQ(GetU32(r.Payload, 2), 0u);
  const std::string line = "status";
  // Terminal request: 5, the text's length, the text, then a zero byte. The reply echoes 5, and
  // the text from byte 2 on must show the login.
  Bytes terminal{5, static_cast<std::uint8_t>(line.size())};
  terminal.insert(terminal.end(), line.begin(), line.end());
  terminal.push_back(0);
  r = Exchange('%', terminal);
  ASSERT_TRUE(r.Ok && r.Payload.size() >= 3 && r.Payload[0] == 5);
  EXPECT_NE(std::string(r.Payload.begin() + 2, r.Payload.end()).find("login=yes"), std::string::npos);

  // The simulator saw each request once, in order.
  const SimCommandResult counts = bench.Simulator().Command("counts");
  // The trailing space keeps "R=1" from matching a larger count such as "R=12".
  EXPECT_NE(counts.Output.find("R=1 "), std::string::npos) << counts.Output;
  EXPECT_NE(counts.Output.find("B=1 "), std::string::npos) << counts.Output;
  EXPECT_NE(counts.Output.find("A=285 "), std::string::npos) << counts.Output;

  // Firmware last: the board restarts, and the library finds it again by
  // itself, logged in by its replay, with the image's first word as version.
  EXPECT_TRUE(SendInBlocks(Bytes(300, 0xA5), 128));
  EXPECT_TRUE(Exchange('X', {}).Ok);
  ASSERT_TRUE(bench.Simulator().WaitForLine([](const std::string& l) { return l == "RESTARTED"; }, 3000ms));
  // After the restart a modem's call is dropped and it echoes what it is
  // sent: an echo of a request is never taken for a reply, and the library
  // dials again.
  r = {};
  // Up to 20 attempts, since requests may fail while the library reconnects after the restart.
  for (int i = 0; i < 20 && !(r.Ok && r.Payload.size() == 4u); ++i) r = Exchange('"', {});
  ASSERT_TRUE(r.Ok);
  EXPECT_EQ(r.Payload, (Bytes{0xA5, 0xA5, 0xA5, 0xA5}));
  r = Exchange('@', {});
  EXPECT_TRUE(r.Ok && r.Payload.size() == 74u);
}

// The lambda gives each case its name as the test name suffix, which is why the names use
// underscores.
INSTANTIATE_TEST_SUITE_P(Transports, EveryRequest,
                         ::testing::Values(TransportCase{"tcp", TcpIp}, TransportCase{"bridge_tcp", BridgeTcp},
                                           TransportCase{"bridge_udp", BridgeUdp},
                                           TransportCase{"serial", Serial}, TransportCase{"modem", Modem}),
                         [](const auto& info) { return std::string(info.param.Name); });

namespace {

// Executed requests per connection, from the verbose log: a sequence number
// executed twice on one connection means a retry was executed again. Logins
// are left out: the board runs every login on purpose.
std::vector<std::string> RequestsExecutedTwice(const std::vector<std::string>& log) {
  // Sequence numbers are tracked per connection. A CONNECT line clears the set, so a number reused
  // on a new connection is not counted. For example, "REQ seq=17 cmd='S'" yields "17", and a
  // second such line before the next CONNECT is reported.
  std::vector<std::string> twice;
  std::set<std::string> seen;
  for (const std::string& line : log) {
    if (line.rfind("CONNECT ", 0) == 0) seen.clear();
    if (line.rfind("REQ seq=", 0) != 0 || line.find(" cmd='#'") != std::string::npos) continue;
    const std::string seq = line.substr(8, line.find(' ', 8) - 8);
    if (!seen.insert(seq).second) twice.push_back(line);
  }
  return twice;
}

struct FaultCase {
  const char* Name;
  Transport Kind;
  std::vector<std::string> Args;
  const char* Witness;  // a log line showing the fault really happened
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.Name; }

class UnderFaults : public ::testing::TestWithParam<FaultCase> {};

}  // namespace

TEST_P(UnderFaults, RequestsFailCleanlyOrSucceedRightAndRunOnce) {
  const FaultCase& fault = GetParam();
  std::vector<std::string> args = fault.Args;
  // A fixed seed makes the simulator's random faults fall the same way on every run.
  args.insert(args.end(), {"--seed", "5"});
  Bench bench(fault.Kind, args, fault.Name);
  ASSERT_TRUE(bench.Connect());
  // Each request may take at most Budget + 1500 = 3000 ms, checked below.
  constexpr int Budget = 1500;
  ASSERT_TRUE(Library::Get().SetTxTimeout(Budget));

  bool loggedIn = false;
  // Faults are active from the first request, so the login is retried up to 10 times.
  for (int attempt = 0; attempt < 10 && !loggedIn; ++attempt) {
    const Reply r = Exchange('#', LoginPayload("480917"));
    loggedIn = r.Ok && r.Payload == Bytes{1};
  }
  ASSERT_TRUE(loggedIn);
  Reply r;
  for (int attempt = 0; attempt < 10 && !(r.Ok && r.Payload.size() == 70u); ++attempt) r = Exchange('S', {});
  ASSERT_TRUE(r.Ok && r.Payload.size() == 70u);
  Bytes config = r.Payload;

  // Values the board may hold: the last one confirmed, and any sent after it
  // whose request failed at our end (it may have run and lost its reply).
  std::set<int> possibleLevels{config[0]};
  int succeeded = 0, total = 0;
  for (int i = 0; i < 40; ++i) {
    // Cycles through R, S, @ and T, so the 40 iterations make 10 of each.
    const int kind = i % 4;
    ++total;
    if (kind == 0) {
      config[0] = static_cast<std::uint8_t>(100 + i);
      r = Exchange('R', config);
      // For example, if setting 100 fails, the set becomes {old, 100}. An 'S' returning 100 then
      // passes and narrows the set to {100}.
      if (r.Ok) possibleLevels = {config[0]};
      else possibleLevels.insert(config[0]);
    } else if (kind == 1) {
      r = Exchange('S', {});
      if (r.Ok) {
        ASSERT_EQ(r.Command, 'S');
        ASSERT_EQ(r.Payload.size(), 70u);
        EXPECT_TRUE(possibleLevels.count(r.Payload[0])) << "stale configuration " << int(r.Payload[0]);
        possibleLevels = {r.Payload[0]};
      }
    } else if (kind == 2) {
      r = Exchange('@', {});
      if (r.Ok) {
        EXPECT_EQ(r.Command, '@');
        EXPECT_EQ(r.Payload.size(), 74u);
      }
    } else {
      r = Exchange('T', {});
      if (r.Ok) {
        EXPECT_EQ(r.Command, 'T');
        EXPECT_EQ(r.Payload.size(), 8u);
      }
    }
    succeeded += r.Ok ? 1 : 0;
    // Within its time-out, with room for a reconnection and a busy machine.
    EXPECT_LE(r.Took.count(), Budget + 1500) << "request " << i;
  }
  // At least half must succeed, which is 20 of 40.
  EXPECT_GE(succeeded * 2, total) << succeeded << " of " << total;
  bench.Simulator().Command("counts");  // flushes the log up to here
  const auto log = bench.Simulator().Lines();
  // No request other than a login may have run twice on one connection.
  EXPECT_EQ(RequestsExecutedTwice(log), std::vector<std::string>{});
  EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                          [&](const std::string& l) { return l.find(fault.Witness) != std::string::npos; }))
      << "no '" << fault.Witness << "' in the log";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UnderFaults,
    ::testing::Values(FaultCase{"drop", TcpIp, {"--drop", "0.2"}, "DROP reply"},
                      FaultCase{"corrupt", TcpIp, {"--corrupt", "0.25"}, "CORRUPT reply"},
                      FaultCase{"garbage", TcpIp, {"--garbage", "0.5"}, "GARBAGE "},
                      FaultCase{"delay", TcpIp, {"--delay", "500"}, "DUP seq="},  // the library's retry
                      FaultCase{"disconnect", TcpIp, {"--disconnect-after", "7"}, "DISCONNECT tcp"},
                      FaultCase{"udp_drop", BridgeUdp, {"--drop", "0.2"}, "DROP request"},
                      FaultCase{"udp_silence", BridgeUdp, {"--disconnect-after", "15"}, "SILENT dropped"},
                      FaultCase{"serial_garbage", Serial, {"--garbage", "0.3", "--corrupt", "0.1"}, "GARBAGE "},
                      // Replies in pieces, as a serial device server forwards them.
                      FaultCase{"udp_split", BridgeUdp, {"--split", "12", "--garbage", "0.3", "--corrupt", "0.1"}, "GARBAGE "},
                      FaultCase{"tcp_split", TcpIp, {"--split", "20", "--garbage", "0.3"}, "GARBAGE "},
                      FaultCase{"serial_split", Serial, {"--split", "8", "--garbage", "0.3"}, "GARBAGE "}),
    [](const auto& info) { return std::string(info.param.Name); });

// The board is stopped and then resumed. The login made before the stop must still hold, since no
// new login is sent before the status read that needs one.
TEST(StoppedBoard, RequestsFailWithinTheirTimeOutAndWorkAgainAfterResume) {
  Bench bench(TcpIp, {}, "stopped");
  ASSERT_TRUE(bench.Connect());
  ASSERT_TRUE(Library::Get().SetTxTimeout(1000));
  ASSERT_TRUE(Exchange('#', LoginPayload("480917")).Ok);
  ASSERT_EQ(bench.Simulator().Command("stop").Reply, "OK");
  const Reply lost = Exchange('@', {});
  EXPECT_FALSE(lost.Ok);
  // A 1000 ms time-out must end the failed request within 2500 ms.
  EXPECT_LE(lost.Took.count(), 2500);
  ASSERT_EQ(bench.Simulator().Command("resume").Reply, "OK");
  const Reply back = Exchange('@', {});
  EXPECT_TRUE(back.Ok && back.Payload.size() == 74u);
  // A refusal the program could not tell from success is silence: the library reports failure.
  ASSERT_EQ(bench.Simulator().Command("disconnect").Reply, "OK");
  // Waits for the simulator to log the closed TCP connection before the next request, so the
  // request is sent after the disconnect.
  EXPECT_TRUE(bench.Simulator().WaitForLine([](const std::string& l) { return l.rfind("CLOSE tcp", 0) == 0; }));
  // Block index 0 with three data bytes, sent with no 'C' to begin a transfer.
  const Reply blockWithoutBegin = Exchange('A', {0, 0, 1, 2, 3});
  EXPECT_FALSE(blockWithoutBegin.Ok);
}
