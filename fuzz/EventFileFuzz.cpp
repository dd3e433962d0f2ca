// The event file reader (".fgk") and the listing made from what it accepts.
#include "FuzzInput.h"
#include "events/EventDecoder.h"
#include "events/EventFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  TEventFileData parsed;
  if (ParseEventFile(bytes, parsed) == TEventFileLoad::Loaded) {
    FUZZ_CHECK(parsed.Header.Note.size() <= EventNoteMax);
    (void)DecodeEvents(parsed, ItalianDateTime);
  }
  // The file path gives the same answer as the bytes.
  TEventFileData loaded;
  const TEventFileLoad fromFile = LoadEventFile(ScratchFile(bytes), loaded);
  FUZZ_CHECK(fromFile == ParseEventFile(bytes, parsed));
  return 0;
}
