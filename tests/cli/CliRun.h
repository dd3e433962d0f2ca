#pragma once
// Runs qr5-cli as a child process, as a user would, and keeps its exit
// status and everything it printed.

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

#include "SimProcess.h"

struct TRun {
  int Exit = -1;
  std::string Output;  // standard output and standard error together
};

inline std::string CliPath() {
  const std::string sim = qr5simtest::SimProcess::DefaultPath();
  return sim.substr(0, sim.rfind('/')) + "/qr5-cli";
}

inline TRun RunCli(const std::string& arguments, bool quiet = true) {
  TRun run;
  const std::string command = CliPath() + (quiet ? " --quiet " : " ") + arguments + " 2>&1 </dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 4096> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe)) run.Output += buffer.data();
  const int status = ::pclose(pipe);
  run.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

