// The exports of a small event file with its companion, byte for byte, and
// the refusal of a companion that does not belong to its file.

#include <gtest/gtest.h>

#include <filesystem>

#include "EventsTestSupport.h"
#include "common/AtomicFile.h"
#include "events/EventExport.h"

namespace {

// The identity prints as 123.489.ABC.DEF in the JSON export.
const TDeviceIdentity Identity{0xEF, 0xCD, 0xAB, 0x89, 0x34, 0x12, 0x01};
constexpr TDateTime DownloadedAt = 45367.333333333336;  // 2024-03-16 08:00:00
constexpr std::uint32_t At = 1079346030;                // 2024-03-15 10:20:30

// ARM; then Tamper Box, Allarme and EIO1; then only MEMORIA and EIO32.
const TEventRecord Events[] = {MakeEvent(At, 0, 0x02, 0x00), MakeEvent(At + 1, 250, 0x03, 0x01, 0, 0x1),
                               MakeEvent(At + 3, 500, 0x00, 0x20, 0, 0x80000000u)};

// Saves the main file and its companion. The note holds double quotes and byte 0xE8, which the
// JSON export must escape and convert.
std::string SaveFixture(const TScratchDir& dir) {
  const std::string file = dir / "site.fgk";
  std::string error;
  const TEventFileImages images = BuildEventFileImages("cancello \"nord\" \xE8", Identity, DownloadedAt, Events, {});
  EXPECT_TRUE(SaveEventFileImages(file, images, error)) << error;
  return file;
}

std::string Export(const TEventHistory& history, TExportFormat format) {
  std::string text, error;
  EXPECT_TRUE(BuildEventExport(history, format, text, error)) << error;
  return text;
}

TEST(EventExport, CsvHasEveryChannelAndTheCompanionsLines) {
  TScratchDir dir;
  TEventHistory history;
  ASSERT_EQ(LoadEventHistory(SaveFixture(dir), history), TEventFileLoad::Loaded);
  ASSERT_TRUE(history.HasCompanion);
  // CSV rows give the full state at each event: the 11 main channels followed by EIO1 to EIO32
  // from the companion, with times to the millisecond.
  EXPECT_EQ(Export(history, TExportFormat::Csv),
            "time,Out Manomom.,Allarme,Cable Tamper,Tamper Box,ARM,ATM,RES,LOW BAT,SP1,SP2,MEMORIA,"
            "EIO1,EIO2,EIO3,EIO4,EIO5,EIO6,EIO7,EIO8,EIO9,EIO10,EIO11,EIO12,EIO13,EIO14,EIO15,EIO16,"
            "EIO17,EIO18,EIO19,EIO20,EIO21,EIO22,EIO23,EIO24,EIO25,EIO26,EIO27,EIO28,EIO29,EIO30,EIO31,EIO32\n"
            "2024-03-15 10:20:30.000,0,0,0,0,1,0,0,0,0,0,0,"
            "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\n"
            "2024-03-15 10:20:31.250,0,1,0,1,1,0,0,0,0,0,0,"
            "1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\n"
            "2024-03-15 10:20:33.500,0,0,0,0,0,0,0,0,0,0,1,"
            "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1\n");
}

TEST(EventExport, JsonAndVcdOfAFileWithoutCompanion) {
  TScratchDir dir;
  const std::string file = SaveFixture(dir);
  std::filesystem::remove(CompanionFileName(file));
  TEventHistory history;
  ASSERT_EQ(LoadEventHistory(file, history), TEventFileLoad::Loaded);
  ASSERT_FALSE(history.HasCompanion);
  // Without the companion only the 11 main channels are exported. The note's 0xE8 comes out as its
  // two-byte UTF-8 form and its quotes are escaped. "lines" holds the decoder's lines for that
  // event, such as the three restorations when only MEMORIA remains set.
  EXPECT_EQ(Export(history, TExportFormat::Json),
            "{\n"
            "  \"identity\": \"123.489.ABC.DEF\",\n"
            "  \"downloaded\": \"2024-03-16 08:00:00.000\",\n"
            "  \"note\": \"cancello \\\"nord\\\" \xC3\xA8\",\n"
            "  \"channels\": [\"Out Manomom.\", \"Allarme\", \"Cable Tamper\", \"Tamper Box\", \"ARM\", \"ATM\", "
            "\"RES\", \"LOW BAT\", \"SP1\", \"SP2\", \"MEMORIA\"],\n"
            "  \"events\": [\n"
            "    {\"time\": \"2024-03-15 10:20:30.000\", \"values\": [0,0,0,0,1,0,0,0,0,0,0], \"lines\": [\"ARM\"]},\n"
            "    {\"time\": \"2024-03-15 10:20:31.250\", \"values\": [0,1,0,1,1,0,0,0,0,0,0], "
            "\"lines\": [\"Tamper Box\", \"Allarme\"]},\n"
            "    {\"time\": \"2024-03-15 10:20:33.500\", \"values\": [0,0,0,0,0,0,0,0,0,0,1], "
            "\"lines\": [\"Ripristino Tamper Box\", \"Ripristino ARM\", \"Ripristino Allarme\"]}\n"
            "  ]\n"
            "}\n");
  // VCD names its signals '!', '"', '#', then '%', skipping '$'. Times are in ms from the first
  // event, which dumps every value; later stamps list only changed signals. Names turn spaces and
  // dots into '_'.
  EXPECT_EQ(Export(history, TExportFormat::Vcd),
            "$date 2024-03-16 08:00:00.000 $end\n"
            "$version QR5-Corvex Service $end\n"
            "$comment time 0 = 2024-03-15 10:20:30.000 $end\n"
            "$timescale 1ms $end\n"
            "$scope module qr5 $end\n"
            "$var wire 1 ! Out_Manomom_ $end\n"
            "$var wire 1 \" Allarme $end\n"
            "$var wire 1 # Cable_Tamper $end\n"
            "$var wire 1 % Tamper_Box $end\n"
            "$var wire 1 & ARM $end\n"
            "$var wire 1 ' ATM $end\n"
            "$var wire 1 ( RES $end\n"
            "$var wire 1 ) LOW_BAT $end\n"
            "$var wire 1 * SP1 $end\n"
            "$var wire 1 + SP2 $end\n"
            "$var wire 1 , MEMORIA $end\n"
            "$upscope $end\n"
            "$enddefinitions $end\n"
            "#0\n0!\n0\"\n0#\n0%\n1&\n0'\n0(\n0)\n0*\n0+\n0,\n"
            "#1250\n1\"\n1%\n"
            "#3500\n0\"\n0%\n0&\n1,\n");
}

TEST(EventExport, ACompanionThatDoesNotBelongIsRefusedNotLeftOut) {
  TScratchDir dir;
  const std::string file = SaveFixture(dir);
  std::string error;
  // A companion built from only the first two events does not match the three-event main file.
  const TEventFileImages shorter = BuildEventFileImages("", Identity, DownloadedAt, std::span(Events, 2), {});
  ASSERT_TRUE(WriteFileAtomically(CompanionFileName(file), shorter.Companion, error)) << error;
  TEventHistory history;
  ASSERT_EQ(LoadEventHistory(file, history), TEventFileLoad::Loaded);
  // The mismatched companion is not attached, yet an export is refused with an error naming it,
  // and no output file is written.
  EXPECT_FALSE(history.HasCompanion);
  EXPECT_FALSE(WriteEventExport(history, TExportFormat::Csv, dir / "site.csv", error));
  EXPECT_EQ(error, CompanionFileName(file) + ": File NON corretto!");
  EXPECT_FALSE(std::filesystem::exists(dir / "site.csv"));
}

TEST(EventExport, NamesAreQuotedOrMadeSingleWordsAndDumpTimesNeverGoBack) {
  TEventHistory history;
  history.Main.Header.DownloadedAt = 45000.5;
  // The second name holds a comma-free quote and a dot, the first a comma, to exercise both
  // quoting rules.
  history.Main.Channels = {{"a,b", 0x1}, {"say \"hi\" x.y", 0x2}};
  // The second event is older than the first: a file the download did not sort.
  for (const auto& [seconds, value] : {std::pair{10.0, 1}, {5.0, 3}, {12.5, 0}})
    history.Main.Points.push_back({value, 45000 + seconds / 86400});
  // CSV quotes a name that contains a comma or quote and doubles inner quotes. Rows keep the
  // file's order, even when a time goes back.
  EXPECT_EQ(Export(history, TExportFormat::Csv),
            "time,\"a,b\",\"say \"\"hi\"\" x.y\"\n"
            "2023-03-15 00:00:10.000,1,0\n"
            "2023-03-15 00:00:05.000,1,1\n"
            "2023-03-15 00:00:12.500,0,0\n");
  // The 5 s point lies before the first point at 10 s, so its changes are written at #0 rather
  // than at a negative time. The 12.5 s point comes 2500 ms after time 0. VCD keeps commas and
  // quotes in names and replaces only spaces and dots.
  EXPECT_EQ(Export(history, TExportFormat::Vcd),
            "$date 2023-03-15 12:00:00.000 $end\n"
            "$version QR5-Corvex Service $end\n"
            "$comment time 0 = 2023-03-15 00:00:10.000 $end\n"
            "$timescale 1ms $end\n"
            "$scope module qr5 $end\n"
            "$var wire 1 ! a,b $end\n"
            "$var wire 1 \" say_\"hi\"_x_y $end\n"
            "$upscope $end\n"
            "$enddefinitions $end\n"
            "#0\n1!\n0\"\n1\"\n"
            "#2500\n0!\n0\"\n");
}

TEST(EventExport, TheFormatFollowsTheExtension) {
  struct TCase {
    const char* Name;
    bool Known;
    TExportFormat Format;
  };
  const TCase cases[] = {{"a.csv", true, TExportFormat::Csv},
                         {"b.JSON", true, TExportFormat::Json},
                         {"dir.x/c.vcd", true, TExportFormat::Vcd},
                         {"d.txt", false, TExportFormat::Csv},
                         {"vcd", false, TExportFormat::Csv}};
  for (const TCase& c : cases) {
    TExportFormat format = TExportFormat::Csv;
    // The extension decides the format regardless of case, a dot in a directory name does not
    // count, and a name with no extension or an unknown one returns false.
    EXPECT_EQ(ExportFormatForFile(c.Name, format), c.Known) << c.Name;
    if (c.Known) {
      EXPECT_EQ(format, c.Format) << c.Name;
    }
  }
}

}  // namespace
