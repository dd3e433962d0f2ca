/*
 * Writes files through a temporary made with mkstemp beside the target, filled, fsynced and then
 * renamed or hard-linked into place, so a reader sees either the old file or the complete new one.
 * TAtomicFileWriter holds the descriptor, the temporary's name and the target: Open, any number of
 * Write calls, then Finish and Commit or CommitNew. The first write error is kept and reported by
 * Finish, and Discard, also run by the destructor, closes and removes any temporary left. The free
 * functions build on it: a single replacement, a numbered new name, or a pair of files.
 */
#include "common/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "common/Translate.h"

std::string SystemErrorText(int error) {
  // The system's own texts are English on most machines: the usual reasons
  // come from our catalogue.
  switch (error) {
    case ENOENT: return _("il file o la cartella non esiste");
    case EACCES:
    case EPERM: return _("permesso negato");
    case EISDIR: return _("è una cartella");
    case ENOTDIR: return _("una parte del percorso non è una cartella");
    case ENOSPC: return _("spazio su disco esaurito");
    case EDQUOT: return _("quota del disco superata");
    case EROFS: return _("il disco è in sola lettura");
    case ENOMEM: return _("memoria insufficiente");
    case ENAMETOOLONG: return _("il nome è troppo lungo");
    case EMFILE:
    case ENFILE: return _("troppi file aperti");
    case EIO: return _("errore di lettura o scrittura sul dispositivo");
    case EBUSY:
    case ETXTBSY: return _("il file è in uso");
    default: return std::strerror(error);
  }
}

// `what` is translated here, so callers pass it marked only with N_. The result reads "WHAT PATH:
// WHY".
std::string FileErrorText(const char* what, const std::string& path, const std::string& why) {
  return std::string(_(what)) + " " + path + ": " + why;
}

std::string FileErrorText(const char* what, const std::string& path, int error) {
  return FileErrorText(what, path, SystemErrorText(error));
}

namespace {

std::string Reason(int code) { return SystemErrorText(code); }
std::string SystemReason() { return Reason(errno); }

// "a/b/c" gives "a/b", "c" gives "." and "/c" gives "/".
std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Loops because write may take fewer bytes than asked. EINTR retries; any other failure returns
// false with errno left for the caller.
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// The permissions a new file gets: those of the file it replaces, else the
// usual ones (mkstemp makes its file private, so no byte is ever open to more).
mode_t ModeFor(const std::string& path, TFileAccess access) {
  if (access == TFileAccess::Private) return 0600;
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return info.st_mode & 07777;
  // The umask can only be read by setting it, so it is set to 0 and restored at once. With a umask
  // of 022 the result is 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// "dir/name (2).ext": the number goes before the last dot of the name.
std::string NumberedName(const std::string& path, int number) {
  const auto slash = path.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  auto dot = path.rfind('.');
  // A dot only in the directory part, or at the start of the name, puts the number at the end.
  // "/d/a.tar.gz" with 3 gives "/d/a.tar (3).gz", and "/d.x/.cfg" gives "/d.x/.cfg (3)".
  if (dot == std::string::npos || dot <= nameStart) dot = path.size();
  return path.substr(0, dot) + " (" + std::to_string(number) + ")" + path.substr(dot);
}

// A free name beside `path` for a hard link that keeps an old file reachable.
std::string BackupName(const std::string& path) {
  std::string name = path + ".old.XXXXXX";
  // The file is made only to find a free name and is removed at once, because link needs the name
  // to be absent. An empty result means that no name was found.
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return "";
  ::close(fd);
  ::unlink(name.c_str());
  return name;
}

// Where the bytes go: `path` itself, or the file a link there names, so
// that the link stays. False when what has that name is no regular file: a
// FIFO, a device or a folder is the user's, not ours to swap for a file.
bool ReplaceableTarget(const std::string& path, std::string& target, std::string& error) {
  target = path;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return true;  // nothing (or a dangling link) there yet
  if (!S_ISREG(info.st_mode)) {
    error = FileErrorText(N_("Impossibile sostituire"), path,
                          S_ISDIR(info.st_mode) ? SystemErrorText(EISDIR) : std::string(_("non è un file normale")));
    return false;
  }
  struct stat link {};
  // Only a symbolic link is resolved, to its final file, so the rename replaces that file and the
  // link stays. If realpath fails, the link's own path remains the target.
  if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
      target = resolved;
      std::free(resolved);
    }
  }
  return true;
}

}  // namespace

TAtomicFileWriter::~TAtomicFileWriter() { Discard(); }

// Leaves the writer as if it had never been opened, so Open may be called again; Target is kept.
void TAtomicFileWriter::Discard() {
  if (Fd >= 0) ::close(Fd);
  Fd = -1;
  if (!Temporary.empty()) ::unlink(Temporary.c_str());
  Temporary.clear();
  Finished = false;
}

bool TAtomicFileWriter::Open(const std::string& path, std::string& error, TFileAccess access) {
  Discard();
  WriteErrno = 0;
  if (!ReplaceableTarget(path, Target, error)) return false;
  // The temporary sits beside the final file so that the later rename or link stays within one
  // file system; mkstemp replaces the six X's.
  std::string temporary = Target + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    error = FileErrorText(N_("Impossibile creare"), path + " (" + DirectoryOf(Target) + ")", SystemReason());
    return false;
  }
  Fd = fd;
  Temporary = temporary;
  (void)::fchmod(Fd, ModeFor(Target, access));
  return true;
}

void TAtomicFileWriter::Write(std::string_view bytes) {
  // After the first failure later writes are ignored, so the errno Finish reports is that of the
  // first one.
  if (Fd < 0 || WriteErrno != 0) return;
  if (!WriteAll(Fd, bytes.data(), bytes.size())) WriteErrno = errno;
}

bool TAtomicFileWriter::Finish(std::string& error) {
  // Repeated calls return true: Commit and CommitNew call it, and WriteFilePairAtomically finishes
  // both writers before committing either.
  if (Finished) return true;
  if (Fd < 0) {
    error = FileErrorText(N_("Impossibile scrivere"), Target, EBADF);
    return false;
  }
  // fsync runs before any rename, so the data is on disk first. A close error counts only when
  // nothing failed before it.
  if (WriteErrno == 0 && ::fsync(Fd) != 0) WriteErrno = errno;
  if (::close(Fd) != 0 && WriteErrno == 0) WriteErrno = errno;
  Fd = -1;
  if (WriteErrno != 0) {
    error = FileErrorText(N_("Impossibile scrivere"), Target, Reason(WriteErrno));
    Discard();
    return false;
  }
  Finished = true;
  return true;
}

bool TAtomicFileWriter::Commit(std::string& error) {
  if (!Finish(error)) return false;
  if (::rename(Temporary.c_str(), Target.c_str()) != 0) {
    error = FileErrorText(N_("Impossibile sostituire"), Target, SystemReason());
    Discard();
    return false;
  }
  // Cleared so that Discard and the destructor no longer unlink what is now the file at Target.
  Temporary.clear();
  Finished = false;
  return true;
}

bool TAtomicFileWriter::CommitNew(const std::string& path, bool& taken, std::string& error) {
  taken = false;
  if (!Finish(error)) return false;
  // No rename that could replace: a hard link fails when the name exists.
  if (::link(Temporary.c_str(), path.c_str()) != 0) {
    if (errno == EEXIST) {
      taken = true;
      return false;
    }
    // Only these codes mean that the file system offers no hard links; any other failure is
    // reported. The temporary is kept on every failing path, so WriteNewFile can try the next name
    // with the same finished data.
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK) {
      error = FileErrorText(N_("Impossibile creare"), path, SystemReason());
      return false;
    }
    // A file system without hard links: the check and the rename are two steps.
    if (Exists(path)) {
      taken = true;
      return false;
    }
    if (::rename(Temporary.c_str(), path.c_str()) != 0) {
      error = FileErrorText(N_("Impossibile creare"), path, SystemReason());
      return false;
    }
  } else {
    ::unlink(Temporary.c_str());
  }
  Temporary.clear();
  Finished = false;
  Target = path;
  return true;
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string& error, TFileAccess access) {
  TAtomicFileWriter writer;
  if (!writer.Open(path, error, access)) return false;
  writer.Write(bytes);
  return writer.Commit(error);
}

bool WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error,
                         TFileAccess access) {
  return WriteFileAtomically(path, std::string(bytes.begin(), bytes.end()), error, access);
}

bool WriteNewFile(const std::string& path, const std::string& bytes, std::string& written, std::string& error) {
  TAtomicFileWriter writer;
  if (!writer.Open(path, error)) return false;
  writer.Write(bytes);
  // Tries `path`, then "name (2).ext" up to "name (9999).ext". Only a taken name moves on to the
  // next number; any other failure ends the loop at once.
  for (int number = 1; number < 10000; ++number) {
    const std::string name = number == 1 ? path : NumberedName(path, number);
    bool taken = false;
    if (writer.CommitNew(name, taken, error)) {
      written = name;
      return true;
    }
    if (!taken) return false;
  }
  error = FileErrorText(N_("Impossibile creare"), path, _("tutti i nomi numerati sono già in uso"));
  return false;
}

bool WriteFilePairAtomically(const std::string& firstPath, const std::string& firstBytes,
                             const std::string& secondPath, const std::string& secondBytes, std::string& error) {
  TAtomicFileWriter first, second;
  if (!first.Open(firstPath, error)) return false;
  first.Write(firstBytes);
  if (!first.Finish(error)) return false;
  if (!second.Open(secondPath, error)) return false;
  second.Write(secondBytes);
  if (!second.Finish(error)) return false;

  // Both are complete; keep the old first file reachable until the second is in place.
  std::string backup;
  // Checked before the commit, because afterwards firstPath always exists. It tells the rollback
  // whether a first file that did not exist before must be deleted.
  const bool firstExisted = Exists(firstPath);
  if (firstExisted) {
    backup = BackupName(firstPath);
    // When no backup can be made (no free name, or no hard link), a failing second commit leaves
    // the new first file in place.
    if (!backup.empty() && ::link(firstPath.c_str(), backup.c_str()) != 0) backup.clear();
  }
  if (!first.Commit(error)) {
    if (!backup.empty()) ::unlink(backup.c_str());
    return false;
  }
  // Rollback: the backup link is renamed over the new first file, or a first file that was new is
  // removed.
  if (!second.Commit(error)) {
    if (!backup.empty())
      ::rename(backup.c_str(), firstPath.c_str());
    else if (!firstExisted)
      ::unlink(firstPath.c_str());
    return false;
  }
  if (!backup.empty()) ::unlink(backup.c_str());
  return true;
}

bool CheckRegularFile(const std::string& path, std::string& error) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    error = FileErrorText(N_("Impossibile aprire"), path, SystemReason());
    return false;
  }
  if (S_ISREG(info.st_mode)) return true;
  error = FileErrorText(N_("Impossibile aprire"), path,
                        S_ISDIR(info.st_mode) ? SystemErrorText(EISDIR) : std::string(_("non è un file normale")));
  return false;
}

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error, std::uint64_t maxBytes) {
  if (!CheckRegularFile(path, error)) return false;
  // Non-blocking: should a FIFO take the name after the check, the open still returns.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = FileErrorText(N_("Impossibile aprire"), path, SystemReason());
    return false;
  }
  struct stat info {};
  // fstat on the open descriptor checks the file that was actually opened, which may not be the
  // one CheckRegularFile saw.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = FileErrorText(N_("Impossibile leggere"), path,
                          S_ISREG(info.st_mode) ? SystemReason() : std::string(_("non è un file normale")));
    ::close(fd);
    return false;
  }
  // The size from fstat is only a first limit. The read loop checks again, because the file may
  // grow while it is being read.
  if (static_cast<std::uint64_t>(info.st_size) > maxBytes) {
    error = FileErrorText(N_("Impossibile leggere"), path, _("il file è troppo grande"));
    ::close(fd);
    return false;
  }
  bytes.clear();
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      error = FileErrorText(N_("Impossibile leggere"), path, SystemReason());
      ::close(fd);
      return false;
    }
    if (got == 0) break;
    if (bytes.size() + static_cast<std::size_t>(got) > maxBytes) {
      error = FileErrorText(N_("Impossibile leggere"), path, _("il file è troppo grande"));
      ::close(fd);
      return false;
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return true;
}
