// The event file reader (".fgk"), and the listing, the exports and the
// timeline made from what it accepts.
#include <cmath>

#include "FuzzInput.h"
#include "events/EventDecoder.h"
#include "events/EventExport.h"
#include "events/EventFile.h"
#include "events/EventTimeline.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  TEventFileData parsed;
  if (ParseEventFile(bytes, parsed) == TEventFileLoad::Loaded) {
    FUZZ_CHECK(parsed.Header.Note.size() <= EventNoteMax);
    (void)DecodeEvents(parsed, ItalianDateTime);
    TEventHistory history;
    history.Main = parsed;
    for (const TExportFormat format : {TExportFormat::Csv, TExportFormat::Json, TExportFormat::Vcd}) {
      std::string text, error;
      // Each of the three export formats must succeed for any file the parser loaded.
      FUZZ_CHECK(BuildEventExport(history, format, text, error));
    }
    const TEventTimeline timeline(history);
    // Widening by one on each side keeps the first and last events inside the range.
    const double from = timeline.Start() - 1, to = timeline.End() + 1;
    // Extreme times can make the width overflow to infinity; such a range is not drawable.
    const bool drawable = to > from && std::isfinite(to - from);
    for (std::size_t trace = 0; trace < timeline.Traces().size(); ++trace)
      FUZZ_CHECK(timeline.Columns(trace, from, to, 64).size() == (drawable ? 64u : 0u));
    // 640 pixels give at most one tick per pixel edge, so 641.
    FUZZ_CHECK(TimelineTicks(from, to, 640, 80).size() <= 641);
    if (timeline.EventCount() > 0) FUZZ_CHECK(timeline.NearestEvent(timeline.End()) >= 0);
  }
  // The file path gives the same answer as the bytes.
  TEventFileData loaded;
  const TEventFileLoad fromFile = LoadEventFile(ScratchFile(bytes), loaded);
  // Loading from a file must reach the same verdict as parsing the same bytes.
  FUZZ_CHECK(fromFile == ParseEventFile(bytes, parsed));
  return 0;
}
