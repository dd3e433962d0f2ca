#include <string>
#include <vector>

#include "app/ServiceApplication.h"
#include "app/Startup.h"

int main(int argc, char** argv) {
  // Our options are read before Qt takes out the ones it knows.
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  TServiceApplication application(argc, argv);
  return RunStartup(arguments);
}
