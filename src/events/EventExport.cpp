/*
 * Exports an event history (the main event file plus an optional companion file with extended
 * channels) as CSV, JSON or VCD text. LoadEventHistory reads the main file and, when it exists,
 * the companion. A companion that is present but cannot be used is recorded in CompanionError
 * rather than failing the load. Columns lists the main channels first, then the companion's, and
 * ColumnLevel reads one column's level at one event. Each format builder walks the events with
 * these two. BuildEventExport refuses a history with a companion error, and WriteEventExport
 * writes the built text atomically.
 */
#include "events/EventExport.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "common/Ansi.h"
#include "common/AtomicFile.h"
#include "common/Json.h"
#include "common/Translate.h"
#include "common/Ut.h"
#include "events/EventDecoder.h"

namespace {

// The file is read again only to get the failure reason; the bytes are discarded.
std::string ReadFailure(const std::string& fileName) {
  std::string bytes, reason;
  ReadWholeFile(fileName, bytes, reason);
  return std::string(_("Errore nella lettura del file")) + ": " + reason;
}

bool Level(std::uint32_t value, std::uint32_t mask) { return (value & mask) != 0; }

// One column of every channel, main file first, then EIO1..EIO32.
struct TColumn {
  std::string Name;  // 8-bit, as the file has it
  std::uint32_t Mask;
  bool Extended;
};

// Extended columns are added only when the companion loaded, so ColumnLevel never reads Extended
// when it is empty.
std::vector<TColumn> Columns(const TEventHistory& history) {
  std::vector<TColumn> columns;
  for (const TEventChannel& channel : history.Main.Channels) columns.push_back({channel.Name, channel.Mask, false});
  if (history.HasCompanion)
    for (const TEventChannel& channel : history.ExtendedChannels) columns.push_back({channel.Name, channel.Mask, true});
  return columns;
}

// The event index must be valid in both series; LoadEventHistory accepts a companion only when its
// point count equals the main file's.
bool ColumnLevel(const TEventHistory& history, const TColumn& column, std::size_t event) {
  return Level(column.Extended ? history.Extended[event] : static_cast<std::uint32_t>(history.Main.Points[event].Value),
               column.Mask);
}

// A field holding a comma, quote, CR or LF is quoted, with inner quotes doubled: A,"B" becomes
// "A,""B""".
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

// Each row gives the full level of every column at that event, not just what changed; the names
// are converted from 8-bit text to UTF-8.
std::string Csv(const TEventHistory& history) {
  const std::vector<TColumn> columns = Columns(history);
  std::string text = "time";
  for (const TColumn& column : columns) text += "," + CsvField(AnsiToUtf8(column.Name));
  text += '\n';
  for (std::size_t e = 0; e < history.Main.Points.size(); ++e) {
    text += CsvField(ExportTime(history.Main.Points[e].Time));
    for (const TColumn& column : columns) text += ColumnLevel(history, column, e) ? ",1" : ",0";
    text += '\n';
  }
  return text;
}

std::string Json(const TEventHistory& history) {
  const TEventFileData& file = history.Main;
  const std::vector<TColumn> columns = Columns(history);
  std::string text = "{\n";
  text += "  \"identity\": " +
          JsonQuoted(FileIdentityToText(file.Header.IdentityMid, file.Header.IdentityLow)) + ",\n";
  text += "  \"downloaded\": " + JsonQuoted(ExportTime(file.Header.DownloadedAt)) + ",\n";
  text += "  \"note\": " + JsonQuoted(AnsiToUtf8(file.Header.Note)) + ",\n";
  text += "  \"channels\": [";
  for (std::size_t c = 0; c < columns.size(); ++c)
    text += (c == 0 ? "" : ", ") + JsonQuoted(AnsiToUtf8(columns[c].Name));
  text += "],\n  \"events\": [";
  // Starting from zero makes the first event's "lines" list every reported bit it has set, as in
  // the readable listing.
  std::uint32_t previous = 0;
  for (std::size_t e = 0; e < file.Points.size(); ++e) {
    const auto value = static_cast<std::uint32_t>(file.Points[e].Value);
    text += e == 0 ? "\n" : ",\n";
    text += "    {\"time\": " + JsonQuoted(ExportTime(file.Points[e].Time)) + ", \"values\": [";
    for (std::size_t c = 0; c < columns.size(); ++c) {
      if (c > 0) text += ',';
      text += ColumnLevel(history, columns[c], e) ? '1' : '0';
    }
    text += "], \"lines\": [";
    // The change texts come from the main file's channels only; the companion's columns appear
    // only in "values".
    const std::vector<std::string> lines = EventChanges(file.Channels, value, previous);
    for (std::size_t l = 0; l < lines.size(); ++l) text += (l == 0 ? "" : ", ") + JsonQuoted(lines[l]);
    text += "]}";
    previous = value;
  }
  // With no events, the array is closed at once, giving "events": [].
  text += file.Points.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return text;
}

// Identifiers of printable ASCII, as short as the count allows; never '$',
// which readers take for the start of a keyword.
std::string VcdIdentifier(std::size_t index) {
  // The alphabet runs from '!' to '~' without '$', which is 93 characters.
  static const std::string alphabet = [] {
    std::string chars;
    for (char c = '!'; c <= '~'; ++c)
      if (c != '$') chars += c;
    return chars;
  }();
  std::string id;
  // The digits come out least significant first, and the decrement after each test keeps every
  // index distinct. Index 0 gives "!", 92 gives "~", and 93 gives "!!".
  do {
    id += alphabet[index % alphabet.size()];
    index /= alphabet.size();
  } while (index-- > 0);
  return id;
}

// VCD names are single words: blanks, dots and anything not printable ASCII become '_'.
std::string VcdName(const std::string& ansi) {
  // An empty name becomes "_" so the $var line still has a reference; "TAMPER CAVO" becomes
  // "TAMPER_CAVO".
  std::string name = ansi.empty() ? std::string("_") : ansi;
  for (char& c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F || c == '.') c = '_';
  }
  return name;
}

std::string Vcd(const TEventHistory& history) {
  const TEventFileData& file = history.Main;
  const std::vector<TColumn> columns = Columns(history);
  std::string text;
  text += "$date " + ExportTime(file.Header.DownloadedAt) + " $end\n";
  text += "$version QR5-Corvex Service $end\n";
  // Times in the dump are milliseconds after the first event, and this comment gives the first
  // event's real time.
  if (!file.Points.empty()) text += "$comment time 0 = " + ExportTime(file.Points.front().Time) + " $end\n";
  text += "$timescale 1ms $end\n$scope module qr5 $end\n";
  for (std::size_t c = 0; c < columns.size(); ++c)
    text += "$var wire 1 " + VcdIdentifier(c) + " " + VcdName(columns[c].Name) + " $end\n";
  text += "$upscope $end\n$enddefinitions $end\n";

  const double start = file.Points.empty() ? 0.0 : file.Points.front().Time;
  // Levels start at -1 so the first event writes every column, giving each variable its initial
  // value.
  std::vector<int> levels(columns.size(), -1);
  long long shown = -1;  // the last time written
  for (std::size_t e = 0; e < file.Points.size(); ++e) {
    // Times never go back in a dump: an event out of order, or with no time, joins the last one written.
    const double ms = std::round((file.Points[e].Time - start) * 86400000.0);
    // Values that are not finite, not positive or too large for long long become 0 before the
    // clamp.
    long long at = std::isfinite(ms) && ms > 0 && ms < 9e18 ? static_cast<long long>(ms) : 0;
    at = std::max(at, std::max(shown, 0LL));
    std::string changes;
    for (std::size_t c = 0; c < columns.size(); ++c) {
      const int level = ColumnLevel(history, columns[c], e) ? 1 : 0;
      if (level == levels[c]) continue;
      levels[c] = level;
      changes += (level ? "1" : "0") + VcdIdentifier(c) + "\n";
    }
    // An event that changes no column writes nothing, not even its time.
    if (changes.empty()) continue;
    // A time is written only when it moves on, so events clamped to the same millisecond share one
    // "#" line.
    if (at != shown) text += "#" + std::to_string(at) + "\n";
    shown = at;
    text += changes;
  }
  return text;
}

}  // namespace

TEventFileLoad LoadEventHistory(const std::string& fileName, TEventHistory& history, std::string* why) {
  // The history is reset first, so a failed load leaves no data from an earlier file.
  history = TEventHistory{};
  const TEventFileLoad loaded = LoadEventFile(fileName, history.Main, why);
  if (loaded != TEventFileLoad::Loaded) return loaded;
  const std::string companion = CompanionFileName(fileName);
  std::error_code ignored;
  // A missing companion is not an error. The equality check keeps a file from being read as its
  // own companion.
  if (companion == fileName || !std::filesystem::exists(companion, ignored)) return loaded;
  TEventFileData extended;
  // A companion that cannot be read or is invalid still leaves the result Loaded; the problem is
  // kept in CompanionError for the export to report.
  switch (LoadEventFile(companion, extended)) {
    case TEventFileLoad::CannotOpen: history.CompanionError = ReadFailure(companion); return loaded;
    case TEventFileLoad::NotValid: history.CompanionError = companion + ": " + EventFileInvalidText(); return loaded;
    case TEventFileLoad::Loaded: break;
  }
  // A companion with a different number of points cannot be matched event by event, so it is
  // treated as invalid.
  if (extended.Points.size() != history.Main.Points.size()) {
    history.CompanionError = companion + ": " + EventFileInvalidText();
    return loaded;
  }
  history.HasCompanion = true;
  history.ExtendedChannels = std::move(extended.Channels);
  history.Extended.reserve(extended.Points.size());
  for (const TSeriesPoint& point : extended.Points) history.Extended.push_back(static_cast<std::uint32_t>(point.Value));
  return loaded;
}

std::string EventHistoryLoadError(const std::string& fileName, TEventFileLoad result) {
  // Any other result is reported as an invalid file.
  if (result == TEventFileLoad::CannotOpen) return ReadFailure(fileName);
  return fileName + ": " + EventFileInvalidText();
}

bool ParseExportFormat(const std::string& name, TExportFormat& format) {
  // Only these exact lowercase names are accepted.
  if (name == "csv") format = TExportFormat::Csv;
  else if (name == "json") format = TExportFormat::Json;
  else if (name == "vcd") format = TExportFormat::Vcd;
  else return false;
  return true;
}

bool ExportFormatForFile(const std::string& fileName, TExportFormat& format) {
  // The extension includes its dot and is lowercased before the check: "Log.CSV" gives ".csv",
  // then "csv".
  std::string extension = std::filesystem::path(fileName).extension().string();
  if (extension.empty()) return false;
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ParseExportFormat(extension.substr(1), format);
}

std::string ExportTime(TDateTime t) {
  TDateParts parts;
  // An undecodable time gives an empty field. The output is "yyyy-mm-dd hh:nn:ss.mmm" with
  // milliseconds.
  if (!DecodeDateTime(t, parts)) return "";
  char text[48];
  std::snprintf(text, sizeof text, "%.4d-%.2d-%.2d %.2d:%.2d:%.2d.%.3d", parts.Year, parts.Month, parts.Day, parts.Hour,
                parts.Minute, parts.Second, parts.Millisecond);
  return text;
}

bool BuildEventExport(const TEventHistory& history, TExportFormat format, std::string& text, std::string& error) {
  // A history with an unusable companion is not exported, so no file lacks the extended columns
  // without the user knowing; `text` is left untouched.
  if (!history.CompanionError.empty()) {
    error = history.CompanionError;
    return false;
  }
  switch (format) {
    case TExportFormat::Csv: text = Csv(history); break;
    case TExportFormat::Json: text = Json(history); break;
    case TExportFormat::Vcd: text = Vcd(history); break;
  }
  return true;
}

bool WriteEventExport(const TEventHistory& history, TExportFormat format, const std::string& path,
                      std::string& error) {
  std::string text;
  // The text is fully built before anything is written, so a failed build leaves the target file
  // as it was.
  return BuildEventExport(history, format, text, error) && WriteFileAtomically(path, text, error);
}
