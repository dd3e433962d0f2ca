// `events download` and `events show` as a user runs them: a child process
// against qr5-sim, the board's log compared with what reached the disk.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/ScratchDir.h"
#include "SimProcess.h"
#include "support/CliRun.h"
#include "support/FaultLog.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The board's log as the simulator lists it, sorted: a multiset to compare.
std::vector<std::string> BoardLog(qr5simtest::SimProcess& sim) {
  const qr5simtest::SimCommandResult listed = sim.Command("events", 10000ms);
  std::vector<std::string> records;
  if (!listed.Ok || listed.Output == "none") return records;
  std::istringstream words(listed.Output);
  for (std::string word; words >> word;) records.push_back(word);
  std::sort(records.begin(), records.end());
  return records;
}

// The raw dump's records in hex, sorted the same way.
std::vector<std::string> DumpRecords(const fs::path& dump) {
  const std::string bytes = ReadText(dump);
  std::vector<std::string> records;
  static const char* const digits = "0123456789ABCDEF";
  for (std::size_t at = 0; at + 14 <= bytes.size(); at += 14) {
    std::string hex;
    for (std::size_t i = at; i < at + 14; ++i) {
      const auto byte = static_cast<unsigned char>(bytes[i]);
      hex += digits[byte >> 4];
      hex += digits[byte & 0x0F];
    }
    records.push_back(hex);
  }
  std::sort(records.begin(), records.end());
  return records;
}

std::vector<fs::path> FilesIn(const fs::path& dir, const std::string& extension) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().extension() == extension) found.push_back(entry.path());
  return found;
}

std::string SimStatus(qr5simtest::SimProcess& sim) { return sim.Command("status").Output; }

class CliEventsTest : public ::testing::Test {
protected:
  void StartSim(std::vector<std::string> extra) {
    std::vector<std::string> args{"--tcp", "0", "--password", "480917", "--intrusion-every", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    Sim = std::make_unique<qr5simtest::SimProcess>(args);
    ASSERT_TRUE(Sim->Start()) << Sim->Error();
    Connection = "--tcp 127.0.0.1:" + std::to_string(Sim->TcpPort()) + " --board-password 480917 ";
  }
  void TearDown() override { Sim.reset(); }

  std::size_t EventReads() const {
    return Sim->CountLines([](const std::string& l) { return l.find("cmd='E'") != std::string::npos; });
  }
  // An event download running on, once the board has answered `reads` event reads (or 15 s passed).
  std::future<TRun> DownloadPastEventReads(const fs::path& file, std::size_t reads) {
    auto download =
        std::async(std::launch::async, [this, file] { return RunCli(Connection + "events download " + file.string()); });
    for (int i = 0; i < 1500 && EventReads() < reads; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return download;
  }

  std::unique_ptr<qr5simtest::SimProcess> Sim;
  std::string Connection;
  testsupport::TScratchDir Scratch{"qr5-cli-events"};
  const fs::path Dir = Scratch.Path();
};

TEST_F(CliEventsTest, DownloadThenShowTheListing) {
  StartSim({"--events", "40", "--events-unordered"});
  const std::vector<std::string> before = BoardLog(*Sim);
  ASSERT_EQ(before.size(), 40u);
  const fs::path file = Dir / "site.fgk";

  const TRun download = RunCli(Connection + "events download " + file.string() + " --note \"north gate\"");
  ASSERT_EQ(download.Exit, 0) << download.Output;
  for (const char* says : {"events: 40", "file: ", "companion: ", "dump: ", "log: cleared"})
    EXPECT_NE(download.Output.find(says), std::string::npos) << says << "\n" << download.Output;
  EXPECT_TRUE(fs::exists(file));
  EXPECT_TRUE(fs::exists(Dir / "site-extio.fgk"));
  const auto dumps = FilesIn(Dir, ".dat");
  ASSERT_EQ(dumps.size(), 1u) << "the dump lies beside the event file";
  EXPECT_EQ(DumpRecords(dumps[0]), before);
  EXPECT_NE(SimStatus(*Sim).find(" events=0 "), std::string::npos) << "the log is cleared";

  const TRun show = RunCli("events show " + file.string());
  ASSERT_EQ(show.Exit, 0) << show.Output;
  EXPECT_EQ(show.Output.rfind("NEVO Dedevure\n\nPrelievo del ", 0), 0u) << show.Output;
  EXPECT_NE(show.Output.find("\nnorth gate\nS/N Qr5-Corvex: "), std::string::npos) << show.Output;
  EXPECT_NE(show.Output.find(" | "), std::string::npos) << "event lines follow the header";

  const fs::path text = Dir / "site.txt";
  const TRun saved = RunCli("events show " + file.string() + " --output " + text.string());
  ASSERT_EQ(saved.Exit, 0) << saved.Output;
  EXPECT_EQ(ReadText(text), show.Output);
}

TEST_F(CliEventsTest, KeepLogLeavesTheBoardsEventsAndRefusedFilesSayWhy) {
  StartSim({"--events", "16"});
  const TRun download = RunCli(Connection + "events download " + (Dir / "a.fgk").string() + " --keep-log");
  ASSERT_EQ(download.Exit, 0) << download.Output;
  EXPECT_NE(download.Output.find("log: kept"), std::string::npos) << download.Output;
  EXPECT_NE(SimStatus(*Sim).find(" events=16 "), std::string::npos);

  std::ofstream(Dir / "short.fgk", std::ios::binary) << std::string("\x1A\x00\x2B\x1A\x14", 5);
  struct TCase {
    std::string Arguments;
    int Exit;
    const char* Says;
    const char* Language = "";
  };
  const TCase cases[] = {
      {"events show " + (Dir / "missing.fgk").string(), 1, "Errore nella lettura del file"},
      {"events show " + (Dir / "short.fgk").string(), 1, "File NON corretto!"},
      {"events show", 2, "wrong number of arguments", "en"},
      {Connection + "events download " + (Dir / "no-such-dir" / "x.fgk").string(), 1, "no-such-dir"},
  };
  for (const TCase& c : cases) {
    const TRun run = RunCli(c.Arguments, true, c.Language);
    EXPECT_EQ(run.Exit, c.Exit) << c.Arguments << "\n" << run.Output;
    EXPECT_NE(run.Output.find(c.Says), std::string::npos) << c.Arguments << "\n" << run.Output;
  }
  EXPECT_NE(SimStatus(*Sim).find(" events=16 "), std::string::npos) << "a failed download keeps the log";
}

// Lost, corrupted and garbled frames: the library repeats, and the file holds
// exactly the board's events, none lost, none doubled.
TEST_F(CliEventsTest, UnderLineFaultsTheFileHoldsExactlyTheBoardsEvents) {
  StartSim({"--events", "3000", "--events-unordered", "--seed", "7", "--drop", "0.15", "--corrupt", "0.1",
            "--garbage", "0.1", "--verbose"});
  const std::vector<std::string> before = BoardLog(*Sim);
  ASSERT_EQ(before.size(), 3000u);
  const fs::path file = Dir / "faults.fgk";

  const TRun download = RunCli(Connection + "events download " + file.string());
  // The clear alone is never repeated (a second one could take newer events):
  // when even the library's own repeats lost it, the files are whole and the
  // board keeps its log.
  const bool cleared = download.Exit == 0;
  SimStatus(*Sim);  // every earlier log line read
  const testsupport::TDropCount drops = testsupport::CountDrops(Sim->Lines());
  EXPECT_GT(drops.Lost, 0) << "the loss was injected";
  EXPECT_GT(drops.Repeated, 0) << "and made up for by repeats";
  if (!cleared) {
    ASSERT_NE(download.Output.find("[5]"), std::string::npos) << download.Output;
  }
  const auto dumps = FilesIn(Dir, ".dat");
  ASSERT_EQ(dumps.size(), 1u);
  EXPECT_EQ(DumpRecords(dumps[0]), before);
  EXPECT_TRUE(fs::exists(file));
  EXPECT_NE(SimStatus(*Sim).find(cleared ? " events=0 " : " events=3000 "), std::string::npos);

  const TRun show = RunCli("events show " + file.string());
  EXPECT_EQ(show.Exit, 0) << show.Output;
}

// A board that vanishes mid-download: no event file, and the log was never
// asked to be cleared.
TEST_F(CliEventsTest, ABoardKilledMidDownloadLeavesNoEventFile) {
  StartSim({"--events", "3000", "--verbose", "--delay", "20"});
  const fs::path file = Dir / "killed.fgk";
  auto download = DownloadPastEventReads(file, 20);
  ASSERT_GE(EventReads(), 20u);
  ::kill(Sim->Pid(), SIGKILL);
  const TRun run = download.get();
  EXPECT_EQ(run.Exit, 1) << run.Output;
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(fs::exists(Dir / "killed-extio.fgk"));
  EXPECT_TRUE(FilesIn(Dir, ".dat").empty());
  EXPECT_EQ(Sim->CountLines([](const std::string& l) { return l.find("cmd='G'") != std::string::npos; }), 0u);
}

// Events the board logs while the download runs are read before the clear:
// nothing is erased unseen, nothing is doubled.
TEST_F(CliEventsTest, EventsLoggedDuringTheDownloadReachTheFileBeforeTheClear) {
  StartSim({"--events", "1500", "--verbose", "--delay", "8"});
  const fs::path file = Dir / "busy.fgk";
  auto download = DownloadPastEventReads(file, 10);
  ASSERT_TRUE(Sim->Command("addevents 3").Ok);
  const std::vector<std::string> all = BoardLog(*Sim);
  ASSERT_EQ(all.size(), 1503u);
  const TRun run = download.get();
  ASSERT_EQ(run.Exit, 0) << run.Output;
  EXPECT_NE(run.Output.find("events: 1503"), std::string::npos) << run.Output;
  const auto dumps = FilesIn(Dir, ".dat");
  ASSERT_EQ(dumps.size(), 1u);
  EXPECT_EQ(DumpRecords(dumps[0]), all) << "every record once";
  EXPECT_NE(SimStatus(*Sim).find(" events=0 "), std::string::npos);
}

// The note lies in the file in the board's 8-bit code page, at most 60
// characters; a character the code page lacks is refused by name.
TEST_F(CliEventsTest, TheNoteIsStoredInTheCodePageOrRefused) {
  StartSim({"--events", "3"});
  std::string sixty;
  for (int i = 0; i < 60; ++i) sixty += "\u00E8";
  const struct {
    std::string note;
    int exit;
    std::string says;  // in the listing, or on standard error
  } cases[] = {
      {"Citt\u00E0 \u20AC", 0, "\nCitt\u00E0 \u20AC\n"},
      {sixty + "xyz", 0, "\n" + sixty + "\n"},
      {"gate \u65E5", 2, "\u65E5"},
  };
  for (const auto& c : cases) {
    const fs::path file = Dir / "note.fgk";
    const TRun download =
        RunCli(Connection + "events download " + file.string() + " --keep-log --note '" + c.note + "'");
    ASSERT_EQ(download.Exit, c.exit) << c.note << "\n" << download.Output;
    if (c.exit != 0) {
      EXPECT_NE(download.Output.find(c.says), std::string::npos) << download.Output;
      continue;
    }
    const TRun show = RunCli("events show " + file.string());
    EXPECT_NE(show.Output.find(c.says), std::string::npos) << show.Output;
  }
}

// A FIFO named as a file would block the open for ever.
TEST_F(CliEventsTest, WhatIsNotARegularFileIsRefusedAtOnce) {
  StartSim({"--events", "3"});
  const fs::path fifo = Dir / "pipe.fgk";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& command : {"events show " + fifo.string(), Connection + "config load " + fifo.string()}) {
    const TRun run = RunCli(command);
    EXPECT_EQ(run.Exit, 1) << command << "\n" << run.Output;
    EXPECT_NE(run.Output.find("non è un file normale"), std::string::npos) << run.Output;
  }
}

}  // namespace
