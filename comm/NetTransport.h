#pragma once
// TCP (a stream, for TCP/IP and the bridge over TCP) and connected UDP (for
// the bridge over UDP: the datagrams carry a byte stream both ways).

#include <sys/socket.h>

#include <string>

#include "FdWait.h"
#include "Transport.h"

namespace nci {

class SocketTransport : public Transport {
public:
  SocketTransport(std::string host, int port, bool datagram, const CancelSignal& cancel);
  ~SocketTransport() override;

  OpenResult Open(Deadline deadline) override;
  void Close(bool graceful) override;
  bool IsOpen() const override { return Fd >= 0; }
  IoResult Send(const std::vector<std::uint8_t>& bytes, Deadline deadline) override;
  IoResult Receive(ReceiveBuffer& into, Deadline deadline) override;
  bool IsDatagram() const override { return Datagram; }
  std::string Describe() const override;
  std::string ClosedReason() const override { return Reason; }

private:
  OpenResult ConnectTo(const sockaddr* address, socklen_t length, Deadline deadline);
  OpenResult SocketFailure(int error) const;

  std::string Host;
  int Port;
  bool Datagram;
  const CancelSignal& Cancel;
  void SetReceiveTimeout(Milliseconds limit);
  void NoteClosed(int error);

  // The largest datagram sent: a request longer than that goes in several.
  static constexpr std::size_t MaxDatagram = 64;
  // How long one blocking read may last: also how soon a cancel is noticed.
  static constexpr Milliseconds ReceiveSlice{50};

  int Fd = -1;
  Milliseconds CurrentReceiveTimeout{0};
  std::string Reason;
};

// A socket whose local address and port equal its peer's: on loopback, with
// nobody listening on a port inside the range handed out for outgoing
// sockets, a connect can pick that very port and talk to itself.
bool IsConnectedToItself(int fd);

}  // namespace nci
