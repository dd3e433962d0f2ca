/*
 * Reads the /proc/self/exe link and cuts it at the last slash to get the running program's
 * directory.
 */
#include "common/ExecutableDirectory.h"

#include <unistd.h>

#include <climits>

std::string ExecutableDirectory() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "";
  const std::string full(path, static_cast<std::size_t>(length));
  const std::size_t cut = full.rfind('/');
  return cut == std::string::npos ? std::string() : full.substr(0, cut);
}
