/*
 * Stores finished transfers as numbered files in one directory, named firmware-N.bin or
 * application-N.bin. N is one above the highest number of that kind already present, and the file
 * is written with SaveFileAtomically.
 */
#include "TransferStore.h"

#include <filesystem>
#include <system_error>

#include "ConfigStore.h"

namespace qr5sim {

namespace fs = std::filesystem;

namespace {

std::string Prefix(TransferKind kind) { return kind == TransferKind::Firmware ? "firmware-" : "application-"; }

// The N of PREFIXN.bin, 0 for any other name.
unsigned long NumberOf(const std::string& name, const std::string& prefix) {
  const std::string suffix = ".bin";
  if (name.size() <= prefix.size() + suffix.size() || name.rfind(prefix, 0) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return 0;
  const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  // At most 9 digits, so stoul cannot overflow; names such as firmware-x.bin or firmware-.bin
  // count as 0.
  if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::stoul(digits);
}

}  // namespace

bool PrepareTransferDir(const std::string& dir, std::string& error) {
  std::error_code failure;
  // A failure to create is not reported by itself; the is_directory check decides, so an existing
  // directory passes.
  fs::create_directories(dir, failure);
  if (!fs::is_directory(dir, failure)) {
    error = "--transfer-dir " + dir + ": " + (failure ? failure.message() : std::string("not a directory"));
    return false;
  }
  return true;
}

std::string SaveFinishedTransfer(const std::string& dir, const FinishedTransfer& finished, std::string& error) {
  const std::string prefix = Prefix(finished.Kind);
  unsigned long highest = 0;
  std::error_code failure;
  for (fs::directory_iterator it(dir, failure), end; !failure && it != end; it.increment(failure))
    highest = std::max(highest, NumberOf(it->path().filename().string(), prefix));
  if (failure) {
    error = dir + ": " + failure.message();
    return {};
  }
  const std::string path = (fs::path(dir) / (prefix + std::to_string(highest + 1) + ".bin")).string();
  const auto& data = finished.Blocks.Data;
  // An empty path tells the caller the file was not written, with the reason in error.
  if (!SaveFileAtomically(path, data.data(), data.size(), error)) return {};
  return path;
}

}  // namespace qr5sim
