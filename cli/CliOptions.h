#pragma once
// The command line of qr5-cli: connection, identity and command, checked
// before anything is opened.

#include <QStringList>
#include <optional>
#include <string>

#include "connection/StartupSettings.h"

enum TCliExit : int { ExitOk = 0, ExitFailed = 1, ExitUsage = 2, ExitNoConnection = 3 };

struct TCliConnection {
  enum TKind { None, Serial, Modem, Tcp, BridgeTcp, BridgeUdp } Kind = None;
  std::int32_t ComPort = 0;  // serial and modem
  std::string Device;        // a device path given instead of COMn, until ResolveSerialDevice
  std::string Phone;         // modem
  std::string Host;          // network transports
  std::int32_t Port = 0;
};

struct TCliOptions {
  TCliConnection Connection;
  std::optional<std::string> BoardPassword;
  std::string UserName;
  std::string UserPassword;
  bool Quiet = false;
  double TimeoutSeconds = 60;  // the wait for the connection
  QStringList Command;  // command words and their arguments
  // Command options.
  std::string Note;  // Windows-1252, at most 60 characters
  bool KeepLog = false;
  std::string Output;
  std::string Format;  // events export: csv, json or vcd
  bool Json = false;   // status
  double Seconds = 2.0;
  std::string Trigger = "none";
  std::int32_t Level = 0;
  std::int32_t Mark = 0;
  std::string Csv;
};

struct TCliParse {
  enum { Run, ShowHelp, ShowVersion, ShowCommandHelp, Error } Action = Run;
  std::string Text;  // the help, or the usage error
};

// `arguments` includes the program name, as QCoreApplication::arguments().
TCliParse ParseCliOptions(const QStringList& arguments, TCliOptions& options);

// The first line of the file `name`, or of standard input for "-", without its
// line end: a secret that must not show in the process list.
bool ReadSecretLine(const std::string& name, std::string& secret, std::string& error);

// "HOST:PORT" with a non-empty host and a port 1..65535.
bool ParseHostPort(const std::string& text, std::string& host, std::int32_t& port, std::string& error);
// "COMn" (n 1..255) into `number`, or anything else as a device path into `device`.
bool ParseSerialPort(const std::string& text, std::int32_t& number, std::string& device, std::string& error);
// The port number of the device path of --serial/--modem: the one the port map
// has for it, else a new entry of the map (then `note` says which number).
bool ResolveSerialDevice(TCliConnection& connection, std::string& note, std::string& error);

// `events show` and `events export` read a file and need no board.
bool IsOfflineCommand(const QStringList& words);

// The settings the connection record builder takes, from the parsed options.
TStartupSettings ToStartupSettings(const TCliConnection& connection);
