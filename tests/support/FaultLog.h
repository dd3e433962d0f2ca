#pragma once
// Reading the simulator's verbose log for the faults it injected: a test that
// runs under loss checks that loss really happened and that the program made
// up for it, whatever the outcome.

#include <string>
#include <vector>

namespace testsupport {

// Requests the board lost whose sequence number came in again later (a repeat
// executed, or answered from the duplicate cache): proof that the program
// repeated what was lost.
struct TDropCount {
  int Lost = 0;      // "DROP request" and "DROP reply" lines
  int Repeated = 0;  // of those, followed by the same sequence number again
};

inline std::string SeqOf(const std::string& line) {
  const auto at = line.find("seq=");
  if (at == std::string::npos) return {};
  return line.substr(at + 4, line.find(' ', at) - at - 4);
}

inline TDropCount CountDrops(const std::vector<std::string>& log) {
  TDropCount count;
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (log[i].rfind("DROP ", 0) != 0) continue;
    ++count.Lost;
    const std::string seq = SeqOf(log[i]);
    for (std::size_t j = i + 1; j < log.size(); ++j) {
      const bool again = log[j].rfind("REQ ", 0) == 0 || log[j].rfind("DUP ", 0) == 0;
      if (again && SeqOf(log[j]) == seq) {
        ++count.Repeated;
        break;
      }
    }
  }
  return count;
}

}  // namespace testsupport
