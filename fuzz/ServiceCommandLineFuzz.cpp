// qr5-service's command line: arguments are the input's pieces between NUL bytes.
#include "FuzzInput.h"
#include "connection/StartupSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TStartupSettings settings;
  TLogonArguments logon;
  ParseCommandLine(SplitArguments(data, size), settings, logon);
  return 0;
}
