#pragma once
// Runs qr5-cli (or any program built beside it) as a child process, as a user
// would, and keeps its exit status and what it printed.

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

#include "SimProcess.h"

struct TRun {
  int Exit = -1;
  std::string Output;
};

// A program of the build, beside the simulator.
inline std::string BinaryPath(const std::string& name) {
  const std::string sim = qr5simtest::SimProcess::DefaultPath();
  return sim.substr(0, sim.rfind('/')) + "/" + name;
}

inline std::string CliPath() { return BinaryPath("qr5-cli"); }

enum class TErrors { Kept, Dropped };

// A shell command line; its standard error joins the output or is dropped.
inline TRun RunCommand(const std::string& command, TErrors errors = TErrors::Kept) {
  TRun run;
  const std::string redirect = errors == TErrors::Kept ? " 2>&1" : " 2>/dev/null";
  FILE* pipe = ::popen((command + redirect + " </dev/null").c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 4096> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe)) run.Output += buffer.data();
  const int status = ::pclose(pipe);
  run.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// qr5-cli with these arguments, standard output and error together. The
// language comes from the environment: without `language` the test's own
// does not count, and the program speaks its built-in Italian.
inline std::string LanguageEnvironment(const std::string& language = "") {
  return "env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG=C.UTF-8 " +
         (language.empty() ? std::string() : "LANGUAGE=" + language + " ");
}

inline TRun RunCli(const std::string& arguments, bool quiet = true, const std::string& language = "") {
  return RunCommand(LanguageEnvironment(language) + CliPath() + (quiet ? " --quiet " : " ") + arguments);
}
