#include "events/EventDecoder.h"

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

std::vector<std::string> DecodeEvents(const TEventFileData& file, const TDateTimeText& dateTime) {
  const TEventFileHeader& header = file.Header;
  std::vector<std::string> lines{
      "NEVO Dedevure",
      "",
      std::string(_("Prelievo del")) + " " + dateTime(header.DownloadedAt),
      AnsiToUtf8(header.Note),
      std::string(_("S/N Qr5-Corvex")) + ": " + FileIdentityToText(header.IdentityMid, header.IdentityLow),
      ""};

  std::uint32_t previous = 0;
  for (const TSeriesPoint& point : file.Points) {
    const auto value = static_cast<std::uint32_t>(point.Value);
    const std::uint32_t changed = (value ^ previous) & ReportMask;
    std::string prefix = dateTime(point.Time) + " | ";
    for (int bit = 0; bit < 32; ++bit) {
      const std::uint32_t mask = 1u << bit;
      if ((changed & mask) == 0) continue;
      lines.push_back(prefix + ChangeDescription(file.Channels, mask, (value & mask) != 0));
      prefix = ContinuationPrefix;
    }
    previous = value;
  }
  return lines;
}
