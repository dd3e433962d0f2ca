#pragma once
// The event file (".fgk") and its "-extio" companion: the downloaded events as
// two chart series with named channels, then the configuration report.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/DateTime.h"
#include "link/DeviceData.h"

inline constexpr std::uint32_t EventFileSignature = 0x1A2B001A;
inline constexpr std::uint8_t EventFileVersion = 20;
inline constexpr std::size_t EventFileHeaderSize = 176;
inline constexpr std::size_t SeriesPointSize = 16;
inline constexpr std::size_t EventChannelSize = 48;
inline constexpr std::size_t EventNoteMax = 60;
inline constexpr std::size_t ChannelNameMax = 30;
inline constexpr std::uint32_t DigitalChannelKind = 0;
inline constexpr std::uint32_t AnalogChannelKind = 2;
// A board's log holds at most this many events: no genuine file has more points.
inline constexpr std::uint32_t MaxFileEvents = 65535;

struct TEventFileHeader {
  std::uint32_t Signature = EventFileSignature;
  std::uint8_t Version = EventFileVersion;
  std::uint16_t IdentityMid = 0;  // identity bytes 4-5
  std::uint32_t IdentityLow = 0;  // identity bytes 0-3
  TDateTime DownloadedAt = 0;
  std::string Note;  // 8-bit text, at most 60 bytes
};

struct TSeriesPoint {
  std::int32_t Value = 0;
  TDateTime Time = 0;
};

struct TEventChannel {
  std::string Name;  // 8-bit text
  std::uint32_t Mask = 0;
};

// What the event view needs of a file: the header, series 1 and the digital channels.
struct TEventFileData {
  TEventFileHeader Header;
  std::vector<TSeriesPoint> Points;
  std::vector<TEventChannel> Channels;
};

// The two files' bytes, built in memory before anything touches the disk.
struct TEventFileImages {
  std::string Main;
  std::string Companion;
};

// The platform date-time of an event record.
TDateTime EventTime(const TEventRecord& event);

// "dir/imp.2014.fgk" -> "dir/imp.2014-extio.fgk": cut at the last dot; a name
// without a dot gets no extension.
std::string CompanionFileName(const std::string& fileName);

// `report` holds the lines without their ends; the note is cut to 60 bytes.
TEventFileImages BuildEventFileImages(const std::string& note, const TDeviceIdentity& identity,
                                      TDateTime downloadedAt, std::span<const TEventRecord> events,
                                      const std::vector<std::string>& report);

// Writes both files to temporary files and renames them only when both are
// complete, so an event file never stands beside a companion of another download.
// False with `error` saying which file failed and why.
bool SaveEventFileImages(const std::string& fileName, const TEventFileImages& images, std::string& error);

// The whole save: header dated now, the configuration report from the last
// three arguments.
bool SaveEventFile(const std::string& fileName, const std::string& note, const TDeviceIdentity& identity,
                   std::span<const TEventRecord> events, std::uint32_t firmwareVersion,
                   const TVersionBlock& versions, const TDeviceConfig& configuration, std::string& error);

enum class TEventFileLoad { Loaded, CannotOpen, NotValid };

// Parses a whole file image. NotValid for a wrong signature or version, for
// any size or count that runs past the end, and for more points or channels
// than a board's file can have; `why` then gets the reason, translated.
TEventFileLoad ParseEventFile(const std::string& bytes, TEventFileData& data, std::string* why = nullptr);
// CannotOpen when the file cannot be read (no message is due; `why` gets the
// system's reason), also for what is not a regular file; NotValid as above and
// for a file larger than any event file, for which the caller shows
// EventFileInvalidText(why).
TEventFileLoad LoadEventFile(const std::string& fileName, TEventFileData& data, std::string* why = nullptr);
// "File NON corretto!", translated; with the reason on a line of its own.
std::string EventFileInvalidText();
std::string EventFileInvalidText(const std::string& reason);
