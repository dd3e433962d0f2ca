#pragma once
// A real pseudo-terminal: the kind of character device a bridge program, a
// driver the port list does not know, or socat makes.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace testsupport {

class TPseudoTerminal {
public:
  TPseudoTerminal() : Master(::posix_openpt(O_RDWR | O_NOCTTY)) {
    if (Master >= 0 && ::grantpt(Master) == 0 && ::unlockpt(Master) == 0) Slave = ::ptsname(Master);
  }
  ~TPseudoTerminal() {
    if (Master >= 0) ::close(Master);
  }
  TPseudoTerminal(const TPseudoTerminal&) = delete;
  TPseudoTerminal& operator=(const TPseudoTerminal&) = delete;

  int Master;
  std::string Slave;  // empty when none could be made
};

}  // namespace testsupport
