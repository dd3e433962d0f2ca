/*
 * Keeps the 70-byte configuration in a file. Loading tells a missing file apart from an unreadable
 * or wrongly sized one. Saving writes to a temporary file, forces it to disk and renames it over
 * the target.
 */
#include "ConfigStore.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace qr5sim {

std::optional<LoadedConfig> LoadConfigFile(const std::string& path, std::string& error) {
  LoadedConfig loaded;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A missing file is not an error: Found stays false and the caller falls back to defaults.
    if (errno == ENOENT) return loaded;
    error = path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  // One byte more than a record, so a file longer than 70 bytes fills the buffer and fails the
  // size check instead of being cut short.
  std::uint8_t buffer[ConfigSize + 1];
  std::size_t total = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer + total, sizeof buffer - total);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = path + ": " + std::strerror(errno);
      ::close(fd);
      return std::nullopt;
    }
    // The loop ends at end of file or when the buffer is full, whichever comes first.
    if (n == 0 || total + static_cast<std::size_t>(n) == sizeof buffer) {
      total += static_cast<std::size_t>(n);
      break;
    }
    total += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (total != ConfigSize) {
    error = path + ": not a board configuration (must be exactly 70 bytes)";
    return std::nullopt;
  }
  std::memcpy(loaded.Config.data(), buffer, ConfigSize);
  loaded.Found = true;
  return loaded;
}

bool SaveFileAtomically(const std::string& path, const std::uint8_t* data, std::size_t size, std::string& error) {
  const std::string temporary = path + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = temporary + ": " + std::strerror(errno);
    return false;
  }
  std::size_t written = 0;
  while (written < size) {
    const ssize_t n = ::write(fd, data + written, size - written);
    if (n < 0 && errno == EINTR) continue;
    // A write that makes no progress is reported as ENOSPC so that the loop cannot spin on it.
    if (n <= 0) {
      error = temporary + ": " + std::strerror(n < 0 ? errno : ENOSPC);
      ::close(fd);
      ::unlink(temporary.c_str());
      return false;
    }
    written += static_cast<std::size_t>(n);
  }
  const bool synced = ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (!synced || !closed) {
    error = temporary + ": " + std::strerror(errno);
    ::unlink(temporary.c_str());
    return false;
  }
  // The rename replaces the target in one step, so a reader sees either the old file or the whole
  // new one.
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    error = path + ": " + std::strerror(errno);
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

bool SaveConfigFile(const std::string& path, const ConfigBytes& config, std::string& error) {
  return SaveFileAtomically(path, config.data(), config.size(), error);
}

}  // namespace qr5sim
