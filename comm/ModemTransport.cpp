/*
 * Drives a Hayes-style modem on a serial line so it can carry link frames. Open opens the port,
 * then Dialogue sends the initialisation command, dials or waits for RING and answers, and waits
 * for CONNECT. AwaitReply collects incoming text in Pending, splits it into lines and uses
 * ClassifyModemLine to skip anything that is not a result code. Bytes that arrived after the
 * CONNECT line move to Leftover, which Receive hands out before it reads the port again. While
 * online, LinkEndedIn watches out-of-frame bytes for a result code, and a graceful Close hangs up
 * with "+++" and "ATH".
 */
#include "ModemTransport.h"

#include <algorithm>
#include <cctype>

namespace nci {
namespace {

// Upper bound on the wait for the reply to one AT command; Dialogue takes whichever is sooner,
// this or the caller's deadline, and HangUp adds it to the guard time.
constexpr Milliseconds CommandReplyTime(3000);
constexpr char NoCarrierText[] = "NO CARRIER";
// Longer than any result code: a longer stray line is noise, not a reply.
constexpr std::size_t LongestResultLine = 40;

// Strips only spaces and tabs at both ends, because callers have already cut at CR and LF; "
// OK\t" becomes "OK", and an all-blank line becomes empty.
std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// rfind starting at position 0 can only match at the start, so "CONNECT 9600" matches the prefix
// "CONNECT" but "NO CONNECT" does not.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// An empty line is rejected so a blank line is never read as numeric code 0; the cast to unsigned
// char keeps isdigit defined for bytes above 127.
bool AllDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

Deadline Earlier(Deadline a, Deadline b) { return a < b ? a : b; }

}  // namespace

// Verbose words are checked first, then numeric codes; any other text is None, which AwaitReply
// and LinkEndedIn treat as noise and skip.
ModemReply ClassifyModemLine(const std::string& raw) {
  const std::string line = Trim(raw);
  if (line == "OK") return ModemReply::Ok;
  if (StartsWith(line, "CONNECT")) return ModemReply::Connect;
  if (line == "RING") return ModemReply::Ring;
  if (line == NoCarrierText) return ModemReply::NoCarrier;
  if (line == "ERROR") return ModemReply::Error;
  if (line == "NO DIALTONE" || line == "NO DIAL TONE") return ModemReply::NoDialTone;
  if (line == "BUSY") return ModemReply::Busy;
  if (line == "NO ANSWER") return ModemReply::NoAnswer;
  // "V" in the usual initialisation string selects numeric result codes.
  if (AllDigits(line) && line.size() <= 3) {
    // The limit of three digits keeps stoi far from overflow; "000" still reads as 0 and gives Ok,
    // and "10" falls to the default and gives Connect.
    switch (std::stoi(line)) {
      case 0: return ModemReply::Ok;
      case 2: return ModemReply::Ring;
      case 3: return ModemReply::NoCarrier;
      case 4: return ModemReply::Error;
      case 6: return ModemReply::NoDialTone;
      case 7: return ModemReply::Busy;
      case 8: return ModemReply::NoAnswer;
      default: return ModemReply::Connect;  // 1, 5, 9 and up: CONNECT at some speed
    }
  }
  return ModemReply::None;  // echo, "CARRIER 28800", "PROTOCOL: ..." and the like
}

// Takes ownership of the serial line but only keeps a reference to cancel, so that CancelSignal
// must outlive this transport.
ModemTransport::ModemTransport(std::unique_ptr<SerialTransport> line, std::string initString, bool dial,
                               std::string number, const CancelSignal& cancel, Milliseconds guardTime)
    : Line(std::move(line)), InitString(std::move(initString)), Dial(dial), Number(std::move(number)),
      Cancel(cancel), GuardTime(guardTime) {}

// Passes graceful as false, so destroying the transport never runs the "+++"/"ATH" hang-up; it
// only drops Online and closes the port.
ModemTransport::~ModemTransport() { Close(false); }

std::string ModemTransport::Describe() const {
  return "modem on " + Line->Describe() + (Dial ? ", dialling " + Number : ", answering");
}

// Closing first means a reopen always starts with Online false. If the modem dialogue fails, the
// serial port is closed again, so a failed Open leaves nothing open.
OpenResult ModemTransport::Open(Deadline deadline) {
  Close(false);
  OpenResult opened = Line->Open(deadline);
  if (!opened.Ok) return opened;
  OpenResult talked = Dialogue(deadline);
  if (!talked.Ok) Line->Close(false);
  return talked;
}

// Clearing the buffers drops half a line or leftover frame bytes from an earlier call, so they
// cannot be taken as answers to this one.
OpenResult ModemTransport::Dialogue(Deadline deadline) {
  Pending.clear();
  Leftover.clear();
  StrayLine.clear();
  CallEndedBy.clear();
  const std::string where = Line->Describe();

  const std::string init = "AT" + InitString;
  if (!SendText(init + "\r", deadline)) return OpenResult::Retryable("modem on " + where + ": cannot write to the port", ncireason::LinkLost, {where});
  // A late "NO CARRIER" or "RING" of an earlier call is no answer to the command.
  const Deadline commandDeadline = Earlier(deadline, Clock::now() + CommandReplyTime);
  // Skips CONNECT, RING, NO CARRIER and the like until the command gets OK or ERROR, or until the
  // reply time runs out and AwaitReply answers None.
  ModemReply initReply = AwaitReply(commandDeadline);
  while (initReply != ModemReply::Ok && initReply != ModemReply::Error && initReply != ModemReply::None)
    initReply = AwaitReply(commandDeadline);
  // Silence is retryable, because the modem may be off or still starting; an ERROR or any other
  // result ends the open as final.
  switch (initReply) {
    case ModemReply::Ok: break;
    case ModemReply::None:
      return OpenResult::Retryable("modem on " + where + ": no answer to \"" + init +
                                       "\" - is the modem connected and switched on?",
                                   ncireason::ModemSilent, {where, init});
    default:
      return OpenResult::Final("modem on " + where + ": refused the initialisation \"" + init + "\"",
                               ncireason::ModemInitRefused, {where, init});
  }

  if (Dial) {
    if (!SendText("ATD" + Number + "\r", deadline))
      return OpenResult::Retryable("modem on " + where + ": cannot write to the port", ncireason::LinkLost, {where});
  } else {
    // Answer mode waits for RING until the caller's full deadline, not just the command reply
    // time; any other result lines in between are ignored.
    ModemReply call = AwaitReply(deadline);
    while (call != ModemReply::Ring && call != ModemReply::None) call = AwaitReply(deadline);
    if (call == ModemReply::None)
      return OpenResult::Retryable("modem on " + where + ": no call from the board (no RING)", ncireason::ModemNoRing,
                                   {where});
    if (!SendText("ATA\r", deadline)) return OpenResult::Retryable("modem on " + where + ": cannot write to the port", ncireason::LinkLost, {where});
  }

  const std::string call = Dial ? "calling " + Number : "answering the call";
  // RING lines are skipped here, so in answer mode the repeated rings before the connection do not
  // decide the outcome; the first other result does.
  ModemReply outcome = AwaitReply(deadline);
  while (outcome == ModemReply::Ring) outcome = AwaitReply(deadline);
  switch (outcome) {
    case ModemReply::Connect:
      Online = true;
      // Anything still in Pending after the CONNECT line is already frame data, so it goes to
      // Leftover and Receive hands it out first.
      Leftover.assign(Pending.begin(), Pending.end());
      Pending.clear();
      return OpenResult::Success();
    // Only a time-out is retryable. BUSY, NO ANSWER, NO DIALTONE and NO CARRIER are final, and
    // every other result falls to the final ModemRefused case.
    case ModemReply::None:
      return OpenResult::Retryable("modem on " + where + ": no CONNECT while " + call, ncireason::ModemNoConnect, {where});
    case ModemReply::Busy:
      return OpenResult::Final("modem: " + call + ": the line is busy (BUSY)", ncireason::ModemLineBusy, {Number});
    case ModemReply::NoAnswer:
      return OpenResult::Final("modem: " + call + ": nobody answers (NO ANSWER)", ncireason::ModemNoAnswer, {Number});
    case ModemReply::NoDialTone:
      return OpenResult::Final("modem: " + call + ": no dial tone - check the telephone line (NO DIALTONE)",
                               ncireason::ModemNoDialTone, {Number});
    case ModemReply::NoCarrier:
      return OpenResult::Final("modem: " + call + ": the other modem did not answer (NO CARRIER)",
                               ncireason::ModemNoCarrier, {Number});
    default:
      return OpenResult::Final("modem: " + call + ": refused (ERROR) - check the number", ncireason::ModemRefused,
                               {Number});
  }
}

// The bytes go out as they are, with no terminator added, so callers append "\r" themselves. Only
// IoResult::Ok counts as success.
bool ModemTransport::SendText(const std::string& text, Deadline deadline) {
  return Line->Send(std::vector<std::uint8_t>(text.begin(), text.end()), deadline) == IoResult::Ok;
}

// Returns the first line that classifies as a result. Lines that do not are used up and dropped,
// and half a line stays in Pending for the next call. Any receive outcome other than Ok ends the
// wait with None.
ModemReply ModemTransport::AwaitReply(Deadline deadline) {
  for (;;) {
    // Take complete lines; what follows CONNECT stays in Pending for the caller.
    for (;;) {
      const auto end = Pending.find_first_of("\r\n");
      if (end == std::string::npos) break;
      const std::string line = Pending.substr(0, end);
      std::size_t next = end + 1;
      // CR LF counts as one line end, so "OK\r\n" removes four characters and the LF is not left
      // to form an extra empty line.
      if (Pending[end] == '\r' && next < Pending.size() && Pending[next] == '\n') ++next;
      Pending.erase(0, next);
      const ModemReply reply = ClassifyModemLine(line);
      if (reply != ModemReply::None) return reply;
    }
    ReceiveBuffer chunk;
    if (Line->Receive(chunk, deadline) != IoResult::Ok) return ModemReply::None;
    Pending.append(chunk.Data, chunk.Data + chunk.Size);
  }
}

// HangUp runs only for a graceful close of a live call. Whatever HangUp manages, Online then drops
// and the port is closed.
void ModemTransport::Close(bool graceful) {
  if (graceful && Online && Line->IsOpen()) HangUp();
  Online = false;
  Line->Close(false);
}

// Clearing the note means an empty note shows that the last hang-up went as it should. Clearing
// Pending keeps old text from being taken as the reply to "+++".
void ModemTransport::HangUp() {
  LastHangUpNote.clear();
  Pending.clear();
  // Silence, "+++", silence: the modem leaves data mode without losing the call.
  if (!SleepUntil(Clock::now() + GuardTime, Cancel)) return;
  // This deadline covers the guard time after "+++" as well as the reply time, because the modem
  // answers only after that second silence.
  const Deadline escapeDeadline = Clock::now() + GuardTime + CommandReplyTime;
  if (!SendText("+++", escapeDeadline) || AwaitReply(escapeDeadline) != ModemReply::Ok) {
    LastHangUpNote = "modem did not return to command mode after \"+++\"; the port was closed without \"ATH\"";
    return;
  }
  const Deadline hangDeadline = Clock::now() + CommandReplyTime;
  if (!SendText("ATH\r", hangDeadline) || AwaitReply(hangDeadline) != ModemReply::Ok)
    LastHangUpNote = "modem did not confirm \"ATH\"; the port was closed anyway";
}

// Works only while online. Up to LongestResultLine+1 characters are kept per line, so a line that
// grew past the limit is recognisably noise. For "\r\nNO CARRIER\r\n", the first CR ends an empty
// line that is skipped, and the next CR ends "NO CARRIER", which closes the link.
bool ModemTransport::LinkEndedIn(const std::vector<std::uint8_t>& outOfFrame) {
  if (!Online) return false;
  for (const std::uint8_t byte : outOfFrame) {
    if (byte != '\r' && byte != '\n') {
      if (StrayLine.size() <= LongestResultLine) StrayLine += static_cast<char>(byte);
      continue;
    }
    const std::string line = Trim(StrayLine);
    StrayLine.clear();
    if (line.size() > LongestResultLine || ClassifyModemLine(line) == ModemReply::None) continue;
    // Back in command mode: whatever we send now is only echoed.
    CallEndedBy = "the modem ended the call (\"" + line + "\")";
    // Closing the port here makes IsOpen false, so later Send and Receive answer Closed, and
    // ClosedReason reports CallEndedBy.
    Online = false;
    Line->Close(false);
    return true;
  }
  return false;
}

IoResult ModemTransport::Send(const std::vector<std::uint8_t>& bytes, Deadline deadline) {
  if (!IsOpen()) return IoResult::Closed;
  return Line->Send(bytes, deadline);
}

// Leftover is drained first, at most Capacity bytes per call, without touching the port or the
// deadline; only then does the serial line get read.
IoResult ModemTransport::Receive(ReceiveBuffer& into, Deadline deadline) {
  if (!IsOpen()) return IoResult::Closed;
  if (!Leftover.empty()) {
    into.Size = std::min(Leftover.size(), ReceiveBuffer::Capacity);
    std::copy(Leftover.begin(), Leftover.begin() + static_cast<std::ptrdiff_t>(into.Size), into.Data);
    Leftover.erase(Leftover.begin(), Leftover.begin() + static_cast<std::ptrdiff_t>(into.Size));
    return IoResult::Ok;
  }
  return Line->Receive(into, deadline);
}

}  // namespace nci
