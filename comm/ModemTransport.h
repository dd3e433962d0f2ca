#pragma once
// A Hayes modem on a serial line: "AT" + initialisation string, then dial
// ("ATD" + number) or wait for the board's call ("RING", "ATA"), then frames
// after "CONNECT". Hanging up: guard time, "+++", guard time, "ATH".

#include <memory>
#include <string>

#include "SerialTransport.h"

namespace nci {

// One final result line of the modem (verbose or numeric form).
enum class ModemReply { None, Ok, Connect, Ring, NoCarrier, Error, NoDialTone, Busy, NoAnswer };
ModemReply ClassifyModemLine(const std::string& line);

class ModemTransport : public Transport {
public:
  ModemTransport(std::unique_ptr<SerialTransport> line, std::string initString, bool dial, std::string number,
                 const CancelSignal& cancel, Milliseconds guardTime);
  ~ModemTransport() override;

  OpenResult Open(Deadline deadline) override;
  void Close(bool graceful) override;
  bool IsOpen() const override { return Online && Line->IsOpen(); }
  IoResult Send(const std::vector<std::uint8_t>& bytes, Deadline deadline) override;
  IoResult Receive(ReceiveBuffer& into, Deadline deadline) override;
  Milliseconds ExtraReopenTime() const override { return Milliseconds(30000); }
  bool ReopenAfterSilence() const override { return false; }
  std::string Describe() const override;
  int BytesPerSecond() const override { return Line->BytesPerSecond(); }
  // A result code between frames ("3", "NO CARRIER", "OK", ...) means the
  // modem left data mode: the call is over.
  bool LinkEndedIn(const std::vector<std::uint8_t>& outOfFrame) override;
  void FrameReceived() override { StrayLine.clear(); }
  std::string ClosedReason() const override { return CallEndedBy; }

  // What the hang-up did, for the trace ("" when it went as it should).
  const std::string& HangUpNote() const { return LastHangUpNote; }

private:
  OpenResult Dialogue(Deadline deadline);
  bool SendText(const std::string& text, Deadline deadline);
  // Reads lines until a final result or the deadline; None on time-out.
  ModemReply AwaitReply(Deadline deadline);
  void HangUp();

  std::unique_ptr<SerialTransport> Line;
  std::string InitString;
  bool Dial;
  std::string Number;
  const CancelSignal& Cancel;
  Milliseconds GuardTime;
  bool Online = false;
  std::string Pending;                    // text not yet split into lines
  std::vector<std::uint8_t> Leftover;     // frame bytes that came with CONNECT
  std::string StrayLine;                  // out-of-frame text since the last line end or frame
  std::string LastHangUpNote;
  std::string CallEndedBy;                // why the link ended in data mode, for the error text
};

}  // namespace nci
