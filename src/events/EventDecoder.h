#pragma once
// The readable listing of an event file: a header naming the download and
// the board, then one line for every change of a reported input or output.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/DateTime.h"
#include "events/EventFile.h"

// Inputs, "Allarme", "Out Manomom.", bit 18, "SP1" and "SP2"; not "MEMORIA".
inline constexpr std::uint32_t ReportMask = 0x0F1F11FF;

// Renders a date and time the way the user's locale does.
using TDateTimeText = std::function<std::string(TDateTime)>;

// "dd/mm/yyyy hh:nn:ss": the Italian rendering, where no locale is at hand.
std::string ItalianDateTime(TDateTime t);

// The name of the first digital channel standing for `mask`; "" if none.
std::string ChannelName(const std::vector<TEventChannel>& channels, std::uint32_t mask);

// What one event reports, in UTF-8: one text per reported channel whose level
// differs from `previous` ("ARM", "Ripristino ARM"), in bit order.
std::vector<std::string> EventChanges(const std::vector<TEventChannel>& channels, std::uint32_t value,
                                      std::uint32_t previous);

// The listing with, for every event, where its lines are: the lines of event e
// are [FirstLine[e], FirstLine[e + 1]); an event that reports nothing has none.
struct TEventListing {
  std::vector<std::string> Lines;
  std::vector<std::size_t> FirstLine;  // one more entry than there are events
  // The event whose lines include `line`; -1 for the header.
  long EventAtLine(std::size_t line) const;
};

TEventListing BuildEventListing(const TEventFileData& file, const TDateTimeText& dateTime);

// Takes the listing one line at a time, as it is decoded: a file's listing can
// run to a million lines, which need never be held at once.
using TListingSink = std::function<void(const std::string& line)>;

// The listing's lines in UTF-8 (the file's 8-bit texts are converted), each
// handed to `emit` in order: the same lines as BuildEventListing's. With
// `firstLine`, also where each event's lines start (as TEventListing::FirstLine).
void DecodeEvents(const TEventFileData& file, const TDateTimeText& dateTime, const TListingSink& emit,
                  std::vector<std::size_t>* firstLine = nullptr);
// The same lines collected (for short files and tests).
std::vector<std::string> DecodeEvents(const TEventFileData& file, const TDateTimeText& dateTime);
