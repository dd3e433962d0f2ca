#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/AtomicFile.h"
#include "support/ScratchDir.h"

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
protected:
  testsupport::TScratchDir Scratch{"qr5-atomic"};
  const std::string Dir = Scratch.Path().string();
};

TEST_F(AtomicFileTest, ReplacesTheFileAndLeavesNoTemporaryBehind) {
  const std::string path = Dir + "/a.qbc";
  std::string error, back;
  ASSERT_TRUE(WriteFileAtomically(path, std::string("old"), error)) << error;
  ASSERT_TRUE(WriteFileAtomically(path, std::string("new\0bytes", 9), error)) << error;
  ASSERT_TRUE(ReadWholeFile(path, back, error)) << error;
  EXPECT_EQ(back, std::string("new\0bytes", 9));
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 1);
}

TEST_F(AtomicFileTest, AFailedReplaceSaysWhyAndLeavesNothingBehind) {
  // A directory in the way: the rename fails after everything was written.
  fs::create_directories(Dir + "/taken/inside");
  std::string error;
  EXPECT_FALSE(WriteFileAtomically(Dir + "/taken", std::string("new"), error));
  EXPECT_NE(error.find("cannot replace"), std::string::npos) << error;
  EXPECT_FALSE(WriteFileAtomically(Dir + "/missing/a.qbc", std::string("new"), error));
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 1);
}

TEST_F(AtomicFileTest, ReadingADirectoryOrAMissingFileFails) {
  std::string error, back;
  EXPECT_FALSE(ReadWholeFile(Dir, back, error));
  EXPECT_NE(error.find("directory"), std::string::npos) << error;
  EXPECT_FALSE(ReadWholeFile(Dir + "/none", back, error));
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}
