#pragma once
// Files for the file-format tests, in the test's own temporary folder.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <fstream>
#include <string>
#include <vector>

#include "support/ScratchDir.h"

namespace tempfiles {

// One fresh folder per test, made on first use and removed when the next test
// asks for its own or the program ends: nothing stays behind, and two runs at
// once never share a name.
class TTestFolder {
public:
  const std::string& For(const std::string& test) {
    if (test != Test || !Dir || !Dir->Made()) {
      Dir.reset();
      Dir = std::make_unique<testsupport::TScratchDir>("qr5-test");
      Test = test;
      Path = Dir->Path().string();
    }
    return Path;
  }

private:
  std::unique_ptr<testsupport::TScratchDir> Dir;
  std::string Test;
  std::string Path;
};

inline TTestFolder& Folder() {
  static TTestFolder folder;
  return folder;
}

}  // namespace tempfiles

inline std::string TempPath(const std::string& name) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string test = std::string(info->test_suite_name()) + "." + info->name();
  return tempfiles::Folder().For(test) + "/" + name;
}

inline std::string WriteTempFile(const std::string& name, const std::string& bytes) {
  const std::string path = TempPath(name);
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

inline std::string ReadTempFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }
