#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/ServiceApplication.h"
#include "app/Startup.h"
#include "common/VersionInfo.h"

int main(int argc, char** argv) {
  // Our options are read before Qt takes out the ones it knows.
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  // Answered before any window system is needed, like qr5-cli --version.
  if (std::find(arguments.begin(), arguments.end(), "--version") != arguments.end()) {
    std::printf("qr5-service %s\n", ReadVersionString("FileVersion").c_str());
    return 0;
  }
  TServiceApplication application(argc, argv);
  return RunStartup(arguments);
}
