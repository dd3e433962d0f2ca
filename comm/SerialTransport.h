#pragma once
// A serial line: COMn resolved through the port map, raw mode, 8N1 (or the
// data bits asked for), no flow control. Held exclusively while open.

#include <string>

#include "FdWait.h"
#include "nci/PortMap.h"
#include "Transport.h"

namespace nci {

class SerialTransport : public Transport {
public:
  SerialTransport(int portNumber, int baud, int dataBits, const CancelSignal& cancel,
                  portmap::SystemRoots roots = {});
  ~SerialTransport() override;

  OpenResult Open(Deadline deadline) override;
  void Close(bool graceful) override;
  bool IsOpen() const override { return Fd >= 0; }
  IoResult Send(const std::vector<std::uint8_t>& bytes, Deadline deadline) override;
  IoResult Receive(ReceiveBuffer& into, Deadline deadline) override;
  std::string Describe() const override;
  int BytesPerSecond() const override { return Baud / 10; }

  // Baud rates the line can be set to.
  static bool IsSupportedSpeed(int baud);

private:
  OpenResult Configure(int fd) const;
  std::string PortLabel() const;

  int PortNumber;
  int Baud;
  int DataBits;
  const CancelSignal& Cancel;
  portmap::SystemRoots Roots;
  std::string DevicePath;
  int Fd = -1;
};

}  // namespace nci
