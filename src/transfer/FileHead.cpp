/*
 * Reads up to a given number of bytes from the start of a regular file with POSIX calls, for the
 * fixed-length formats of this folder.
 */
#include "transfer/FileHead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/AtomicFile.h"
#include "common/Translate.h"

bool ReadFileHead(const std::string& path, std::size_t count, std::string& bytes, std::string& error) {
  // A FIFO or a device would block the open, or never end.
  if (!CheckRegularFile(path, error)) return false;
  // O_NONBLOCK keeps the open from waiting if the path became a FIFO after the check; fstat below
  // checks the opened file again.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = FileErrorText(N_("Impossibile aprire"), path, errno);
    return false;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = FileErrorText(N_("Impossibile leggere"), path,
                          S_ISREG(info.st_mode) ? SystemErrorText(errno) : std::string(_("non è un file normale")));
    ::close(fd);
    return false;
  }
  bytes.assign(count, '\0');
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = ::read(fd, bytes.data() + got, count - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = FileErrorText(N_("Impossibile leggere"), path, errno);
      ::close(fd);
      return false;
    }
    // End of file: the loop stops and bytes is trimmed to what was read.
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  bytes.resize(got);
  return true;
}
