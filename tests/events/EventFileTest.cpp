/*
 * Checks the event file writer and reader against byte images built here by hand. Header, Point,
 * ChartBlock and Channel lay out each piece little-endian, and ExpectedMain and ExpectedCompanion
 * join the pieces in file order. BuildEventFileImages must produce exactly those bytes,
 * ParseEventFile and LoadEventFile must read them back, and SaveEventFileImages must put the main
 * file and its -extio companion side by side. The remaining tests cut, patch or pad a good image
 * to show which damaged or oversized inputs are refused, and with what reason.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "events/EventFile.h"
#include "events/EventsTestSupport.h"

namespace {

const TDeviceIdentity Identity{0xEF, 0xCD, 0xAB, 0x89, 0x34, 0x12, 0x01};
const std::string LongNote = std::string(59, 'n') + "\xE8" + "X";  // 61 bytes, the 60th is 'è'
// Written as the eight raw bytes of this double at header offset 16, so the read test can compare
// it exactly.
const TDateTime DownloadedAt = 41705.654282407404;
// Three report lines, the middle one empty; each is written followed by CR LF, which gives
// ReportText.
const std::vector<std::string> Report{"nota", "", "Rt: 44"};

// The first event fills every field with distinct values, so each one shows up in its own series.
// The third and fourth arguments land in the main file's first series, the fifth in its second
// series, and the sixth in the companion's only series.
std::vector<TEventRecord> TwoEvents() {
  return {MakeEvent(86400, 500, 0x82, 0x21, 0x1234, 0x80000001u), MakeEvent(3600, 0, 0x01, 0x00, 7, 2)};
}

std::string Header() {
  // A 176-byte header, zero wherever nothing is set. It holds the signature in bytes 0-3, version
  // 20 at byte 4, the identity's middle word at 8-9 and its low word at 12-15 (little-endian, so
  // 0x1234 and 0x89ABCDEF), and the download time at 16-23.
  std::string h(176, '\0');
  // The explicit length 4 is needed because the literal holds a zero byte, which would otherwise
  // end the string after one character.
  h.replace(0, 4, "\x1A\x00\x2B\x1A", 4);
  h[4] = 20;
  h[8] = 0x34;
  h[9] = 0x12;
  h.replace(12, 4, "\xEF\xCD\xAB\x89");
  h.replace(16, 8, Le64(DownloadedAt));
  // The note's length byte sits at 29 and its bytes start at 30; only 60 of LongNote's 61 bytes
  // fit.
  h[29] = 60;
  h.replace(30, 60, LongNote.substr(0, 60));
  return h;
}

// One 16-byte point: the value as a 32-bit word, four zero bytes, then the time as a double.
std::string Point(std::uint32_t value, double time) { return Le32(value) + std::string(4, '\0') + Le64(time); }

std::string ChartBlock() {
  // 24 bytes in all (8 + 6 + 2 + 8), the 24 that ChannelCountOffset steps over. The first literal
  // needs its explicit length 8 because it contains zero bytes.
  return std::string("\xFF\xFF\xFF\xFF\x50\0\0\0", 8) + std::string(6, '\0') + "\xF0\x3F" + std::string(8, '\0');
}

std::string Channel(std::uint32_t kind, const std::string& name, std::uint32_t mask) {
  // Each channel takes 52 bytes: the 4-byte kind word put in front, then 48 bytes. These hold the
  // name's length at 8, the name from 9, the mask little-endian at 40 and a 1 at 44. A name longer
  // than 31 bytes would run into the mask.
  std::string record(48, '\0');
  record[8] = static_cast<char>(name.size());
  record.replace(9, name.size(), name);
  record.replace(40, 4, Le32(mask));
  record[44] = 1;
  return Le32(kind) + record;
}

// The first event's 86400 and 500 become 86400.5 seconds, and dividing by 86400 seconds a day
// gives 1.0000058 days. TimeB uses the same base with 3600 seconds, 0.041667 days.
const double TimeA = 32874.0 + 86400.5 / 86400.0;
const double TimeB = 32874.0 + 3600.0 / 86400.0;
const std::string ReportText = "nota\r\n\r\nRt: 44\r\n";

std::string ExpectedMain() {
  std::string f = Header();
  // Each series starts with a length word of 32, for two points of 16 bytes. The first series
  // packs the event's third argument in the low byte and its fourth in bits 16-23, so 0x82 and
  // 0x21 give 0x210082. The second series carries the fifth argument.
  f += Le32(32) + Point(0x210082, TimeA) + Point(0x000001, TimeB);
  f += Le32(32) + Point(0x1234, TimeA) + Point(7, TimeB);
  // 13 channels follow: two of kind 2, then the eleven of kind 0 that the reader keeps.
  f += ChartBlock() + Le32(13);
  f += Channel(2, "LF", 1) + Channel(2, "HF", 2);
  f += Channel(0, "Out Manomom.", 0x20000) + Channel(0, "Allarme", 0x10000) + Channel(0, "Cable Tamper", 0x80) +
       Channel(0, "Tamper Box", 0x1) + Channel(0, "ARM", 0x2) + Channel(0, "ATM", 0x4) + Channel(0, "RES", 0x8) +
       Channel(0, "LOW BAT", 0x10) + Channel(0, "SP1", 0x80000) + Channel(0, "SP2", 0x100000) +
       Channel(0, "MEMORIA", 0x200000);
  // A zero word after the channels, then the report text up to the end of the file.
  return f + Le32(0) + ReportText;
}

std::string ExpectedCompanion() {
  std::string f = Header();
  // The companion carries only the sixth argument, 0x80000001 and 2, and its second series is
  // empty (length 0).
  f += Le32(32) + Point(0x80000001u, TimeA) + Point(2, TimeB);
  f += Le32(0) + ChartBlock() + Le32(32);
  // Channel i+1 masks bit i, so EIO1 has 1 and EIO32 has 0x80000000.
  for (int i = 0; i < 32; ++i) f += Channel(0, "EIO" + std::to_string(i + 1), 1u << i);
  return f + Le32(0) + ReportText;
}

TEventFileImages FixtureImages() {
  const auto events = TwoEvents();
  return BuildEventFileImages(LongNote, Identity, DownloadedAt, events, Report);
}

// Where the channel count lies in a file holding `events` points in both series.
std::size_t ChannelCountOffset(std::size_t events) { return 176 + 4 + 16 * events + 4 + 16 * events + 24; }

}  // namespace

TEST(EventFile, BothFilesAreWrittenByteForByte) {
  const TEventFileImages images = FixtureImages();
  // Whole-image equality, so any shifted offset or stray byte in either file fails here.
  EXPECT_EQ(images.Main, ExpectedMain());
  EXPECT_EQ(images.Companion, ExpectedCompanion());
}

TEST(EventFile, BothFilesReadBackWithTheNoteCutToSixtyBytes) {
  const TEventFileImages images = FixtureImages();
  TEventFileData main;
  ASSERT_EQ(ParseEventFile(images.Main, main), TEventFileLoad::Loaded);
  // The reader returns the 60 stored bytes, ending in the 0xE8 byte.
  EXPECT_EQ(main.Header.Note, LongNote.substr(0, 60));
  EXPECT_EQ(main.Header.IdentityMid, 0x1234);
  EXPECT_EQ(main.Header.IdentityLow, 0x89ABCDEFu);
  EXPECT_EQ(main.Header.DownloadedAt, DownloadedAt);
  ASSERT_EQ(main.Points.size(), 2u);
  EXPECT_EQ(main.Points[0].Value, 0x210082);
  EXPECT_EQ(main.Points[1].Time, TimeB);
  // LF and HF, of kind 2, are dropped, so index 0 is the first kind-0 channel.
  ASSERT_EQ(main.Channels.size(), 11u) << "digital channels only";
  EXPECT_EQ(main.Channels[0].Name, "Out Manomom.");
  EXPECT_EQ(main.Channels[10].Mask, 0x200000u);

  TEventFileData companion;
  ASSERT_EQ(ParseEventFile(images.Companion, companion), TEventFileLoad::Loaded);
  ASSERT_EQ(companion.Channels.size(), 32u);
  EXPECT_EQ(companion.Channels[31].Name, "EIO32");
  EXPECT_EQ(companion.Channels[31].Mask, 0x80000000u);
  // The cast compares the stored value as 32 unsigned bits, which matters because 0x80000001 has
  // the top bit set.
  EXPECT_EQ(static_cast<std::uint32_t>(companion.Points[0].Value), 0x80000001u);
}

TEST(EventFile, SavingPutsBothFilesInPlaceAndLoadingReadsThemFromDisk) {
  TScratchDir dir;
  const TEventFileImages images = FixtureImages();
  std::string error;
  ASSERT_TRUE(SaveEventFileImages(dir / "imp.fgk", images, error)) << error;
  EXPECT_EQ(ReadBytes(dir / "imp.fgk"), images.Main);
  EXPECT_EQ(ReadBytes(dir / "imp-extio.fgk"), images.Companion);
  EXPECT_EQ(dir.FileCount(), 2) << "no temporary file left behind";
  TEventFileData data;
  EXPECT_EQ(LoadEventFile(dir / "imp.fgk", data), TEventFileLoad::Loaded);
  // A missing file gives CannotOpen rather than NotValid.
  EXPECT_EQ(LoadEventFile(dir / "missing.fgk", data), TEventFileLoad::CannotOpen);

  // With the directory absent, saving fails and the error names the companion's path.
  EXPECT_FALSE(SaveEventFileImages(dir / "no/such/dir/imp.fgk", images, error));
  EXPECT_NE(error.find("no/such/dir/imp-extio.fgk"), std::string::npos) << error;
}

TEST(EventFile, CompanionNames) {
  const struct {
    const char* file;
    const char* companion;
  } cases[] = {
      {"/dati/imp.fgk", "/dati/imp-extio.fgk"},
      {"/dati/imp.2014.fgk", "/dati/imp.2014-extio.fgk"},
      {"gate.12.12.2026.fgk", "gate.12.12.2026-extio.fgk"},
      {"gate.13.12.2026.fgk", "gate.13.12.2026-extio.fgk"},
      {"/dati/imp", "/dati/imp-extio"},
      {"/v1.2/imp", "/v1.2/imp-extio"},
      {"/v1.2/imp.fgk", "/v1.2/imp-extio.fgk"},
  };
  // The suffix goes before the final extension of the last path component, or at the end when that
  // component has none. Earlier dots in the name and dots in a directory stay where they are.
  for (const auto& c : cases) EXPECT_EQ(CompanionFileName(c.file), c.companion) << c.file;
}

TEST(EventFile, ShortOrLyingFilesAreRefused) {
  const std::string good = FixtureImages().Main;
  // For two points per series the count word sits at 272; adding its 4 bytes and 13 channels of 52
  // bytes gives 952.
  const std::size_t channelsEnd = ChannelCountOffset(2) + 4 + 13 * 52;
  TEventFileData data;
  // Every prefix from the empty string up to 951 bytes is refused.
  for (std::size_t size = 0; size < channelsEnd; ++size)
    ASSERT_EQ(ParseEventFile(good.substr(0, size), data), TEventFileLoad::NotValid) << "cut at " << size;
  // The trailing zero word and the report may be missing altogether.
  EXPECT_EQ(ParseEventFile(good.substr(0, channelsEnd), data), TEventFileLoad::Loaded) << "the rest is not read";

  // Overwrites bytes in a copy of the good image at the given offset, keeping its size.
  auto patched = [&good](std::size_t offset, const std::string& bytes) {
    std::string copy = good;
    copy.replace(offset, bytes.size(), bytes);
    return copy;
  };
  // The version is at byte 4, the last signature byte at 3, and the first series' length at 176.
  // The second series' length is at 212 (176 + 4 + 32) and the channel count at 272. A length of
  // 31 is not a whole number of 16-byte points.
  const struct {
    const char* what;
    std::string bytes;
  } lying[] = {
      {"version 19", patched(4, "\x13")},
      {"version 21", patched(4, "\x15")},
      {"signature", patched(3, "\x1B")},
      {"series 1 beyond the end", patched(176, Le32(0xFFFFFFF0u))},
      {"series 1 not whole points", patched(176, Le32(31))},
      {"series 2 beyond the end", patched(176 + 36, Le32(0x7FFFFFFFu))},
      {"channel count beyond the end", patched(ChannelCountOffset(2), Le32(0xFFFFFFFFu))},
  };
  for (const auto& c : lying) {
    std::string why;
    // Each refusal must also fill the optional reason.
    EXPECT_EQ(ParseEventFile(c.bytes, data, &why), TEventFileLoad::NotValid) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
  }
}

// A file no board can produce: more points than a log holds, or more channels
// than a file lists. Refused with the reason, before anything is decoded.
TEST(EventFile, FilesBeyondWhatABoardProducesAreRefusedWithTheReason) {
  // The series sizes go one point past MaxFileEvents, at 16 bytes a point. The tail is the chart
  // block, a zero channel count and the closing zero word.
  const std::string head = Header();
  const std::string points = Le32((MaxFileEvents + 1) * 16) + std::string((MaxFileEvents + 1) * 16, '\0');
  const std::string fullSeries = Le32(MaxFileEvents * 16) + std::string(MaxFileEvents * 16, '\0');
  const std::string tail = ChartBlock() + Le32(0) + Le32(0);
  // The channel case follows the count 257 with 257 four-byte words.
  const struct {
    const char* what;
    std::string bytes;
    TEventFileLoad load;
    const char* says;
  } cases[] = {
      {"a full log", head + fullSeries + fullSeries + tail, TEventFileLoad::Loaded, ""},
      {"one point too many", head + points + Le32(0) + tail, TEventFileLoad::NotValid, "più eventi"},
      {"series 2 too long", head + Le32(0) + points + tail, TEventFileLoad::NotValid, "più eventi"},
      {"too many channels", head + Le32(0) + Le32(0) + ChartBlock() + Le32(257) + std::string(257 * 4, '\1'),
       TEventFileLoad::NotValid, "canali"},
  };
  TScratchDir dir;
  for (const auto& c : cases) {
    // The ofstream temporary is flushed and closed at the end of the statement, before
    // LoadEventFile opens the file.
    std::ofstream(dir / "crafted.fgk", std::ios::binary) << c.bytes;
    TEventFileData data;
    std::string why;
    EXPECT_EQ(LoadEventFile(dir / "crafted.fgk", data, &why), c.load) << c.what;
    EXPECT_NE(why.find(c.says), std::string::npos) << c.what << ": " << why;
  }

  // A genuine start with a report longer than any: refused alike from bytes.
  std::string why;
  TEventFileData parsed;
  // cases[0] is a full log that loads. With 2 MiB of report after it, ParseEventFile refuses the
  // same bytes, with no file involved.
  EXPECT_EQ(ParseEventFile(cases[0].bytes + std::string(2u * 1024 * 1024, 'r'), parsed, &why),
            TEventFileLoad::NotValid);

  // Larger than any event file: refused by its size, never read.
  std::filesystem::resize_file(dir / "crafted.fgk", 64u * 1024 * 1024);
  TEventFileData data;
  // resize_file keeps the last case's bytes at the front and zero-fills the rest up to 64 MiB, so
  // the refusal rests on the size alone.
  EXPECT_EQ(LoadEventFile(dir / "crafted.fgk", data, &why), TEventFileLoad::NotValid);
  EXPECT_NE(why.find("più grande"), std::string::npos) << why;
  // EventFileInvalidText puts the fixed heading on its own line above the reason.
  EXPECT_EQ(EventFileInvalidText(why), "File NON corretto!\n" + why);

  // A FIFO would block the open for ever.
  ASSERT_EQ(::mkfifo((dir / "pipe.fgk").c_str(), 0600), 0);
  // The pipe is reported as CannotOpen, with a reason saying it is not a regular file.
  EXPECT_EQ(LoadEventFile(dir / "pipe.fgk", data, &why), TEventFileLoad::CannotOpen);
  EXPECT_NE(why.find("non è un file normale"), std::string::npos) << why;
}

TEST(EventFile, AnUnknownChannelKindTakesOnlyItsKindWord) {
  std::string file = FixtureImages().Main;
  const std::size_t at = ChannelCountOffset(2);
  // The count goes from 13 to 14, and a lone word of kind 1 is inserted right after it, ahead of
  // LF.
  file.replace(at, 4, Le32(14));
  file.insert(at + 4, Le32(1));
  TEventFileData data;
  ASSERT_EQ(ParseEventFile(file, data), TEventFileLoad::Loaded);
  // Still eleven: the unknown channel used up four bytes and produced nothing, so the records
  // after it stay aligned and MEMORIA is still last.
  EXPECT_EQ(data.Channels.size(), 11u);
  EXPECT_EQ(data.Channels.back().Name, "MEMORIA");
}

TEST(EventFile, NoEventsGiveEmptySeriesThatLoad) {
  // An empty note, no events and no report lines.
  const auto images = BuildEventFileImages("", Identity, DownloadedAt, {}, {});
  TEventFileData data;
  ASSERT_EQ(ParseEventFile(images.Main, data), TEventFileLoad::Loaded);
  EXPECT_TRUE(data.Points.empty());
  EXPECT_EQ(data.Header.Note, "");
}
