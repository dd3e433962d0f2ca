/*
 * Exercises the file helpers that replace a file through a temporary and a rename, replace a pair
 * of files together, create a file under the next free numbered name and read a whole file. Each
 * test works in its own scratch directory and counts its entries at the end, which is how a
 * leftover temporary would show. Failures are checked through the Italian message put in the error
 * string and through the old content, mode or file type still being in place. A lowered file-size
 * limit makes a write fail partway, as a full disk would.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/AtomicFile.h"
#include "support/ScratchDir.h"

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
protected:
  // Scratch is declared before Dir, so it is built first and Dir can read its path; swapping the
  // two members would read an object not yet constructed.
  testsupport::TScratchDir Scratch{"qr5-atomic"};
  const std::string Dir = Scratch.Path().string();
};

TEST_F(AtomicFileTest, ReplacesTheFileAndLeavesNoTemporaryBehind) {
  const std::string path = Dir + "/a.qbc";
  std::string error, back;
  ASSERT_TRUE(WriteFileAtomically(path, std::string("old"), error)) << error;
  // The embedded NUL with an explicit length of 9 shows the content is written as bytes and not
  // cut at the first zero.
  ASSERT_TRUE(WriteFileAtomically(path, std::string("new\0bytes", 9), error)) << error;
  ASSERT_TRUE(ReadWholeFile(path, back, error)) << error;
  EXPECT_EQ(back, std::string("new\0bytes", 9));
  // One entry, the file itself; a temporary left by either write would raise the count.
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 1);
}

TEST_F(AtomicFileTest, AFailedReplaceSaysWhyAndLeavesNothingBehind) {
  // A directory in the way: the rename fails after everything was written.
  fs::create_directories(Dir + "/taken/inside");
  std::string error;
  EXPECT_FALSE(WriteFileAtomically(Dir + "/taken", std::string("new"), error));
  EXPECT_NE(error.find("Impossibile sostituire"), std::string::npos) << error;
  // With the parent folder missing, the error carries the system's reason for the missing path.
  EXPECT_FALSE(WriteFileAtomically(Dir + "/missing/a.qbc", std::string("new"), error));
  EXPECT_NE(error.find("il file o la cartella non esiste"), std::string::npos) << error;
  // One entry: the "taken" folder, with no temporary from either failed write.
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 1);
}

TEST_F(AtomicFileTest, ReadingADirectoryOrAMissingFileFails) {
  std::string error, back;
  EXPECT_FALSE(ReadWholeFile(Dir, back, error));
  EXPECT_NE(error.find("è una cartella"), std::string::npos) << error;
  EXPECT_FALSE(ReadWholeFile(Dir + "/none", back, error));
  EXPECT_NE(error.find("il file o la cartella non esiste"), std::string::npos) << error;
}

namespace {

// Reads raw bytes; a file that cannot be opened gives an empty string instead of an error, so
// tests compare content directly.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A disk that fills after `bytes` more bytes of one file: writes beyond fail
// with EFBIG, as a full disk fails them with ENOSPC.
class TFileSizeLimit {
public:
  // Saves the current limits and lowers only the soft one, so the hard limit stays and the
  // destructor can put the saved pair back.
  explicit TFileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &Saved);
    // SIGXFSZ is ignored because its default action ends the process; while it is ignored, a write
    // past the limit fails with EFBIG instead.
    OldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = Saved;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // The test keeps the object in its own block, so the limit and the handler are restored before
  // the files are read back.
  ~TFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &Saved);
    std::signal(SIGXFSZ, OldHandler);
  }

private:
  rlimit Saved{};
  void (*OldHandler)(int) = nullptr;
};

}  // namespace

TEST_F(AtomicFileTest, AReplacedFileKeepsItsMode) {
  const std::string path = Dir + "/site.fgk";
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(path, std::string("old"), error)) << error;
  // Each mode is set on the existing file and must survive a replace, so the new file takes the
  // mode of the one it replaces rather than a default.
  for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0755}}) {
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    ASSERT_TRUE(WriteFileAtomically(path, std::string("new"), error)) << error;
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode);
  }
}

// For a file that holds a secret, whatever the umask or the file replaced allowed.
TEST_F(AtomicFileTest, APrivateFileIsItsOwnersOnly) {
  // With the umask at 0 nothing is masked away by the process, so a result of 0600 comes from the
  // Private flag alone; the old mask is put back at the end.
  const mode_t mask = ::umask(0);
  // -1 means no file exists beforehand; 0644 and 0666 are existing files looser than the expected
  // 0600.
  for (const int before : {-1, 0644, 0666}) {
    SCOPED_TRACE(before);
    const std::string path = Dir + "/secret" + std::to_string(before);
    if (before >= 0) {
      std::ofstream(path) << "old";
      ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(before)), 0);
    }
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(path, std::string("new"), error, TFileAccess::Private)) << error;
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
  }
  ::umask(mask);
}

TEST_F(AtomicFileTest, ANewFileNeverReplacesOneButTakesTheNextNumber) {
  const std::string path = Dir + "/07-03-2014 15.42.dat";
  // The first write takes the given name; later ones insert " (n)" before the extension, starting
  // at 2.
  const char* expected[] = {"/07-03-2014 15.42.dat", "/07-03-2014 15.42 (2).dat", "/07-03-2014 15.42 (3).dat"};
  for (int i = 0; i < 3; ++i) {
    std::string written, error;
    ASSERT_TRUE(WriteNewFile(path, "dump " + std::to_string(i), written, error)) << error;
    EXPECT_EQ(written, Dir + expected[i]);
  }
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Slurp(Dir + expected[i]), "dump " + std::to_string(i));
  // Three entries, one per dump.
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 3) << "no temporary left";
}

TEST_F(AtomicFileTest, AFullDiskDuringThePairLeavesTheEarlierPairIntact) {
  const std::string first = Dir + "/imp-extio.fgk", second = Dir + "/imp.fgk";
  std::string error;
  ASSERT_TRUE(WriteFilePairAtomically(first, "old companion", second, "old main", error)) << error;
  {
    // The first new file fits, the second does not.
    TFileSizeLimit full(64);
    // With a 64-byte limit, "new companion" fits but the 4096-byte main file does not, so the pair
    // fails while writing its second file.
    EXPECT_FALSE(WriteFilePairAtomically(first, "new companion", second, std::string(4096, 'x'), error));
  }
  // The error names the file that could not be written.
  EXPECT_NE(error.find("imp.fgk"), std::string::npos) << error;
  EXPECT_EQ(Slurp(first), "old companion");
  EXPECT_EQ(Slurp(second), "old main");
  // Two entries: both old files, with no temporary from the failed pair.
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 2) << "no temporary left";

  // The second rename fails (a folder in the way): the first file is put back.
  const std::string blocked = Dir + "/blocked.fgk";
  fs::create_directories(blocked + "/inside");
  ASSERT_TRUE(WriteFileAtomically(Dir + "/blocked-extio.fgk", std::string("old"), error));
  // blocked-extio.fgk exists, so the pair's first rename replaces it before the second rename
  // fails on the folder; its old bytes must then be restored.
  EXPECT_FALSE(WriteFilePairAtomically(Dir + "/blocked-extio.fgk", "new", blocked, "main", error));
  EXPECT_EQ(Slurp(Dir + "/blocked-extio.fgk"), "old");
  // fresh-extio.fgk did not exist before, so undoing the first rename means removing the file it
  // created.
  EXPECT_FALSE(WriteFilePairAtomically(Dir + "/fresh-extio.fgk", "new", blocked, "main", error));
  EXPECT_FALSE(fs::exists(Dir + "/fresh-extio.fgk")) << "a companion without its event file is taken back";
}

TEST_F(AtomicFileTest, WhatIsNotARegularFileIsRefusedWithoutBlocking) {
  const std::string fifo = Dir + "/pipe.fgk";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string path;
    const char* says;
  } cases[] = {{fifo, "non è un file normale"}, {"/dev/zero", "non è un file normale"}, {Dir, "è una cartella"}};
  for (const auto& c : cases) {
    std::string error, bytes;
    EXPECT_FALSE(CheckRegularFile(c.path, error)) << c.path;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_FALSE(ReadWholeFile(c.path, bytes, error)) << c.path;
  }
}

// Only a regular file is replaced: what else has the name stays as it was,
// and a link keeps pointing at the file, which gets the new bytes.
TEST_F(AtomicFileTest, OnlyARegularFileIsReplacedAndALinkStays) {
  const std::string fifo = Dir + "/pipe.fgk";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(Dir + "/folder.fgk");
  // The link to the fifo is refused like the fifo itself, so the type checked is that of the
  // link's target.
  fs::create_symlink(fifo, Dir + "/to-pipe.fgk");
  const struct {
    std::string path;
    const char* says;
  } refused[] = {{fifo, "non è un file normale"},
                 {Dir + "/to-pipe.fgk", "non è un file normale"},
                 {Dir + "/folder.fgk", "è una cartella"}};
  for (const auto& c : refused) {
    SCOPED_TRACE(c.path);
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(c.path, std::string("new"), error));
    EXPECT_NE(error.find("Impossibile sostituire"), std::string::npos) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_symlink(Dir + "/to-pipe.fgk"));
  EXPECT_TRUE(fs::is_directory(Dir + "/folder.fgk"));
  // Three entries: the fifo, the link and the folder, all unchanged.
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 3) << "no temporary left";

  fs::create_directory(Dir + "/real");
  std::string error, back;
  ASSERT_TRUE(WriteFileAtomically(Dir + "/real/site.fgk", std::string("old"), error)) << error;
  fs::create_symlink(Dir + "/real/site.fgk", Dir + "/site.fgk");
  // Writing through the link puts the new bytes in the target while the name itself stays a link.
  ASSERT_TRUE(WriteFileAtomically(Dir + "/site.fgk", std::string("new"), error)) << error;
  EXPECT_TRUE(fs::is_symlink(Dir + "/site.fgk"));
  ASSERT_TRUE(ReadWholeFile(Dir + "/real/site.fgk", back, error)) << error;
  EXPECT_EQ(back, "new");
}
