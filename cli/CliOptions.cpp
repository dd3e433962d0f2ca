#include "CliOptions.h"

#include <QCommandLineParser>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "common/Ansi.h"
#include "events/EventFile.h"
#include "link/SerialPortsView.h"
#include "nci/PortMap.h"

namespace {

struct TCommandHelp {
  const char* Words;
  const char* Text;
};

const TCommandHelp CommandHelp[] = {
    {"status [--json]", "connect, log in, read status, clock and versions (--json: as one JSON object)"},
    {"clock sync", "set the board clock to the PC's local time"},
    {"config save FILE.qbc", "read the working configuration and write the 75-byte file"},
    {"config load FILE.qbc", "send the file's record and store it"},
    {"events download FILE.fgk [--note TEXT] [--keep-log]",
     "download the event log into an event file; ERASES the board's log unless --keep-log"},
    {"events show FILE.fgk [--output FILE.txt]", "print the decoded listing of an event file (no connection)"},
    {"events export FILE.fgk --format csv|json|vcd [--output FILE]",
     "the event file and its -extio companion as CSV, JSON or VCD (no connection)"},
    {"app upload FILE.fpn", "replace the board's application; ERASES the board's event log"},
    {"firmware upload FILE.frw", "replace the board's firmware and wait for it to answer; ERASES the board's event log"},
    {"scope acquire FILE.fan [--seconds S] [--trigger none|lf|hf] [--level N] [--mark M] [--csv FILE.csv]",
     "record one acquisition and save it"},
};

std::string Usage(const QCommandLineParser& parser) {
  std::string text = parser.helpText().toStdString();
  text += "\nCommands:\n";
  for (const auto& command : CommandHelp) text += std::string("  ") + command.Words + "\n      " + command.Text + "\n";
  text +=
      "\nExit status: 0 success, 1 the command failed, 2 usage error, 3 the connection could not be made or the\n"
      "log-in was refused. The board password defaults to $QR5_BOARD_PASSWORD; --board-password-file keeps it\n"
      "out of the process list.\n";
  return text;
}

std::string CommandUsage(const QStringList& words) {
  std::string text;
  const std::string first = words.value(0).toStdString();
  for (const auto& command : CommandHelp) {
    const std::string name = command.Words;
    if (name.compare(0, first.size(), first) == 0 && (name.size() == first.size() || name[first.size()] == ' '))
      text += std::string("qr5-cli [CONNECTION] ") + command.Words + "\n    " + command.Text + "\n";
  }
  return text.empty() ? "unknown command '" + first + "'\n" : text;
}

bool ParseInt(const QString& text, std::int32_t low, std::int32_t high, std::int32_t& value) {
  bool ok = false;
  const long long number = text.toLongLong(&ok);
  if (!ok || number < low || number > high) return false;
  value = static_cast<std::int32_t>(number);
  return true;
}

}  // namespace

bool ReadSecretLine(const std::string& name, std::string& secret, std::string& error) {
  std::ifstream file;
  if (name != "-") {
    file.open(name, std::ios::binary);
    if (!file) {
      error = "cannot read " + name + ": " + std::strerror(errno);
      return false;
    }
  }
  std::istream& in = name == "-" ? std::cin : file;
  std::string line;
  if (!std::getline(in, line)) {
    error = (name == "-" ? std::string("standard input") : name) + " holds no line";
    return false;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  secret = line;
  return true;
}

namespace {

// Each command with the number of its own arguments (files).
bool KnownCommand(const QStringList& words, std::string& error) {
  struct TShape {
    const char* First;
    const char* Second;
    int Files;
  };
  static const TShape shapes[] = {{"status", nullptr, 0},          {"clock", "sync", 0},
                                  {"config", "save", 1},           {"config", "load", 1},
                                  {"events", "download", 1},       {"events", "show", 1},
                                  {"events", "export", 1},
                                  {"app", "upload", 1},            {"firmware", "upload", 1},
                                  {"scope", "acquire", 1}};
  if (words.isEmpty()) {
    error = "no command given (see --help)";
    return false;
  }
  for (const auto& shape : shapes) {
    if (words[0] != QLatin1String(shape.First)) continue;
    const int wordCount = shape.Second ? 2 : 1;
    if (shape.Second && (words.size() < 2 || words[1] != QLatin1String(shape.Second))) continue;
    if (words.size() != wordCount + shape.Files) {
      error = "'" + words.join(' ').toStdString() + "': wrong number of arguments (see " +
              words[0].toStdString() + " --help)";
      return false;
    }
    return true;
  }
  for (const auto& shape : shapes) {
    if (words[0] == QLatin1String(shape.First)) {
      error = "'" + words.join(' ').toStdString() + "': wrong number of arguments (see " + words[0].toStdString() +
              " --help)";
      return false;
    }
  }
  error = "unknown command '" + words.join(' ').toStdString() + "' (see --help)";
  return false;
}

}  // namespace

bool ParseHostPort(const std::string& text, std::string& host, std::int32_t& port, std::string& error) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) {
    error = "'" + text + "' is not HOST:PORT";
    return false;
  }
  host = text.substr(0, colon);
  if (!ParseInt(QString::fromStdString(text.substr(colon + 1)), 1, 65535, port)) {
    error = "'" + text.substr(colon + 1) + "' is not a port number (1 to 65535)";
    return false;
  }
  return true;
}

bool ParseSerialPort(const std::string& text, std::int32_t& number, std::string& device, std::string& error) {
  if (text.size() > 3 && (text.compare(0, 3, "COM") == 0 || text.compare(0, 3, "com") == 0)) {
    if (ParseInt(QString::fromStdString(text.substr(3)), 1, portmap::MaxPortNumber, number)) return true;
    error = "'" + text + "' is not a serial port (COM1 to COM" + std::to_string(portmap::MaxPortNumber) + ")";
    return false;
  }
  if (text.empty()) {
    error = "no serial port given (COMn or a device path)";
    return false;
  }
  device = text;
  return true;
}

bool ResolveSerialDevice(TCliConnection& connection, std::string& note, std::string& error) {
  if (connection.Device.empty()) return true;
  bool added = false;
  // Without a name the port list shows the path.
  error = AddSerialDevice(connection.Device, "", connection.ComPort, added);
  if (!error.empty()) return false;
  if (added) note = SerialDeviceAddedNote(connection.Device, connection.ComPort);
  connection.Device.clear();
  return true;
}

bool IsOfflineCommand(const QStringList& words) {
  return words.value(0) == QLatin1String("events") &&
         (words.value(1) == QLatin1String("show") || words.value(1) == QLatin1String("export"));
}

TStartupSettings ToStartupSettings(const TCliConnection& connection) {
  TStartupSettings settings;
  switch (connection.Kind) {
    case TCliConnection::Modem: settings.Online = true; break;
    case TCliConnection::Tcp: settings.TcpIp = true; break;
    case TCliConnection::BridgeTcp: settings.BridgeTcp = true; break;
    case TCliConnection::BridgeUdp: settings.BridgeUdp = true; break;
    default: break;
  }
  if (connection.Kind == TCliConnection::Tcp || connection.Kind == TCliConnection::BridgeTcp ||
      connection.Kind == TCliConnection::BridgeUdp)
    settings.RemoteAddress = connection.Host + ":" + std::to_string(connection.Port);
  settings.AutoConnect = true;
  return settings;
}

TCliParse ParseCliOptions(const QStringList& arguments, TCliOptions& options) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("The command-line companion of QR5-Corvex Service."));
  parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
  const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Print the program version."));
  const QCommandLineOption serial(QStringLiteral("serial"), QStringLiteral("Serial line: COMn, or a device path (a new one takes the next free COMn of the port list)."),
                                  QStringLiteral("PORT"));
  const QCommandLineOption modem(QStringLiteral("modem"), QStringLiteral("Modem on the serial line PORT."),
                                 QStringLiteral("PORT"));
  const QCommandLineOption phone(QStringLiteral("phone"), QStringLiteral("Number the modem dials."),
                                 QStringLiteral("NUMBER"));
  const QCommandLineOption tcp(QStringLiteral("tcp"), QStringLiteral("TCP/IP."), QStringLiteral("HOST:PORT"));
  const QCommandLineOption bridgeTcp(QStringLiteral("bridge-tcp"), QStringLiteral("Bridge over TCP."),
                                     QStringLiteral("HOST:PORT"));
  const QCommandLineOption bridgeUdp(QStringLiteral("bridge-udp"), QStringLiteral("Bridge over UDP."),
                                     QStringLiteral("HOST:PORT"));
  const QCommandLineOption boardPassword(QStringLiteral("board-password"),
                                         QStringLiteral("The board password (default: $QR5_BOARD_PASSWORD)."),
                                         QStringLiteral("P"));
  const QCommandLineOption boardPasswordFile(
      QStringLiteral("board-password-file"),
      QStringLiteral("Read the board password from the first line of FILE (- for standard input)."),
      QStringLiteral("FILE"));
  const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("Program account name."),
                                QStringLiteral("NAME"));
  const QCommandLineOption password(QStringLiteral("password"), QStringLiteral("Program account password."),
                                    QStringLiteral("PW"));
  const QCommandLineOption timeout(QStringLiteral("timeout"),
                                   QStringLiteral("Longest wait for the connection, and for the board to answer again after a firmware upload (default 60); a refusal ends it at once."),
                                   QStringLiteral("SECONDS"));
  const QCommandLineOption quiet(QStringLiteral("quiet"), QStringLiteral("No progress output."));
  const QCommandLineOption note(QStringLiteral("note"), QStringLiteral("events download: the note of the download (Windows-1252 characters, cut at 60)."),
                                QStringLiteral("TEXT"));
  const QCommandLineOption keepLog(QStringLiteral("keep-log"),
                                   QStringLiteral("events download: do not erase the board's event log."));
  const QCommandLineOption output(QStringLiteral("output"),
                                  QStringLiteral("events show, events export: write to FILE, not standard output."),
                                  QStringLiteral("FILE"));
  const QCommandLineOption format(QStringLiteral("format"), QStringLiteral("events export: csv, json or vcd."),
                                  QStringLiteral("F"));
  const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("status: print one JSON object."));
  const QCommandLineOption seconds(QStringLiteral("seconds"), QStringLiteral("scope acquire: duration (2 to 7.5)."),
                                   QStringLiteral("S"));
  const QCommandLineOption trigger(QStringLiteral("trigger"), QStringLiteral("scope acquire: none, lf or hf."),
                                   QStringLiteral("T"));
  const QCommandLineOption level(QStringLiteral("level"), QStringLiteral("scope acquire: trigger level."),
                                 QStringLiteral("N"));
  const QCommandLineOption mark(QStringLiteral("mark"), QStringLiteral("scope acquire: the M mark."),
                                QStringLiteral("M"));
  const QCommandLineOption csv(QStringLiteral("csv"), QStringLiteral("scope acquire: also write a text table."),
                               QStringLiteral("FILE"));
  parser.addOptions({help, version, serial, modem, phone, tcp, bridgeTcp, bridgeUdp, timeout, boardPassword,
                     boardPasswordFile, user, password, quiet, note, keepLog, output, format, json, seconds, trigger,
                     level, mark, csv});
  parser.addPositionalArgument(QStringLiteral("COMMAND"), QStringLiteral("What to do (see Commands)."),
                               QStringLiteral("COMMAND [ARGS]"));

  TCliParse result;
  if (!parser.parse(arguments)) {
    result.Action = TCliParse::Error;
    result.Text = parser.errorText().toStdString();
    return result;
  }
  options.Command = parser.positionalArguments();
  if (parser.isSet(help)) {
    result.Action = options.Command.isEmpty() ? TCliParse::ShowHelp : TCliParse::ShowCommandHelp;
    result.Text = options.Command.isEmpty() ? Usage(parser) : CommandUsage(options.Command);
    return result;
  }
  if (parser.isSet(version)) {
    result.Action = TCliParse::ShowVersion;
    return result;
  }
  auto fail = [&result](const std::string& text) {
    result.Action = TCliParse::Error;
    result.Text = text;
    return result;
  };
  std::string error;
  if (!KnownCommand(options.Command, error)) return fail(error);

  int transports = 0;
  for (const auto* option : {&serial, &modem, &tcp, &bridgeTcp, &bridgeUdp}) transports += parser.isSet(*option);
  if (transports > 1) return fail("give exactly one of --serial, --modem, --tcp, --bridge-tcp, --bridge-udp");
  TCliConnection& connection = options.Connection;
  if (parser.isSet(serial)) {
    connection.Kind = TCliConnection::Serial;
    if (!ParseSerialPort(parser.value(serial).toStdString(), connection.ComPort, connection.Device, error))
      return fail(error);
  } else if (parser.isSet(modem)) {
    connection.Kind = TCliConnection::Modem;
    if (!ParseSerialPort(parser.value(modem).toStdString(), connection.ComPort, connection.Device, error))
      return fail(error);
    connection.Phone = parser.value(phone).toStdString();
    if (connection.Phone.empty()) return fail("--modem needs --phone NUMBER");
    std::string ansi;
    if (!ToAnsiText("--phone", connection.Phone, ansi, error)) return fail(error);
  } else {
    const std::pair<const QCommandLineOption*, TCliConnection::TKind> network[] = {
        {&tcp, TCliConnection::Tcp}, {&bridgeTcp, TCliConnection::BridgeTcp}, {&bridgeUdp, TCliConnection::BridgeUdp}};
    for (const auto& [option, kind] : network) {
      if (!parser.isSet(*option)) continue;
      connection.Kind = kind;
      if (!ParseHostPort(parser.value(*option).toStdString(), connection.Host, connection.Port, error))
        return fail(error);
    }
  }
  const bool offline = IsOfflineCommand(options.Command);
  if (!offline && connection.Kind == TCliConnection::None)
    return fail("no connection given: one of --serial, --modem, --tcp, --bridge-tcp, --bridge-udp");

  if (parser.isSet(boardPassword) && parser.isSet(boardPasswordFile))
    return fail("give only one of --board-password and --board-password-file");
  if (parser.isSet(boardPassword)) {
    options.BoardPassword = parser.value(boardPassword).toStdString();
  } else if (parser.isSet(boardPasswordFile)) {
    std::string secret;
    if (!ReadSecretLine(parser.value(boardPasswordFile).toStdString(), secret, error))
      return fail("--board-password-file: " + error);
    options.BoardPassword = secret;
  } else if (const char* fromEnvironment = std::getenv("QR5_BOARD_PASSWORD"))
    options.BoardPassword = fromEnvironment;
  std::string ansi;
  if (options.BoardPassword && !ToAnsiText("the board password", *options.BoardPassword, ansi, error))
    return fail(error);
  options.UserName = parser.value(user).toStdString();
  options.UserPassword = parser.value(password).toStdString();
  options.Quiet = parser.isSet(quiet);
  if (parser.isSet(timeout)) {
    bool ok = false;
    options.TimeoutSeconds = parser.value(timeout).toDouble(&ok);
    if (!ok || !(options.TimeoutSeconds >= 1 && options.TimeoutSeconds <= 3600))
      return fail("--timeout must be 1 to 3600 seconds");
  }
  // The note lies in the file as 8-bit text of at most 60 characters.
  if (!ToAnsiText("--note", parser.value(note).toStdString(), options.Note, error)) return fail(error);
  if (options.Note.size() > EventNoteMax) options.Note.resize(EventNoteMax);
  options.KeepLog = parser.isSet(keepLog);
  options.Output = parser.value(output).toStdString();
  options.Csv = parser.value(csv).toStdString();
  options.Json = parser.isSet(json);
  if (options.Command.value(0) == QLatin1String("events") && options.Command.value(1) == QLatin1String("export")) {
    options.Format = parser.value(format).toLower().toStdString();
    if (options.Format != "csv" && options.Format != "json" && options.Format != "vcd")
      return fail("events export needs --format csv, json or vcd");
  }
  if (parser.isSet(seconds)) {
    bool ok = false;
    options.Seconds = parser.value(seconds).toDouble(&ok);
    if (!ok || options.Seconds < 2.0 || options.Seconds > 7.5) return fail("--seconds must be 2 to 7.5");
  }
  if (parser.isSet(trigger)) {
    options.Trigger = parser.value(trigger).toLower().toStdString();
    if (options.Trigger != "none" && options.Trigger != "lf" && options.Trigger != "hf")
      return fail("--trigger must be none, lf or hf");
  }
  // The board refuses a start with a level above 15; the mark is a signed sample offset.
  if (parser.isSet(level) && !ParseInt(parser.value(level), 0, 15, options.Level))
    return fail("--level must be 0 to 15");
  if (parser.isSet(mark) && !ParseInt(parser.value(mark), -1000, 1000, options.Mark))
    return fail("--mark must be -1000 to 1000");
  return result;
}

bool ToAnsiText(const std::string& what, const std::string& utf8, std::string& ansi, std::string& error) {
  std::string refused;
  if (Utf8ToAnsiExact(utf8, ansi, refused)) return true;
  error = what + ": the character \"" + refused + "\" is not in the Windows-1252 code page the board's records use";
  return false;
}
