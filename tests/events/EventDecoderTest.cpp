/*
 * Checks the listing that DecodeEvents builds from an event file. It starts with six header lines:
 * title, blank, download time, note, serial number and blank. Then each change of a reported
 * channel gives one line stamped with its point's time, further changes in the same point are
 * indented under it, and a channel that drops is shown as its restoration. The points come from a
 * real file header with test points swapped in.
 */
#include <gtest/gtest.h>

#include "events/EventDecoder.h"
#include "events/EventFile.h"

namespace {

// Builds a time in March 2014 with zero milliseconds through the shared date encoder, starting
// from 0 so a failed encoding leaves a zero time.
TDateTime At(int day, int hour, int minute, int second) {
  TDateTime t = 0;
  EncodeDateTime(TDateParts{2014, 3, day, hour, minute, second, 0}, t);
  return t;
}

// The header and channels of a real file, with the given points.
TEventFileData FileWith(std::vector<TSeriesPoint> points) {
  const TDeviceIdentity identity{0xEF, 0xCD, 0xAB, 0x89, 0x34, 0x12, 0x01};
  // Building and parsing real images gives the header and channel table the decoder needs; the
  // download time here becomes the header's "Prelievo del" line.
  const auto images = BuildEventFileImages("impianto nord", identity, At(7, 15, 42, 10), {}, {});
  TEventFileData data;
  ParseEventFile(images.Main, data);
  // The parsed points are replaced, so only the header and channels of the built file matter.
  data.Points = std::move(points);
  return data;
}

std::vector<std::string> EventLines(const std::vector<TSeriesPoint>& points) {
  auto lines = DecodeEvents(FileWith(points), ItalianDateTime);
  // Drops the six header lines, which the sample listing checks in full.
  return {lines.begin() + 6, lines.end()};
}

// Bit masks as the listing names them: ARM, Allarme, Out Manomom. and MEMORIA.
constexpr std::int32_t Arm = 0x2, Allarme = 0x10000, OutManomom = 0x20000, Memoria = 0x200000;

}  // namespace

TEST(EventDecoder, TheSampleListing) {
  const std::vector<std::string> expected{
      "NEVO Dedevure",
      "",
      "Prelievo del 07/03/2014 15:42:10",
      "impianto nord",
      "S/N Qr5-Corvex: 123.489.ABC.DEF",
      "",
      "05/03/2014 08:00:00 | ARM",
      "05/03/2014 08:10:12 | Allarme",
      "                        | Out Manomom.",
      "05/03/2014 08:10:30 | Ripristino Allarme",
  };
  // At 08:10:30 Out Manomom. stays set and only Allarme drops, so the last point gives only
  // "Ripristino Allarme".
  const auto lines = DecodeEvents(FileWith({{Arm, At(5, 8, 0, 0)},
                                            {Arm | Allarme | OutManomom, At(5, 8, 10, 12)},
                                            {Arm | OutManomom, At(5, 8, 10, 30)}}),
                                  ItalianDateTime);
  EXPECT_EQ(lines, expected);
}

TEST(EventDecoder, OnlyChangesOfReportedBitsGiveLines) {
  const TDateTime t1 = At(5, 8, 0, 0), t2 = At(5, 9, 0, 0);
  const struct {
    const char* what;
    std::vector<TSeriesPoint> points;
    std::vector<std::string> lines;
  } cases[] = {
      {"no points", {}, {}},
      {"identical points", {{Arm, t1}, {Arm, t2}}, {"05/03/2014 08:00:00 | ARM"}},
      {"MEMORIA alone", {{Memoria, t1}, {0, t2}}, {}},
      {"inputs before outputs",
       {{Allarme | 0x1 | 0x80, t1}},
       {"05/03/2014 08:00:00 | Tamper Box", "                        | Cable Tamper",
        "                        | Allarme"}},
      {"a bit without a channel", {{0x100, t1}, {0, t2}},
       {"05/03/2014 08:00:00 | ", "05/03/2014 09:00:00 | Ripristino "}},
  };
  // A second identical point adds no line, MEMORIA changing alone prints nothing, and bit 0x100,
  // which has no channel name, still gives a line with an empty name and an empty restoration.
  for (const auto& c : cases) EXPECT_EQ(EventLines(c.points), c.lines) << c.what;
}
