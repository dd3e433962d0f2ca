#pragma once
// The program from the moment the Qt application object exists to the exit
// code: command line, library binding, translation, forms, logon, message
// loop, unbinding.

#include <functional>
#include <string>
#include <vector>

struct TStartupHooks {
  // Where the communication library is loaded from; "" = beside the
  // executable, then the normal search path.
  std::string LibraryPath;
  // Runs the message loop; QApplication::exec() when empty.
  std::function<int()> RunMessageLoop;
};

// `arguments` are argv[1..] as UTF-8. Every failure is shown in an error box;
// the result is always 0.
int RunStartup(const std::vector<std::string>& arguments, const TStartupHooks& hooks = {});

// The application's own error display.
void ShowException(const std::string& message);
