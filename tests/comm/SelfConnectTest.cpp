// The check that keeps a loopback socket from talking to itself.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "NetTransport.h"

namespace {

struct Socket {
  int Fd;
  explicit Socket(int type) : Fd(::socket(AF_INET, type | SOCK_CLOEXEC, 0)) {}
  ~Socket() { ::close(Fd); }
  sockaddr_in BindLoopback() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(Fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(Fd, reinterpret_cast<sockaddr*>(&address), &size);
    return address;
  }
  bool ConnectTo(const sockaddr_in& address) {
    return ::connect(Fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
};

}  // namespace

TEST(SelfConnectTest, SocketConnectedToItsOwnPortIsRecognised) {
  // What a reopened socket may get by chance: its own port as the peer's.
  for (int type : {SOCK_DGRAM, SOCK_STREAM}) {
    Socket self(type);
    ASSERT_TRUE(self.ConnectTo(self.BindLoopback())) << type;
    EXPECT_TRUE(nci::IsConnectedToItself(self.Fd)) << type;
  }
  Socket board(SOCK_DGRAM), program(SOCK_DGRAM);
  ASSERT_TRUE(program.ConnectTo(board.BindLoopback()));
  EXPECT_FALSE(nci::IsConnectedToItself(program.Fd));
  Socket unconnected(SOCK_DGRAM);
  EXPECT_FALSE(nci::IsConnectedToItself(unconnected.Fd));
}
