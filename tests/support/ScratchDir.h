#pragma once
// A fresh folder of its own for one test, under the system's temporary folder,
// removed with everything in it when the test ends however it ends, so that
// runs side by side never share or leave a file.

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace testsupport {

class TScratchDir {
public:
  explicit TScratchDir(const std::string& name = "qr5-test") {
    std::string pattern = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) != nullptr) Dir = pattern;
  }
  ~TScratchDir() {
    std::error_code ignored;
    if (!Dir.empty()) std::filesystem::remove_all(Dir, ignored);
  }
  TScratchDir(const TScratchDir&) = delete;
  TScratchDir& operator=(const TScratchDir&) = delete;

  bool Made() const { return !Dir.empty(); }
  const std::filesystem::path& Path() const { return Dir; }
  std::filesystem::path operator/(const std::string& name) const { return Dir / name; }
  operator const std::filesystem::path&() const { return Dir; }

private:
  std::filesystem::path Dir;
};

}  // namespace testsupport
