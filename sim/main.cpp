// qr5-sim: the QR5 controller board, simulated, for the service program and its tests.
#include <cstdio>

#include "Options.h"
#include "Simulator.h"

int main(int argc, char** argv) {
  qr5sim::SimOptions options;
  std::string error;
  // A command line that does not parse exits with 2 and prints the reason followed by the usage
  // text; the later failures exit with 1 and print only the reason.
  if (!qr5sim::ParseOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "qr5-sim: %s\n\n%s", error.c_str(), qr5sim::Usage().c_str());
    return 2;
  }
  if (options.ShowHelp) {
    std::fputs(qr5sim::Usage().c_str(), stdout);
    return 0;
  }
  qr5sim::BoardSettings settings;
  if (!qr5sim::MakeBoardSettings(options, settings, error)) {
    std::fprintf(stderr, "qr5-sim: %s\n", error.c_str());
    return 1;
  }
  // Start must succeed before Run is called; main returns 0 only once Run has returned.
  qr5sim::Simulator simulator(options, settings);
  if (!simulator.Start(error)) {
    std::fprintf(stderr, "qr5-sim: %s\n", error.c_str());
    return 1;
  }
  simulator.Run();
  return 0;
}
