#pragma once
// An event file, with its "-extio" companion when one lies beside it, as data
// for other tools: CSV for spreadsheets, JSON for scripts, VCD for
// logic-analysis tools.

#include <cstdint>
#include <string>
#include <vector>

#include "events/EventFile.h"

// The event file and the extended lines of the same events.
struct TEventHistory {
  TEventFileData Main;
  bool HasCompanion = false;
  std::vector<std::uint32_t> Extended;  // the companion's value of each event of Main
  std::vector<TEventChannel> ExtendedChannels;
  // Why a companion that is there could not be used; exports refuse to leave
  // its lines out silently.
  std::string CompanionError;
};

// The main file as LoadEventFile reads it; a companion that is missing is no
// fault, one that is unreadable, not an event file or of another length is
// noted in CompanionError.
// `why`, when given, gets the reason of a failed load of the event file itself.
TEventFileLoad LoadEventHistory(const std::string& fileName, TEventHistory& history, std::string* why = nullptr);
// The text a user sees for a failed load of `fileName` (translated, with the reason).
std::string EventHistoryLoadError(const std::string& fileName, TEventFileLoad result);

enum class TExportFormat { Csv, Json, Vcd };

// "csv", "json", "vcd".
bool ParseExportFormat(const std::string& name, TExportFormat& format);
// The format a file name's extension asks for (any case); false for another.
bool ExportFormatForFile(const std::string& fileName, TExportFormat& format);

// "YYYY-MM-DD HH:MM:SS.mmm"; "" when the value is no date.
std::string ExportTime(TDateTime t);

// The whole export in memory; false with `error` when the companion is unusable.
bool BuildEventExport(const TEventHistory& history, TExportFormat format, std::string& text, std::string& error);
// The export written whole to `path` (temporary file, rename).
bool WriteEventExport(const TEventHistory& history, TExportFormat format, const std::string& path,
                      std::string& error);
