/*
 * Turns the qr5-cli command line into TCliOptions plus a TCliParse action, and builds the help
 * texts. ParseCliOptions declares every option for QCommandLineParser and then checks, in order:
 * parser errors, --help, --version, the command shape, a single transport, the board password
 * source, and each value's range. It returns at the first failure, with Action set to Error and
 * the message in Text. The CommandHelp table feeds both the general usage and the per-command
 * help, whose descriptions are wrapped to HelpWidth columns. Helpers parse HOST:PORT and serial
 * port text, read a secret line, and map a connection to startup settings.
 */
#include "CliOptions.h"

#include <QCommandLineParser>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "common/Ansi.h"
#include "common/AtomicFile.h"
#include "common/Translate.h"
#include "events/EventFile.h"
#include "link/LibraryReason.h"
#include "link/SerialPortsView.h"
#include "nci/PortMap.h"

namespace {

// Words is the literal syntax that gets printed. Text is marked with N_ and translated with _ only
// when printed.
struct TCommandHelp {
  const char* Words;
  const char* Text;
};

// The command words are the command line's own; only what they do is translated.
const TCommandHelp CommandHelp[] = {
    {"status [--json]",
     N_("collegarsi, accedere, leggere stato, orologio e versioni (--json: come un unico oggetto JSON)")},
    {"clock sync", N_("impostare l'orologio della scheda all'ora locale del PC")},
    {"config save FILE.qbc", N_("leggere la configurazione di lavoro e scrivere il file di 75 byte")},
    {"config load FILE.qbc", N_("inviare il record del file e memorizzarlo")},
    {"events download FILE.fgk [--note TEXT] [--keep-log]",
     N_("scaricare il registro eventi in un file eventi; CANCELLA il registro della scheda salvo --keep-log")},
    {"events show FILE.fgk [--output FILE.txt]",
     N_("stampare l'elenco decodificato di un file eventi (senza collegamento)")},
    {"events export FILE.fgk --format csv|json|vcd [--output FILE]",
     N_("il file eventi e il suo compagno -extio come CSV, JSON o VCD (senza collegamento)")},
    {"app upload FILE.fpn", N_("sostituire l'applicazione della scheda; CANCELLA il registro eventi della scheda")},
    {"firmware upload FILE.frw",
     N_("sostituire il firmware della scheda e attendere che risponda; CANCELLA il registro eventi della scheda")},
    {"scope acquire FILE.fan [--seconds S] [--trigger none|lf|hf] [--level N] [--mark M] [--csv FILE.csv]",
     N_("registrare un'acquisizione e salvarla")},
};

// The column limit for wrapped help text.
constexpr int HelpWidth = 79;

// `text` broken at blanks into lines of at most HelpWidth columns, every
// line but the first indented by `indent`.
std::string Wrapped(const QString& text, int indent, int firstColumn) {
  std::string result;
  int column = firstColumn;
  // SkipEmptyParts makes runs of blanks count as one gap.
  const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  for (const QString& word : words) {
    // A break happens only once something is already on the line, so a word wider than the space
    // left still stands alone and overflows. Example: indent 6, column 75, a 5-letter word gives
    // 75+1+5=81, which is over 79, so the word starts a new line at column 6. When firstColumn
    // equals indent, the first word gets neither a blank nor a break.
    if (column > indent && column + 1 + word.size() > HelpWidth) {
      result += "\n" + std::string(static_cast<std::size_t>(indent), ' ');
      column = indent;
    } else if (column > indent) {
      result += ' ';
      ++column;
    }
    result += word.toStdString();
    // Columns are counted in QString code units, not in display width.
    column += static_cast<int>(word.size());
  }
  return result;
}

std::string Usage(const QList<QCommandLineOption>& options) {
  const QString usage = QString::fromUtf8(_("Uso:"));
  // The second usage line is padded by the length of the translated "Uso:", so both qr5-cli lines
  // start in the same column.
  std::string text = usage.toStdString() +
                     " qr5-cli [CONNECTION] [--board-password P] [--user NAME --password PW] COMMAND [ARGS]\n" +
                     std::string(static_cast<std::size_t>(usage.size()), ' ') +
                     " qr5-cli --help | --version | COMMAND --help\n" +
                     _("Il compagno a riga di comando di QR5-Corvex Service.") + "\n\n" + _("Opzioni:") + "\n";
  // Option names start at column 2 and their descriptions at column 26.
  constexpr int NameColumn = 2, TextColumn = 26;
  for (const QCommandLineOption& option : options) {
    QStringList names;
    // One-letter names get a single dash and the others two, e.g. "-h, --help".
    for (const QString& name : option.names()) names << (name.size() == 1 ? "-" : "--") + name;
    std::string left = names.join(QStringLiteral(", ")).toStdString();
    if (!option.valueName().isEmpty()) left += " " + option.valueName().toStdString();
    text += std::string(NameColumn, ' ') + left;
    const int used = NameColumn + static_cast<int>(left.size());
    // Fewer than two blanks before column 26 moves the description to the next line. Example:
    // "--board-password-file FILE" is 26 characters, so used is 28, and 28+2 > 26.
    if (used + 2 > TextColumn) {
      text += "\n" + std::string(TextColumn, ' ');
    } else {
      text += std::string(static_cast<std::size_t>(TextColumn - used), ' ');
    }
    text += Wrapped(option.description(), TextColumn, TextColumn) + "\n";
  }
  text += std::string("\n") + _("Comandi:") + "\n";
  for (const auto& command : CommandHelp)
    text += std::string("  ") + command.Words + "\n      " + Wrapped(QString::fromUtf8(_(command.Text)), 6, 6) + "\n";
  // The closing exit-status paragraph starts at column 0, so its wrapped lines have no indent.
  text += std::string("\n") +
          Wrapped(QString::fromUtf8(_("Stato di uscita: 0 riuscito, 1 il comando non è riuscito, 2 errore d'uso, 3 "
                                      "impossibile effettuare il collegamento o accesso rifiutato. La password della "
                                      "scheda è di norma $QR5_BOARD_PASSWORD; --board-password-file la tiene fuori "
                                      "dall'elenco dei processi.")),
                  0, 0) +
          "\n";
  return text;
}

std::string CommandUsage(const QStringList& words) {
  std::string text;
  const std::string first = words.value(0).toStdString();
  for (const auto& command : CommandHelp) {
    const std::string name = command.Words;
    // The prefix must be followed by a blank or the end of the entry. So "events" lists all three
    // events commands, while "stat" does not match "status [--json]".
    if (name.compare(0, first.size(), first) == 0 && (name.size() == first.size() || name[first.size()] == ' '))
      text += std::string("qr5-cli [CONNECTION] ") + command.Words + "\n    " +
              Wrapped(QString::fromUtf8(_(command.Text)), 4, 4) + "\n";
  }
  // No entry matched, so a single unknown-command line is returned instead of help.
  return text.empty() ? Substitute(_("comando sconosciuto '%1'"), {first}) + "\n" : text;
}

// Why the parser refused the command line: an unknown option, a value missing
// at the end, or a value given to an option that takes none.
std::string ParseErrorText(const QCommandLineParser& parser, const QStringList& arguments,
                           const QList<QCommandLineOption>& options) {
  // Unknown options are reported first, and only the first of them.
  const QStringList unknown = parser.unknownOptionNames();
  if (!unknown.isEmpty()) {
    const QString& name = unknown.first();
    return Substitute(_("opzione sconosciuta: %1 (vedi --help)"),
                      {((name.size() == 1 ? "-" : "--") + name).toStdString()});
  }
  // Next comes a "--name=value" given to an option that takes no value. The scan stops at "--",
  // e.g. "--quiet=1" matches quiet, which has no value name.
  for (const QString& argument : arguments.mid(1)) {
    if (argument == QLatin1String("--")) break;
    const qsizetype equals = argument.indexOf(QLatin1Char('='));
    if (!argument.startsWith(QLatin1Char('-')) || equals < 0) continue;
    const QString name = argument.left(equals);
    for (const QCommandLineOption& option : options)
      if (option.valueName().isEmpty() && option.names().contains(name.mid(name.startsWith(QLatin1String("--")) ? 2 : 1)))
        return Substitute(_("%1 non accetta un valore"), {name.toStdString()});
  }
  // Otherwise the last argument is taken as an option left without its value, e.g. "qr5-cli status
  // --tcp" names --tcp.
  return Substitute(_("manca il valore di %1"), {arguments.value(arguments.size() - 1).toStdString()});
}

bool ParseInt(const QString& text, std::int32_t low, std::int32_t high, std::int32_t& value) {
  bool ok = false;
  // The text is read as a 64-bit number first, so values beyond int32 fail the range check instead
  // of wrapping. For example, "70000" is refused for the range 1 to 65535.
  const long long number = text.toLongLong(&ok);
  if (!ok || number < low || number > high) return false;
  value = static_cast<std::int32_t>(number);
  return true;
}

}  // namespace

// Reads only the first line, from a file or from standard input when name is "-". An empty first
// line gives an empty secret without an error, while a file with no line at all fails.
bool ReadSecretLine(const std::string& name, std::string& secret, std::string& error) {
  std::ifstream file;
  if (name != "-") {
    file.open(name, std::ios::binary);
    if (!file) {
      error = Substitute(_("impossibile leggere %1: %2"), {name, SystemErrorText(errno)});
      return false;
    }
  }
  std::istream& in = name == "-" ? std::cin : file;
  std::string line;
  if (!std::getline(in, line)) {
    error = Substitute(_("%1 non contiene alcuna riga"), {name == "-" ? std::string(_("lo standard input")) : name});
    return false;
  }
  // Drops a CR left by CRLF line endings, so a secret saved on Windows matches the one typed.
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
  // Files is the number of arguments after the command words, e.g. "config save a.qbc" is 2 words
  // plus 1 file, 3 in all.
  static const TShape shapes[] = {{"status", nullptr, 0},          {"clock", "sync", 0},
                                  {"config", "save", 1},           {"config", "load", 1},
                                  {"events", "download", 1},       {"events", "show", 1},
                                  {"events", "export", 1},
                                  {"app", "upload", 1},            {"firmware", "upload", 1},
                                  {"scope", "acquire", 1}};
  if (words.isEmpty()) {
    error = _("nessun comando dato (vedi --help)");
    return false;
  }
  for (const auto& shape : shapes) {
    if (words[0] != QLatin1String(shape.First)) continue;
    // A one-word command has no Second. A shape whose second word differs is skipped, so "config
    // load" gets past the "config save" entry.
    const int wordCount = shape.Second ? 2 : 1;
    if (shape.Second && (words.size() < 2 || words[1] != QLatin1String(shape.Second))) continue;
    if (words.size() != wordCount + shape.Files) {
      error = Substitute(_("'%1': numero di argomenti errato (vedi %2 --help)"),
                         {words.join(' ').toStdString(), words[0].toStdString()});
      return false;
    }
    return true;
  }
  // Reached when the first word is known but no shape fitted, e.g. "clock" alone or "clock set".
  // This is reported as a wrong argument count, not as an unknown command.
  for (const auto& shape : shapes) {
    if (words[0] == QLatin1String(shape.First)) {
      error = Substitute(_("'%1': numero di argomenti errato (vedi %2 --help)"),
                         {words.join(' ').toStdString(), words[0].toStdString()});
      return false;
    }
  }
  error = Substitute(_("comando sconosciuto '%1' (vedi --help)"), {words.join(' ').toStdString()});
  return false;
}

}  // namespace

bool ParseHostPort(const std::string& text, std::string& host, std::int32_t& port, std::string& error) {
  // The split is at the last colon, so any earlier colons stay in the host. A missing colon or a
  // leading colon, which would leave an empty host, is refused.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) {
    error = Substitute(_("'%1' non è nella forma HOST:PORT"), {text});
    return false;
  }
  host = text.substr(0, colon);
  // The port must be 1 to 65535, e.g. "board:0" and "board:x" both fail.
  if (!ParseInt(QString::fromStdString(text.substr(colon + 1)), 1, 65535, port)) {
    error = Substitute(_("'%1' non è un numero di porta (da 1 a 65535)"), {text.substr(colon + 1)});
    return false;
  }
  return true;
}

bool ParseSerialPort(const std::string& text, std::int32_t& number, std::string& device, std::string& error) {
  // "COM" or "com" followed by at least one character must be a port number from 1 to
  // MaxPortNumber, so "COM3" gives 3 and "COMx" fails. Other non-empty text, including "COM" alone
  // or "Com3", is taken as a device path, and number is left untouched.
  if (text.size() > 3 && (text.compare(0, 3, "COM") == 0 || text.compare(0, 3, "com") == 0)) {
    if (ParseInt(QString::fromStdString(text.substr(3)), 1, portmap::MaxPortNumber, number)) return true;
    error = Substitute(_("'%1' non è una porta seriale (da COM1 a COM%2)"),
                       {text, std::to_string(portmap::MaxPortNumber)});
    return false;
  }
  if (text.empty()) {
    error = _("nessuna porta seriale data (COMn o il percorso di un dispositivo)");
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
  // Cleared after success, so a second call returns at once and later steps see only the COM
  // number.
  connection.Device.clear();
  return true;
}

// Only "events show" and "events export" can run without a connection.
bool IsOfflineCommand(const QStringList& words) {
  return words.value(0) == QLatin1String("events") &&
         (words.value(1) == QLatin1String("show") || words.value(1) == QLatin1String("export"));
}

// Serial and None set no transport flag here. The three network kinds get RemoteAddress as
// host:port, e.g. host "board" and port 4001 give "board:4001".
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
  // ParseAsOptions lets options follow the command words, e.g. "status --json".
  parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
  const auto said = [](const char* text) { return QString::fromUtf8(text); };
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, said(_("Mostra questo aiuto.")));
  const QCommandLineOption version(QStringLiteral("version"), said(_("Stampa la versione del programma.")));
  const QCommandLineOption serial(
      QStringLiteral("serial"),
      said(_("Linea seriale: COMn, o il percorso di un dispositivo (uno nuovo prende il primo COMn libero "
             "dell'elenco delle porte).")),
      QStringLiteral("PORT"));
  const QCommandLineOption modem(QStringLiteral("modem"), said(_("Modem sulla linea seriale PORT.")),
                                 QStringLiteral("PORT"));
  const QCommandLineOption phone(QStringLiteral("phone"), said(_("Numero che il modem compone.")),
                                 QStringLiteral("NUMBER"));
  const QCommandLineOption tcp(QStringLiteral("tcp"), QStringLiteral("TCP/IP."), QStringLiteral("HOST:PORT"));
  const QCommandLineOption bridgeTcp(QStringLiteral("bridge-tcp"), said(_("Bridge su TCP.")),
                                     QStringLiteral("HOST:PORT"));
  const QCommandLineOption bridgeUdp(QStringLiteral("bridge-udp"), said(_("Bridge su UDP.")),
                                     QStringLiteral("HOST:PORT"));
  const QCommandLineOption boardPassword(QStringLiteral("board-password"),
                                         said(_("La password della scheda (predefinita: $QR5_BOARD_PASSWORD).")),
                                         QStringLiteral("P"));
  const QCommandLineOption boardPasswordFile(
      QStringLiteral("board-password-file"),
      said(_("Legge la password della scheda dalla prima riga di FILE (- per lo standard input).")),
      QStringLiteral("FILE"));
  const QCommandLineOption user(QStringLiteral("user"), said(_("Nome dell'account del programma.")),
                                QStringLiteral("NAME"));
  const QCommandLineOption password(QStringLiteral("password"), said(_("Password dell'account del programma.")),
                                    QStringLiteral("PW"));
  const QCommandLineOption timeout(
      QStringLiteral("timeout"),
      said(_("Attesa massima del collegamento, e della risposta della scheda dopo l'invio del firmware "
             "(predefinita 60); un rifiuto la termina subito.")),
      QStringLiteral("SECONDS"));
  const QCommandLineOption quiet(QStringLiteral("quiet"), said(_("Nessuna indicazione di avanzamento.")));
  const QCommandLineOption note(
      QStringLiteral("note"),
      said(_("events download: la nota dello scarico (caratteri Windows-1252, tagliata a 60).")),
      QStringLiteral("TEXT"));
  const QCommandLineOption keepLog(QStringLiteral("keep-log"),
                                   said(_("events download: non cancellare il registro eventi della scheda.")));
  const QCommandLineOption output(QStringLiteral("output"),
                                  said(_("events show, events export: scrive in FILE, non sullo standard output.")),
                                  QStringLiteral("FILE"));
  const QCommandLineOption format(QStringLiteral("format"), said(_("events export: csv, json o vcd.")),
                                  QStringLiteral("F"));
  const QCommandLineOption json(QStringLiteral("json"), said(_("status: stampa un unico oggetto JSON.")));
  const QCommandLineOption seconds(QStringLiteral("seconds"), said(_("scope acquire: durata (da 2 a 7.5).")),
                                   QStringLiteral("S"));
  const QCommandLineOption trigger(QStringLiteral("trigger"), said(_("scope acquire: none, lf o hf.")),
                                   QStringLiteral("T"));
  const QCommandLineOption level(QStringLiteral("level"), said(_("scope acquire: livello di trigger.")),
                                 QStringLiteral("N"));
  const QCommandLineOption mark(QStringLiteral("mark"), said(_("scope acquire: il marcatore M.")),
                                QStringLiteral("M"));
  const QCommandLineOption csv(QStringLiteral("csv"), said(_("scope acquire: scrive anche una tabella di testo.")),
                               QStringLiteral("FILE"));
  // This order is the order the options are listed in by Usage.
  const QList<QCommandLineOption> all{help,    version, serial,   modem,  phone,   tcp,    bridgeTcp, bridgeUdp,
                                      timeout, boardPassword, boardPasswordFile, user, password, quiet, note,
                                      keepLog, output,  format,   json,   seconds, trigger, level,   mark, csv};
  parser.addOptions(all);

  TCliParse result;
  if (!parser.parse(arguments)) {
    result.Action = TCliParse::Error;
    result.Text = ParseErrorText(parser, arguments, all);
    return result;
  }
  // The positional arguments are the command words followed by their file argument.
  options.Command = parser.positionalArguments();
  // --help is checked before the command is validated, so "qr5-cli nonsense --help" still answers,
  // with CommandUsage's unknown-command line.
  if (parser.isSet(help)) {
    result.Action = options.Command.isEmpty() ? TCliParse::ShowHelp : TCliParse::ShowCommandHelp;
    result.Text = options.Command.isEmpty() ? Usage(all) : CommandUsage(options.Command);
    return result;
  }
  if (parser.isSet(version)) {
    result.Action = TCliParse::ShowVersion;
    return result;
  }
  // Returns result, so that each check can end with "return fail(...)".
  auto fail = [&result](const std::string& text) {
    result.Action = TCliParse::Error;
    result.Text = text;
    return result;
  };
  std::string error;
  if (!KnownCommand(options.Command, error)) return fail(error);

  int transports = 0;
  // Each isSet counts as 0 or 1, so transports is the number of transport options given.
  for (const auto* option : {&serial, &modem, &tcp, &bridgeTcp, &bridgeUdp}) transports += parser.isSet(*option);
  if (transports > 1) return fail(_("indicare uno solo tra --serial, --modem, --tcp, --bridge-tcp, --bridge-udp"));
  TCliConnection& connection = options.Connection;
  if (parser.isSet(serial)) {
    connection.Kind = TCliConnection::Serial;
    if (!ParseSerialPort(parser.value(serial).toStdString(), connection.ComPort, connection.Device, error))
      return fail(error);
  } else if (parser.isSet(modem)) {
    connection.Kind = TCliConnection::Modem;
    if (!ParseSerialPort(parser.value(modem).toStdString(), connection.ComPort, connection.Device, error))
      return fail(error);
    // --phone is required with --modem. RecordText is only called to check it, and the converted
    // copy in ansi is not used.
    connection.Phone = parser.value(phone).toStdString();
    if (connection.Phone.empty()) return fail(_("--modem richiede --phone NUMBER"));
    std::string ansi;
    if (!RecordText("--phone", connection.Phone, ansi, error)) return fail(error);
  } else {
    // At most one of these can be set, because more than one transport was refused above.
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
  // Offline commands need no connection, but one that is given is still parsed and checked the
  // same way.
  if (!offline && connection.Kind == TCliConnection::None)
    return fail(_("nessun collegamento dato: uno tra --serial, --modem, --tcp, --bridge-tcp, --bridge-udp"));

  if (parser.isSet(boardPassword) && parser.isSet(boardPasswordFile))
    return fail(_("indicare solo uno tra --board-password e --board-password-file"));
  // Precedence runs --board-password, then --board-password-file, then $QR5_BOARD_PASSWORD. Giving
  // both options is refused just above, and with none of the three, BoardPassword is not assigned.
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
  // The password is checked as record text whatever its source, and the converted copy is not
  // used.
  if (options.BoardPassword && !RecordText(_("la password della scheda"), *options.BoardPassword, ansi, error))
    return fail(error);
  options.UserName = parser.value(user).toStdString();
  options.UserPassword = parser.value(password).toStdString();
  options.Quiet = parser.isSet(quiet);
  if (parser.isSet(timeout)) {
    bool ok = false;
    // Writing the check as !(x >= 1 && x <= 3600) also refuses a NaN value.
    options.TimeoutSeconds = parser.value(timeout).toDouble(&ok);
    if (!ok || !(options.TimeoutSeconds >= 1 && options.TimeoutSeconds <= 3600))
      return fail(_("--timeout deve essere da 1 a 3600 secondi"));
  }
  // The note lies in the file as 8-bit text of at most 60 characters.
  if (!RecordText("--note", parser.value(note).toStdString(), options.Note, error)) return fail(error);
  // The converted note is cut to EventNoteMax. A longer note is shortened, not refused.
  if (options.Note.size() > EventNoteMax) options.Note.resize(EventNoteMax);
  options.KeepLog = parser.isSet(keepLog);
  options.Output = parser.value(output).toStdString();
  options.Csv = parser.value(csv).toStdString();
  options.Json = parser.isSet(json);
  // --format is checked only for events export, and it is lowered first, so "CSV" is accepted.
  // Other commands ignore it.
  if (options.Command.value(0) == QLatin1String("events") && options.Command.value(1) == QLatin1String("export")) {
    options.Format = parser.value(format).toLower().toStdString();
    if (options.Format != "csv" && options.Format != "json" && options.Format != "vcd")
      return fail(_("events export richiede --format csv, json o vcd"));
  }
  if (parser.isSet(seconds)) {
    bool ok = false;
    options.Seconds = parser.value(seconds).toDouble(&ok);
    // Both bounds, 2 and 7.5, are accepted.
    if (!ok || options.Seconds < 2.0 || options.Seconds > 7.5) return fail(_("--seconds deve essere da 2 a 7.5"));
  }
  if (parser.isSet(trigger)) {
    // Lowered first, so "LF" is accepted as "lf".
    options.Trigger = parser.value(trigger).toLower().toStdString();
    if (options.Trigger != "none" && options.Trigger != "lf" && options.Trigger != "hf")
      return fail(_("--trigger deve essere none, lf o hf"));
  }
  // The board refuses a start with a level above 15; the mark is a signed sample offset.
  if (parser.isSet(level) && !ParseInt(parser.value(level), 0, 15, options.Level))
    return fail(_("--level deve essere da 0 a 15"));
  if (parser.isSet(mark) && !ParseInt(parser.value(mark), -1000, 1000, options.Mark))
    return fail(_("--mark deve essere da -1000 a 1000"));
  // On success, result is returned just as it was declared, with only options filled in.
  return result;
}

