// The library's reader of the 523-byte connection record the program hands over.
#include <algorithm>
#include <cstring>

#include "ConnectionRecord.h"
#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint8_t record[nci::ConnectionRecordSize] = {};
  std::memcpy(record, data, std::min(size, sizeof record));
  std::string error;
  const auto settings = nci::ParseConnectionRecord(record, error);
  if (settings) {
    FUZZ_CHECK(nci::TransportName(settings->Kind) != nullptr);
  } else {
    FUZZ_CHECK(!error.empty());
  }
  return 0;
}
