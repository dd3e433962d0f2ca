/*
 * Turns a downloaded event file into readable lines: six header lines, then one line for each
 * change of a reported bit in each event. A single template, Decode, walks the file and calls one
 * callback before each event's lines and another for every line. BuildEventListing keeps all lines
 * together with each event's first-line index, and DecodeEvents streams the lines to a sink,
 * optionally recording the same indices. EventChanges and ChannelName give single events the same
 * wording.
 */
#include "events/EventDecoder.h"

#include <algorithm>
#include <cstdio>

#include "common/Ansi.h"
#include "common/Translate.h"
#include "common/Ut.h"

namespace {

// Second and later changes of one event get this prefix in place of the time, so only the first
// line of an event carries its time.
const std::string ContinuationPrefix = std::string(24, ' ') + "| ";

std::string ChangeDescription(const std::vector<TEventChannel>& channels, std::uint32_t mask, bool nowSet) {
  const std::string name = AnsiToUtf8(ChannelName(channels, mask));
  // A bit that is now set shows its channel name; a bit that was cleared shows the translated
  // "Ripristino" followed by the name. An unknown mask gives an empty name.
  return nowSet ? name : std::string(_("Ripristino")) + " " + name;
}

}  // namespace

std::string ItalianDateTime(TDateTime t) {
  TDateParts parts;
  // Returns "-----" for a date that cannot be decoded.
  if (!DecodeDateTime(t, parts)) return "-----";
  char text[48];
  std::snprintf(text, sizeof text, "%.2d/%.2d/%.4d %.2d:%.2d:%.2d", parts.Day, parts.Month, parts.Year, parts.Hour,
                parts.Minute, parts.Second);
  return text;
}

std::string ChannelName(const std::vector<TEventChannel>& channels, std::uint32_t mask) {
  for (const TEventChannel& channel : channels)
    if (channel.Mask == mask) return channel.Name;
  return "";
}

std::vector<std::string> EventChanges(const std::vector<TEventChannel>& channels, std::uint32_t value,
                                      std::uint32_t previous) {
  std::vector<std::string> changes;
  // Only bits that changed and are in ReportMask count. For example, previous 0x1 and value 0x2
  // give changed 0x3, so the result is the restore text of bit 0, then the name of bit 1.
  const std::uint32_t changed = (value ^ previous) & ReportMask;
  for (int bit = 0; bit < 32; ++bit) {
    const std::uint32_t mask = 1u << bit;
    if ((changed & mask) != 0) changes.push_back(ChangeDescription(channels, mask, (value & mask) != 0));
  }
  return changes;
}

long TEventListing::EventAtLine(std::size_t line) const {
  // Among events without lines that share a start, the one that has the line is the last.
  const auto after = std::upper_bound(FirstLine.begin(), FirstLine.end(), line);
  const long event = static_cast<long>(after - FirstLine.begin()) - 1;
  return event < static_cast<long>(FirstLine.size()) - 1 ? event : -1;
}

namespace {

// The one decoding of the listing: `onEvent(e)` before the lines of event e,
// `onLine` for every line in order.
template <typename TOnEvent, typename TOnLine>
void Decode(const TEventFileData& file, const TDateTimeText& dateTime, TOnEvent onEvent, TOnLine onLine) {
  const TEventFileHeader& header = file.Header;
  onLine("NEVO Dedevure");
  onLine("");
  onLine(std::string(_("Prelievo del")) + " " + dateTime(header.DownloadedAt));
  onLine(AnsiToUtf8(header.Note));
  onLine(std::string(_("S/N Qr5-Corvex")) + ": " + FileIdentityToText(header.IdentityMid, header.IdentityLow));
  onLine("");

  // Names converted once, not once per line.
  std::string names[32], restored[32];
  // Both texts for each of the 32 bits are built once here; the inner loop then only picks one.
  for (int bit = 0; bit < 32; ++bit) {
    names[bit] = ChangeDescription(file.Channels, 1u << bit, true);
    restored[bit] = ChangeDescription(file.Channels, 1u << bit, false);
  }
  std::string line;
  // Starting from zero, the first event reports every reported bit it has set.
  std::uint32_t previous = 0;
  std::size_t event = 0;
  for (const TSeriesPoint& point : file.Points) {
    // Each point calls onEvent even when it reports nothing, so events without lines get equal
    // consecutive FirstLine entries.
    onEvent(event++);
    const auto value = static_cast<std::uint32_t>(point.Value);
    const std::uint32_t changed = (value ^ previous) & ReportMask;
    // Previous is updated before the skip, so a change in bits outside ReportMask is still
    // absorbed.
    previous = value;
    if (changed == 0) continue;
    const std::string first = dateTime(point.Time) + " | ";
    const std::string* prefix = &first;
    for (int bit = 0; bit < 32; ++bit) {
      const std::uint32_t mask = 1u << bit;
      if ((changed & mask) == 0) continue;
      line = *prefix;
      line += (value & mask) != 0 ? names[bit] : restored[bit];
      onLine(line);
      prefix = &ContinuationPrefix;
    }
  }
  // A final call after the last event marks where the lines end, which is why FirstLine has one
  // more entry than there are points.
  onEvent(event);
}

}  // namespace

TEventListing BuildEventListing(const TEventFileData& file, const TDateTimeText& dateTime) {
  TEventListing listing;
  listing.FirstLine.reserve(file.Points.size() + 1);
  // Each event records the line count reached before its lines are added, which is its first line.
  Decode(
      file, dateTime, [&listing](std::size_t) { listing.FirstLine.push_back(listing.Lines.size()); },
      [&listing](const std::string& line) { listing.Lines.push_back(line); });
  return listing;
}

void DecodeEvents(const TEventFileData& file, const TDateTimeText& dateTime, const TListingSink& emit,
                  std::vector<std::size_t>* firstLine) {
  // Lines are counted rather than stored, so the first-line indices match BuildEventListing
  // without keeping the listing in memory.
  std::size_t lines = 0;
  if (firstLine) {
    // An existing vector is cleared first, so a reused vector holds only this file's indices.
    firstLine->clear();
    firstLine->reserve(file.Points.size() + 1);
  }
  Decode(
      file, dateTime,
      [firstLine, &lines](std::size_t) {
        if (firstLine) firstLine->push_back(lines);
      },
      [&emit, &lines](const std::string& line) {
        ++lines;
        emit(line);
      });
}

std::vector<std::string> DecodeEvents(const TEventFileData& file, const TDateTimeText& dateTime) {
  std::vector<std::string> lines;
  DecodeEvents(file, dateTime, [&lines](const std::string& line) { lines.push_back(line); });
  return lines;
}
