// The program file reader (".fpn") and the download image built from it.
// Short inputs stand for a whole file: the header as given, zeros after it,
// and the tables filled by repeating whatever follows the header.
#include <algorithm>
#include <cstring>

#include "FuzzInput.h"
#include "transfer/ProgramFile.h"

namespace {

std::string WholeFile(const std::string& input) {
  if (input.size() >= TProgramFile::Size) return input;
  std::string file(TProgramFile::Size, '\0');
  const std::size_t header = std::min(input.size(), TProgramFile::TableAOffset);
  std::copy_n(input.begin(), header, file.begin());
  const std::string tables = input.substr(header);
  if (tables.empty()) return file;
  // Tile by doubling: a per-byte loop over 196 KB is most of an input's time.
  std::size_t filled = std::min(tables.size(), file.size() - TProgramFile::TableAOffset);
  file.replace(TProgramFile::TableAOffset, filled, tables, 0, filled);
  while (TProgramFile::TableAOffset + filled < file.size()) {
    const std::size_t more = std::min(filled, file.size() - TProgramFile::TableAOffset - filled);
    std::memcpy(&file[TProgramFile::TableAOffset + filled], &file[TProgramFile::TableAOffset], more);
    filled += more;
  }
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TFuzzInput input(data, size);
  const std::uint32_t downloadTime = input.U32();
  const std::string bytes = input.Rest();
  std::string error;
  TProgramFile asGiven;
  if (!asGiven.LoadBytes(bytes, error)) FUZZ_CHECK(!error.empty());

  TProgramFile program;
  error.clear();
  if (program.LoadBytes(WholeFile(bytes), error)) {
    const std::vector<std::uint8_t> image = program.BuildImage(downloadTime);
    FUZZ_CHECK(image.size() == TProgramFile::ImageSize);
  } else {
    FUZZ_CHECK(!error.empty());
  }
  return 0;
}
