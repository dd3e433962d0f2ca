// The acquisition file reader (".fan") and everything drawn or exported from
// a record it accepts. Short inputs are padded with zeros to a whole file.
#include <sstream>

#include "FuzzInput.h"
#include "scope/AcquisitionFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  TFan asGiven;
  std::string error;
  {
    std::istringstream in(bytes);
    if (!asGiven.ReadFrom(in, error)) FUZZ_CHECK(!error.empty());
  }
  if (bytes.size() < TFan::Size) bytes.resize(TFan::Size, '\0');
  TFan record;
  error.clear();
  if (!LoadFan(ScratchFile(bytes), record, error)) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  FUZZ_CHECK(record.ValidCount() <= TFan::Capacity);
  std::int64_t sum = 0;
  for (std::size_t i = 0; i < record.ValidCount(); ++i) sum += record.Lf(i) + record.Hf(i);
  (void)sum;
  // Exporting as text is slow for a full record; a few inputs are enough to cover it.
  if (record.ValidCount() < 64) (void)FanAsText(record);
  // A sample appended to a record read from a file stays within the record.
  const std::uint8_t sample[TFan::SampleSize] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  record.Append(sample);
  FUZZ_CHECK(record.ValidCount() <= TFan::Capacity);
  return 0;
}
