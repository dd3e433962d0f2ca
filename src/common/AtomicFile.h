#pragma once
// Files appear under their name only when complete: the bytes go to a
// temporary file in the same directory, which is renamed over the target once
// everything is written and flushed. The old file stays untouched on failure,
// and a replaced file's permissions carry over to the new one.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Usual: a replaced file's mode, else the usual one (0666 less the umask).
// Private: readable and writable by its owner only (0600), for files that hold
// a secret, whatever the file they replace allowed.
enum class TFileAccess { Usual, Private };

// One file being written beside its final name. Nothing shows under `path`
// until Commit; a writer dropped without Commit removes its temporary file.
class TAtomicFileWriter {
public:
  TAtomicFileWriter() = default;
  ~TAtomicFileWriter();
  TAtomicFileWriter(const TAtomicFileWriter&) = delete;
  TAtomicFileWriter& operator=(const TAtomicFileWriter&) = delete;

  bool Open(const std::string& path, std::string& error, TFileAccess access = TFileAccess::Usual);
  // A failed write is reported by Finish or Commit.
  void Write(std::string_view bytes);
  // Flushes and closes the temporary file, which then holds everything written.
  bool Finish(std::string& error);
  // Finish, then the rename over the target.
  bool Commit(std::string& error);
  // Finish, then the temporary file takes `path` only when no file has that name.
  // `taken` is true when the name was in use (error stays empty then).
  bool CommitNew(const std::string& path, bool& taken, std::string& error);

  const std::string& Path() const { return Target; }
  const std::string& TemporaryPath() const { return Temporary; }
  void Discard();

private:
  std::string Target;
  std::string Temporary;
  int Fd = -1;
  int WriteErrno = 0;
  bool Finished = false;
};

// Why a system call failed (an errno value), in the interface language.
std::string SystemErrorText(int error);
// "<what> <path>: <why>" with `what` translated; `what` is an Italian message
// id such as "Impossibile aprire".
std::string FileErrorText(const char* what, const std::string& path, const std::string& why);
// The same, the reason being the errno value `error`.
std::string FileErrorText(const char* what, const std::string& path, int error);

// False with `error` saying what failed and why (the system's reason).
bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string& error,
                         TFileAccess access = TFileAccess::Usual);
bool WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error,
                         TFileAccess access = TFileAccess::Usual);

// "dir/name.ext", or when that is taken "dir/name (2).ext", "dir/name (3).ext" …:
// never replaces a file. `written` gets the name used.
bool WriteNewFile(const std::string& path, const std::string& bytes, std::string& written, std::string& error);

// Two files that belong together: both are written completely to temporary
// files first, then renamed; if the second rename fails, the first file is put
// back as it was, so the pair on disk never mixes old and new.
bool WriteFilePairAtomically(const std::string& firstPath, const std::string& firstBytes,
                             const std::string& secondPath, const std::string& secondBytes, std::string& error);

// False, with the reason, unless `path` names a regular file (or a link to
// one): a FIFO or a device would block the open or never end.
bool CheckRegularFile(const std::string& path, std::string& error);

// Reads a whole regular file; false with `error` when it cannot be read.
// `maxBytes` guards against allocating for a file far larger than any valid one.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error,
                   std::uint64_t maxBytes = 256u * 1024u * 1024u);
