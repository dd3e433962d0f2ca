#pragma once
// Why the library's last call failed, as a code beside its English text, so
// that a program can say it in its user's language (nciLastErrorCode,
// nciLastErrorArgument). The numbers never change; each code lists its
// arguments, in order. A program that does not know a code shows the text.

#include <cstdint>

namespace ncireason {

enum Code : std::int32_t {
  None = 0,
  Other = 1,               // only the English text says why
  UnknownPort = 2,         // port ("COM7"), map file
  PortGone = 3,            // port: the adapter was unplugged
  PermissionDenied = 4,    // port
  PortBusy = 5,            // port
  CannotOpenPort = 6,      // port, errno
  NotSerialPort = 7,       // port
  SpeedNotSupported = 8,   // port, baud
  HostNotFound = 9,        // host
  HostLookupTooLong = 10,  // host
  ConnectionRefused = 11,  // place ("TCP 10.0.0.5:3001")
  NoAnswerToConnect = 12,  // place
  SocketError = 13,        // place, errno
  NoReply = 14,            // milliseconds, attempts, place
  PasswordRefused = 15,
  LoginLost = 16,          // the stored login was refused on a new connection
  Busy = 17,               // another request is running
  NoConnection = 18,
  Suspended = 19,
  Abandoned = 20,          // the connection is being closed
  LinkLost = 21,           // place
  ModemSilent = 22,        // place, initialisation
  ModemInitRefused = 23,   // place, initialisation
  ModemNoRing = 24,        // place
  ModemNoConnect = 25,     // place
  ModemNoAnswer = 26,      // number
  ModemNoDialTone = 27,    // number
  ModemNoCarrier = 28,     // number
  ModemRefused = 29,       // number
  BadRecord = 30,          // English detail
  ModemLineBusy = 31,      // number
};

}  // namespace ncireason
