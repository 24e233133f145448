// The socket library over the emulated TCP/IP kernel's devices, against plain host sockets on
// loopback as the far ends.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "dos/sockets.h"
#include "dos/tests/net/net_fixture.h"
#include "platform/clock/clock.h"

namespace ql::dos::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A host socket on 127.0.0.1 and its port.
struct HostSocket {
  // Binding to port 0 lets the system pick a free port, which getsockname then reads back, so
  // tests do not collide over fixed numbers.
  explicit HostSocket(int type) : fd(socket(AF_INET, type, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // Once it listens, the system completes connections by itself, so a test can connect first and
    // call accept afterwards in the same thread.
    if (type == SOCK_STREAM) listen(fd, 4);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
    port = ntohs(a.sin_port);
  }
  ~HostSocket() { close(fd); }
  int fd;
  std::uint16_t port = 0;
};

// SocketAddress holds its port in network byte order, hence the conversion here and the reverse
// one when a sender's port is checked.
SocketAddress Loopback(std::uint16_t port) {
  SocketAddress a;
  a.address = MakeIpAddress(127, 0, 0, 1);
  a.port = HostToNetShort(port);
  return a;
}

class SocketsTest : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    // This must follow the base SetUp, which starts a workstation with an empty configuration. The
    // address and the 1000 ms time-out are values the tests below check.
    StartWorkstation("[tcpip]\nkernel = yes\naddress = 127.0.0.9\nreceive-timeout-ms = 1000\n");
  }
};

TEST_F(SocketsTest, WithoutTheKernelNoSocketOpens) {
  StartWorkstation("");
  EXPECT_EQ(IsTcpKernelPresent(), 0);
  EXPECT_EQ(SockOpen(kSockStream, 0, 0, SocketAddress{}, 0), -1);
  EXPECT_EQ(SocketErrorNumber(), 2);  // the device is not there
}

TEST_F(SocketsTest, TheTableHolds32SocketsAndRefusesBadTypesAndNumbers) {
  EXPECT_EQ(IsTcpKernelPresent(), 1);
  EXPECT_EQ(LocalIpAddress(), MakeIpAddress(127, 0, 0, 9));
  // The refused type uses up no slot: the 32 opens that follow still get numbers 0 to 31.
  EXPECT_EQ(SockOpen(3, 0, 0, SocketAddress{}, 0), -1);
  EXPECT_EQ(SocketErrorNumber(), kSockErrBadType);
  std::vector<int> sockets;
  for (int i = 0; i < kSocketSlots; ++i) sockets.push_back(SockOpen(kSockDatagram, 0, 0, SocketAddress{}, 0));
  EXPECT_EQ(sockets.front(), 0);
  EXPECT_EQ(sockets.back(), 31);
  EXPECT_EQ(SockOpen(kSockDatagram, 0, 0, SocketAddress{}, 0), -1);
  EXPECT_EQ(SocketErrorNumber(), kSockErrNoSlot);
  EXPECT_EQ(SockClose(5), 0);
  EXPECT_EQ(SockClose(5), -1);
  EXPECT_EQ(SocketErrorNumber(), kSockErrBadSocket);
  // 32 is the first number past the table, whose slots run from 0 to 31.
  EXPECT_EQ(SockClose(32), -1);
  // Slot 5 is the only free one, so it is given out again, and the numbers in sockets are once
  // more all open for the closing loop.
  EXPECT_EQ(SockOpen(kSockDatagram, 0, 0, SocketAddress{}, 0), 5);
  for (int s : sockets) SockClose(s);
}

TEST_F(SocketsTest, AStreamConnectsSendsReceivesAndWaitsInClockTicks) {
  // With the clock frozen, the elapsed times checked below come from the waits themselves and not
  // from the speed of the host.
  clock::Freeze(1000000);
  HostSocket server(SOCK_STREAM);
  const int refused = SockOpen(kSockStream, 0, 0, SocketAddress{}, 0);
  HostSocket closed(SOCK_DGRAM);  // a port with no stream listener
  EXPECT_EQ(SockConnect(refused, Loopback(closed.port)), -1);
  EXPECT_EQ(SocketErrorNumber(), 61);
  SockClose(refused);

  const int s = SockOpen(kSockStream, 0, 0, SocketAddress{}, 2);
  ASSERT_GE(s, 0);
  ASSERT_EQ(SockConnect(s, Loopback(server.port)), 0);
  const int peer = accept(server.fd, nullptr, nullptr);
  ASSERT_GE(peer, 0);

  // Each socket is one bit in the masks, and the first argument of SockWait is one more than the
  // highest socket number.
  std::uint32_t readMask = 1u << s, writeMask = 0;
  std::uint64_t before = clock::TickMs();
  EXPECT_EQ(SockWait(s + 1, readMask, writeMask, 200), 0);
  EXPECT_EQ(readMask, 0u);
  // Time is compared in whole ticks of 55 ms: 200 / 55 is 3, so anything from 165 to 219 ms
  // passes.
  EXPECT_EQ((clock::TickMs() - before) / 55, 200u / 55);

  const Bytes hello = {'h', 'e', 'l', 'l', 'o'};
  EXPECT_EQ(SockSend(s, hello), 5);
  char got[8] = {};
  ASSERT_EQ(recv(peer, got, sizeof got, 0), 5);
  ASSERT_EQ(send(peer, "back", 4, 0), 4);
  // The wait that timed out cleared the mask, so the bit has to be set again.
  readMask = 1u << s;
  writeMask = 1u << s;
  // The result counts ready conditions, not sockets: the one socket is both readable and writable,
  // which makes 2.
  EXPECT_EQ(SockWait(s + 1, readMask, writeMask, 1000), 2);
  EXPECT_EQ(readMask, 1u << s);
  Bytes answer(8);
  // A receive returns what has arrived, here 4 bytes, without waiting to fill the 8 byte buffer.
  EXPECT_EQ(SockReceive(s, answer), 4);
  EXPECT_EQ(SocketErrorNumber(), 0);

  // Nothing more comes: the kernel gives up after its receive time-out.
  before = clock::TickMs();
  EXPECT_EQ(SockReceive(s, answer), -1);
  EXPECT_EQ(SocketErrorNumber(), 60);
  EXPECT_GE(clock::TickMs() - before, 1000u);
  close(peer);
  // The end of the stream reads as 0 bytes.
  EXPECT_EQ(SockReceive(s, answer), 0);
  SockClose(s);
  clock::Thaw();
}

TEST_F(SocketsTest, DatagramsTravelBothWaysAndARemappedPortIsReportedAsAsked) {
  HostSocket peer(SOCK_DGRAM);
  // The peer must exist first, because its port goes into the remap line. This configuration
  // replaces the one from SetUp, including its address and time-out.
  StartWorkstation("[tcpip]\nkernel = yes\nremap = 127.0.0.1:42 " + std::to_string(peer.port) + "\n");
  const int s = SockOpen(kSockDatagram, 0, 0, SocketAddress{}, 0);
  ASSERT_GE(s, 0);
  const Bytes question = {1, 4, 'd', 'o', 'c', 's'};
  // Sent to port 42, the datagram arrives at the port the system gave the peer.
  EXPECT_EQ(SockSendTo(s, Loopback(42), question), 6);

  char got[64];
  sockaddr_in from{};
  socklen_t size = sizeof from;
  ASSERT_EQ(recvfrom(peer.fd, got, sizeof got, 0, reinterpret_cast<sockaddr*>(&from), &size), 6);
  EXPECT_EQ(Bytes(got, got + 6), question);
  // The reply goes to the address recvfrom filled in, which is where the library's socket sent
  // from.
  ASSERT_EQ(sendto(peer.fd, "answer!", 7, 0, reinterpret_cast<sockaddr*>(&from), size), 7);

  SocketAddress sender;
  Bytes answer(5);  // shorter than the datagram: it is cut
  EXPECT_EQ(SockReceiveFrom(s, sender, answer), 5);
  EXPECT_EQ(answer, (Bytes{'a', 'n', 's', 'w', 'e'}));
  EXPECT_EQ(sender.address, MakeIpAddress(127, 0, 0, 1));
  // The remapping is undone on the way back: the sender shows port 42, not the peer's real port.
  EXPECT_EQ(NetToHostShort(sender.port), 42);
  SockClose(s);
}

}  // namespace
}  // namespace ql::dos::testing
