/*
 * Writes and reads the event file and its companion as little-endian byte images. Saving turns
 * each event record into three series points that share one time: inputs with outputs, aux, and
 * extended I/O. The main image gets the first two series, the companion the third, and each image
 * then carries a 24-byte chart block, a channel table and the report lines; both are written as
 * one pair. Loading checks that the path is a regular file and within the size limit, then
 * ParseEventFile reads the header, the first series, the skipped second series, the chart block
 * and the channel table through a bounds-checking reader, keeping only digital channels. The
 * trailing report lines are never read back.
 */
#include "events/EventFile.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>

#include "common/AtomicFile.h"
#include "common/Translate.h"
#include "common/Ut.h"
#include "transfer/ConfigReport.h"

namespace {

// A board logs at most 65 535 events; its report and channels take a few kilobytes.
constexpr std::uint64_t MaxSeriesBytes = std::uint64_t{MaxFileEvents} * SeriesPointSize;
// Two series, each a 4-byte size plus at most MaxSeriesBytes (65 535 × 16 = 1 048 560), plus 1 MiB
// for the header, chart block, channels and report: 2 × 1 048 564 + 1 048 576 = 3 145 704 bytes.
constexpr std::uint64_t MaxEventFileBytes = 2 * (4 + MaxSeriesBytes) + 1024 * 1024;
// Ours have 13 or 32 entries.
constexpr std::uint32_t MaxChannelEntries = 256;

// Marked with N_ only; each reason is translated with _() when it is put into `why`.
const char* TruncatedReason = N_("il file è più corto di quanto dichiara");
const char* TooLargeReason = N_("è più grande di qualsiasi file di eventi");
const char* TooManyEventsReason = N_("contiene più eventi di quanti un controller ne possa registrare");

void PutU8(std::string& out, std::uint8_t v) { out.push_back(static_cast<char>(v)); }

// Low byte first: 0x1A2B001A is written as 1A 00 2B 1A, which TByteReader::U32 puts back together.
void PutU32(std::string& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) PutU8(out, static_cast<std::uint8_t>(v >> shift));
}

void PutF64(std::string& out, double v) {
  const auto bits = std::bit_cast<std::uint64_t>(v);
  for (int shift = 0; shift < 64; shift += 8) PutU8(out, static_cast<std::uint8_t>(bits >> shift));
}

void PutZeros(std::string& out, std::size_t count) { out.append(count, '\0'); }

// Layout: signature at 0, version at 4, IdentityMid low byte first at 8–9, IdentityLow at 12,
// DownloadedAt at 16–23, the note length at 29, the note from 30, then zeros up to 176 bytes.
// ParseHeader reads the same offsets.
std::string HeaderBytes(const TEventFileHeader& header) {
  std::string out;
  PutU32(out, header.Signature);
  PutU8(out, header.Version);
  PutZeros(out, 3);
  PutU8(out, static_cast<std::uint8_t>(header.IdentityMid));
  PutU8(out, static_cast<std::uint8_t>(header.IdentityMid >> 8));
  PutZeros(out, 2);
  PutU32(out, header.IdentityLow);
  PutF64(out, header.DownloadedAt);
  PutZeros(out, 5);  // reserved up to offset 29
  // Capping at 60 keeps the length within one byte and out.size() at most 90, so the padding count
  // on the last line stays positive.
  const std::size_t noteLength = std::min(header.Note.size(), EventNoteMax);
  PutU8(out, static_cast<std::uint8_t>(noteLength));
  out.append(header.Note, 0, noteLength);
  PutZeros(out, EventFileHeaderSize - out.size());
  return out;
}

// The prefix counts bytes, not points: three points give 48. Each point is its value, four zero
// bytes and its time, 16 bytes in all.
void PutSeries(std::string& out, const std::vector<TSeriesPoint>& points) {
  PutU32(out, static_cast<std::uint32_t>(points.size() * SeriesPointSize));
  for (const TSeriesPoint& point : points) {
    PutU32(out, static_cast<std::uint32_t>(point.Value));
    PutZeros(out, 4);
    PutF64(out, point.Time);
  }
}

// Kept for compatibility with the chart files this format comes from; no meaning here.
void PutChartBlock(std::string& out) {
  // 4 + 4 + 8 + 8 = 24 bytes, the amount ParseEventFile skips after the second series.
  PutU32(out, 0xFFFFFFFFu);
  PutU32(out, 80);
  PutF64(out, 1.0);
  PutF64(out, 0.0);
}

// The kind, then a 48-byte record: 8 zero bytes, the name length at record offset 8, the name (at
// most 30 bytes, so it ends by offset 39), zeros up to 40, the mask at 40–43, a 1 byte and 3
// zeros.
void PutChannel(std::string& out, std::uint32_t kind, const std::string& name, std::uint32_t mask) {
  PutU32(out, kind);
  const std::size_t start = out.size();
  PutZeros(out, 8);
  const std::size_t length = std::min(name.size(), ChannelNameMax);
  PutU8(out, static_cast<std::uint8_t>(length));
  out.append(name, 0, length);
  PutZeros(out, start + 40 - out.size());
  PutU32(out, mask);
  PutU8(out, 1);
  PutZeros(out, 3);
}

void PutReport(std::string& out, const std::vector<std::string>& report) {
  // No line count is written; the lines run to the end of the file, each ended with CRLF.
  for (const std::string& line : report) out += line + "\r\n";
}

struct TDigitalChannel {
  const char* Name;
  std::uint32_t Mask;
};

constexpr TDigitalChannel MainChannels[] = {
    {"Out Manomom.", 0x20000}, {"Allarme", 0x10000}, {"Cable Tamper", 0x80}, {"Tamper Box", 0x1},
    {"ARM", 0x2},              {"ATM", 0x4},         {"RES", 0x8},          {"LOW BAT", 0x10},
    {"SP1", 0x80000},          {"SP2", 0x100000},    {"MEMORIA", 0x200000}};

constexpr std::uint32_t ExtendedChannelCount = 32;

std::string MainFileBytes(const TEventFileHeader& header, const std::vector<TSeriesPoint>& ioSeries,
                          const std::vector<TSeriesPoint>& auxSeries, const std::vector<std::string>& report) {
  std::string out = HeaderBytes(header);
  PutSeries(out, ioSeries);
  PutSeries(out, auxSeries);
  PutChartBlock(out);
  // The two analog entries plus the 11 digital ones give 13 entries; the parser drops the analog
  // ones, so the view sees 11 channels.
  PutU32(out, 2 + std::size(MainChannels));
  PutChannel(out, AnalogChannelKind, "LF", 1);
  PutChannel(out, AnalogChannelKind, "HF", 2);
  for (const TDigitalChannel& channel : MainChannels) PutChannel(out, DigitalChannelKind, channel.Name, channel.Mask);
  // A zero word between the channel table and the report; ParseEventFile stops before it.
  PutU32(out, 0);
  PutReport(out, report);
  return out;
}

std::string CompanionFileBytes(const TEventFileHeader& header, const std::vector<TSeriesPoint>& extSeries,
                               const std::vector<std::string>& report) {
  std::string out = HeaderBytes(header);
  PutSeries(out, extSeries);
  // An empty second series is just a zero size, so the companion has the same layout as the main
  // file and parses with the same code.
  PutSeries(out, {});
  PutChartBlock(out);
  PutU32(out, ExtendedChannelCount);
  // Channel i is named "EIO" + (i + 1) with bit i as its mask: EIO1 has 0x1, EIO32 has 0x80000000.
  for (std::uint32_t i = 0; i < ExtendedChannelCount; ++i)
    PutChannel(out, DigitalChannelKind, "EIO" + std::to_string(i + 1), 1u << i);
  PutU32(out, 0);
  PutReport(out, report);
  return out;
}

// Reads little-endian fields and says false instead of reading past the end.
class TByteReader {
public:
  // Holds a reference, so the string must outlive the reader. The checked reads move At only when
  // they succeed. Byte takes an absolute index without any check, so callers make sure there is
  // room first.
  explicit TByteReader(const std::string& bytes) : Bytes(bytes) {}
  std::size_t Remaining() const { return Bytes.size() - At; }
  bool Skip(std::size_t count) {
    if (count > Remaining()) return false;
    At += count;
    return true;
  }
  bool U32(std::uint32_t& v) {
    if (Remaining() < 4) return false;
    v = 0;
    // Built from the highest address down, so bytes 1A 00 2B 1A give back 0x1A2B001A.
    for (int i = 3; i >= 0; --i) v = v << 8 | Byte(At + static_cast<std::size_t>(i));
    At += 4;
    return true;
  }
  bool F64(double& v) {
    if (Remaining() < 8) return false;
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = bits << 8 | Byte(At + static_cast<std::size_t>(i));
    v = std::bit_cast<double>(bits);
    At += 8;
    return true;
  }
  bool Text(std::size_t count, std::string& text) {
    if (count > Remaining()) return false;
    text = Bytes.substr(At, count);
    At += count;
    return true;
  }
  std::uint8_t Byte(std::size_t at) const { return static_cast<std::uint8_t>(Bytes[at]); }
  std::size_t Position() const { return At; }

private:
  const std::string& Bytes;
  std::size_t At = 0;
};

bool ParseHeader(TByteReader& in, TEventFileHeader& header) {
  // With the full 176 bytes known to be present, none of the reads below can fail, so their
  // results go unchecked.
  if (in.Remaining() < EventFileHeaderSize) return false;
  const std::size_t start = in.Position();
  std::uint32_t low = 0;
  in.U32(header.Signature);
  header.Version = in.Byte(start + 4);
  header.IdentityMid = static_cast<std::uint16_t>(in.Byte(start + 8) | in.Byte(start + 9) << 8);
  // After the signature the position is start + 4; skipping 8 bytes passes the version and
  // IdentityMid and lands on IdentityLow at 12.
  in.Skip(8);
  in.U32(low);
  header.IdentityLow = low;
  in.F64(header.DownloadedAt);
  const std::size_t noteLength = std::min<std::size_t>(in.Byte(start + 29), EventNoteMax);
  // From 24, after DownloadedAt, it skips the reserved bytes and the length byte, reaching the
  // note at 30.
  in.Skip(30 - (in.Position() - start));
  in.Text(noteLength, header.Note);
  in.Skip(EventFileHeaderSize - (in.Position() - start));
  // The whole header is consumed and filled even when the signature or version is wrong; only the
  // return value tells.
  return header.Signature == EventFileSignature && header.Version == EventFileVersion;
}

bool ParseSeries(TByteReader& in, std::vector<TSeriesPoint>& points, const char*& reason) {
  std::uint32_t size = 0;
  reason = TruncatedReason;
  if (!in.U32(size)) return false;
  // Checked before resize so that a corrupt size cannot cause a huge allocation.
  if (size > MaxSeriesBytes) {
    reason = TooManyEventsReason;
    return false;
  }
  // A size of 40 fails here as not a multiple of 16, with the truncated reason set above; the
  // reads in the loop are safe from running out because size is at most Remaining().
  if (size > in.Remaining() || size % SeriesPointSize != 0) return false;
  points.resize(size / SeriesPointSize);
  for (TSeriesPoint& point : points) {
    std::uint32_t value = 0;
    in.U32(value);
    point.Value = static_cast<std::int32_t>(value);
    in.Skip(4);
    in.F64(point.Time);
  }
  return true;
}

// The second series is not kept by the view; the same limits apply before it is skipped.
bool SkipSeries(TByteReader& in, const char*& reason) {
  std::uint32_t size = 0;
  reason = TruncatedReason;
  if (!in.U32(size)) return false;
  if (size > MaxSeriesBytes) {
    reason = TooManyEventsReason;
    return false;
  }
  return in.Skip(size);
}

bool ParseChannelRecord(TByteReader& in, TEventChannel& channel) {
  if (in.Remaining() < EventChannelSize) return false;
  const std::size_t start = in.Position();
  // Called just after the 4-byte kind has been read. The name length sits at record offset 8 and
  // is capped at 30; the mask is read at 40, and the final skip of 4 passes the flag bytes,
  // finishing the 48-byte record.
  const std::size_t length = std::min<std::size_t>(in.Byte(start + 8), ChannelNameMax);
  in.Skip(9);
  in.Text(length, channel.Name);
  in.Skip(40 - (in.Position() - start));
  in.U32(channel.Mask);
  in.Skip(EventChannelSize - 44);
  return true;
}

bool ParseChannels(TByteReader& in, std::vector<TEventChannel>& channels, const char*& reason) {
  std::uint32_t count = 0;
  reason = TruncatedReason;
  if (!in.U32(count)) return false;
  if (count > MaxChannelEntries) {
    reason = N_("elenca più canali di quanti un file di eventi ne abbia");
    return false;
  }
  // Every entry takes at least its 4-byte kind: a larger count lies.
  if (count > in.Remaining() / 4) return false;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t kind = 0;
    if (!in.U32(kind)) return false;
    // An entry of any other kind has only its 4-byte kind consumed; the next kind is read from the
    // very next bytes.
    if (kind != DigitalChannelKind && kind != AnalogChannelKind) continue;
    TEventChannel channel;
    if (!ParseChannelRecord(in, channel)) return false;
    // Analog records are read in full to keep the position right, then dropped.
    if (kind == DigitalChannelKind) channels.push_back(std::move(channel));
  }
  return true;
}

}  // namespace

TDateTime EventTime(const TEventRecord& event) {
  // TDateTime counts days, so 90 s and 500 ms give 90.5 / 86400 ≈ 0.00105 days after
  // DeviceEpoch().
  return DeviceEpoch() + (static_cast<double>(event.Seconds()) + event.Milliseconds() * 0.001) / 86400.0;
}

std::string CompanionFileName(const std::string& fileName) {
  // Only '/' separates directories. Because the name is split off first, a dot in the directory is
  // ignored: "a.dir/log" becomes "a.dir/log-extio".
  const auto slash = fileName.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::string directory = fileName.substr(0, nameStart);
  const std::string name = fileName.substr(nameStart);
  // Cut at the last dot: "gate.12.12.2026.fgk" and "gate.13.12.2026.fgk" keep companions of their own.
  const auto lastDot = name.rfind('.');
  if (lastDot == std::string::npos) return directory + name + "-extio";
  return directory + name.substr(0, lastDot) + "-extio" + name.substr(lastDot);
}

TEventFileImages BuildEventFileImages(const std::string& note, const TDeviceIdentity& identity,
                                      TDateTime downloadedAt, std::span<const TEventRecord> events,
                                      const std::vector<std::string>& report) {
  TEventFileHeader header;
  // IdentityMid takes identity bytes 4 and 5, low byte first, the same way ParseHeader reads bytes
  // 8–9.
  header.IdentityMid = static_cast<std::uint16_t>(identity[4] | identity[5] << 8);
  header.IdentityLow = devbytes::GetU32(identity.data());
  header.DownloadedAt = downloadedAt;
  header.Note = note.substr(0, EventNoteMax);

  std::vector<TSeriesPoint> io, aux, ext;
  io.reserve(events.size());
  aux.reserve(events.size());
  ext.reserve(events.size());
  // All three series get one point per event with the same time, so point i of the companion
  // belongs to point i of the main file.
  for (const TEventRecord& event : events) {
    const TDateTime time = EventTime(event);
    // Inputs fill the low half and outputs are scaled by 65536: inputs 5 and outputs 3 give 5 +
    // 196608 = 196613.
    io.push_back({static_cast<std::int32_t>(event.Inputs() + event.Outputs() * 65536), time});
    aux.push_back({static_cast<std::int32_t>(event.Aux()), time});
    ext.push_back({static_cast<std::int32_t>(event.ExtIo()), time});
  }
  return {MainFileBytes(header, io, aux, report), CompanionFileBytes(header, ext, report)};
}

bool SaveEventFileImages(const std::string& fileName, const TEventFileImages& images, std::string& error) {
  // The companion is renamed first and put back should the event file's rename fail.
  return WriteFilePairAtomically(CompanionFileName(fileName), images.Companion, fileName, images.Main, error);
}

bool SaveEventFile(const std::string& fileName, const std::string& note, const TDeviceIdentity& identity,
                   std::span<const TEventRecord> events, std::uint32_t firmwareVersion,
                   const TVersionBlock& versions, const TDeviceConfig& configuration, std::string& error) {
  // The note is cut once, so the report and the header carry the same text.
  const std::string storedNote = note.substr(0, EventNoteMax);
  const auto report = BuildConfigurationReport(storedNote, identity, firmwareVersion, versions, configuration);
  return SaveEventFileImages(fileName, BuildEventFileImages(storedNote, identity, NowDateTime(), events, report),
                             error);
}

TEventFileLoad ParseEventFile(const std::string& bytes, TEventFileData& data, std::string* why) {
  // The same answer as LoadEventFile's, which never reads so large a file.
  if (bytes.size() > MaxEventFileBytes) {
    if (why) *why = _(TooLargeReason);
    return TEventFileLoad::NotValid;
  }
  TByteReader in(bytes);
  // Everything is parsed into a local object, so `data` is left untouched when the file is
  // NotValid.
  TEventFileData parsed;
  const char* reason = TruncatedReason;
  bool valid = ParseHeader(in, parsed.Header);
  // A 100-byte input keeps the truncated reason, while 176 bytes with a wrong signature get the
  // wrong-signature-or-version reason.
  if (!valid && bytes.size() >= EventFileHeaderSize) reason = N_("non è un file di eventi (firma o versione errata)");
  valid = valid && ParseSeries(in, parsed.Points, reason) && SkipSeries(in, reason);
  if (valid && !in.Skip(24)) reason = TruncatedReason, valid = false;
  valid = valid && ParseChannels(in, parsed.Channels, reason);
  if (!valid) {
    if (why) *why = _(reason);
    return TEventFileLoad::NotValid;
  }
  data = std::move(parsed);
  return TEventFileLoad::Loaded;
}

TEventFileLoad LoadEventFile(const std::string& fileName, TEventFileData& data, std::string* why) {
  std::string bytes, error;
  if (!CheckRegularFile(fileName, error)) {
    if (why) *why = error;
    return TEventFileLoad::CannotOpen;
  }
  // Refused before anything is allocated for it.
  if (!ReadWholeFile(fileName, bytes, error, MaxEventFileBytes)) {
    std::error_code ignored;
    if (std::filesystem::file_size(fileName, ignored) > MaxEventFileBytes) {
      if (why) *why = _(TooLargeReason);
      return TEventFileLoad::NotValid;
    }
    if (why) *why = error;
    return TEventFileLoad::CannotOpen;
  }
  return ParseEventFile(bytes, data, why);
}

std::string EventFileInvalidText(const std::string& reason) {
  // An empty reason gives only the fixed text; any other goes on a line below it.
  return reason.empty() ? EventFileInvalidText() : EventFileInvalidText() + "\n" + reason;
}

std::string EventFileInvalidText() { return _("File NON corretto!"); }
