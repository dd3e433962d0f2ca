/*
 * Entry point of the service program. --help and --version are answered from the raw arguments and
 * return 0 before any Qt object exists. Otherwise the application object is built, and RunStartup
 * takes the copied arguments through logon and the message loop; its result is the exit code.
 */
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
  if (std::find(arguments.begin(), arguments.end(), "--help") != arguments.end()) {
    std::printf(
        "Usage: qr5-service [options] [FILE.fgk]\n"
        "  -usrNAME -pwrPASSWORD   log on as this user (else the logon form asks)\n"
        "  -brdpswPASSWORD         the board password (else it is asked when connecting)\n"
        "  -tcpipHOST[:PORT]       connect over TCP/IP (port 3000 when none is given)\n"
        "  -bftcpHOST:PORT         connect through a bridge over TCP\n"
        "  -bfudpHOST:PORT         connect through a bridge over UDP\n"
        "  -online                 connect through a modem (the number is asked for)\n"
        "  -connect                connect at once; closing the console ends the program\n"
        "  FILE.fgk                show this event file after the logon, without a board\n"
        "  --version               print the version\n"
        "Without a transport option the serial port of the settings is used.\n"
        "The passwords may come from QR5_USER_PASSWORD and QR5_BOARD_PASSWORD instead, out of\n"
        "the process list.\n");
    return 0;
  }
  if (std::find(arguments.begin(), arguments.end(), "--version") != arguments.end()) {
    std::printf("qr5-service %s\n", ReadVersionString("FileVersion").c_str());
    return 0;
  }
  // Built only after both checks; RunStartup needs it for its forms and its message loop.
  TServiceApplication application(argc, argv);
  return RunStartup(arguments);
}
