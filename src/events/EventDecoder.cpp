#include "events/EventDecoder.h"

#include <algorithm>
#include <cstdio>

#include "common/Ansi.h"
#include "common/Translate.h"
#include "common/Ut.h"

namespace {

const std::string ContinuationPrefix = std::string(24, ' ') + "| ";

std::string ChangeDescription(const std::vector<TEventChannel>& channels, std::uint32_t mask, bool nowSet) {
  const std::string name = AnsiToUtf8(ChannelName(channels, mask));
  return nowSet ? name : std::string(_("Ripristino")) + " " + name;
}

}  // namespace

std::string ItalianDateTime(TDateTime t) {
  TDateParts parts;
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

TEventListing BuildEventListing(const TEventFileData& file, const TDateTimeText& dateTime) {
  const TEventFileHeader& header = file.Header;
  TEventListing listing;
  listing.Lines = {"NEVO Dedevure",
                   "",
                   std::string(_("Prelievo del")) + " " + dateTime(header.DownloadedAt),
                   AnsiToUtf8(header.Note),
                   std::string(_("S/N Qr5-Corvex")) + ": " + FileIdentityToText(header.IdentityMid, header.IdentityLow),
                   ""};
  listing.FirstLine.reserve(file.Points.size() + 1);
  std::uint32_t previous = 0;
  for (const TSeriesPoint& point : file.Points) {
    listing.FirstLine.push_back(listing.Lines.size());
    const auto value = static_cast<std::uint32_t>(point.Value);
    std::string prefix;
    for (std::string& change : EventChanges(file.Channels, value, previous)) {
      if (prefix.empty()) prefix = dateTime(point.Time) + " | ";
      listing.Lines.push_back(prefix + change);
      prefix = ContinuationPrefix;
    }
    previous = value;
  }
  listing.FirstLine.push_back(listing.Lines.size());
  return listing;
}

std::vector<std::string> DecodeEvents(const TEventFileData& file, const TDateTimeText& dateTime) {
  return BuildEventListing(file, dateTime).Lines;
}
