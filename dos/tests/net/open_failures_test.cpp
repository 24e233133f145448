// What an open that cannot reach the data server reports: the transport's text in the error
// box of open_connection (the session then answers -13), or, for the pipe, fatal -22.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "corvanet/tests/file_server_fixture.h"
#include "dos/api.h"
#include "dos/tests/net/net_fixture.h"
#include "tools/testsupport/scratch_files.h"

namespace ql::dos::testing {
namespace {

// A loopback port that nobody listens on (bound to a datagram socket while the test runs).
class UnusedPort {
 public:
  UnusedPort() : fd_(socket(AF_INET, SOCK_DGRAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size);
    port_ = ntohs(a.sin_port);
  }
  ~UnusedPort() { close(fd_); }
  std::string Text() const { return std::to_string(port_); }

 private:
  int fd_;
  std::uint16_t port_ = 0;
};

class OpenFailuresTest : public NetTest {
 protected:
  // The session does not open; the box says `text`.
  void ExpectRefused(const std::string& dataPath, const std::string& text) {
    EXPECT_EQ(Open(dataPath), kApiCannotOpenDataset);
    EXPECT_EQ(LastBox(), text);
  }
};

TEST_F(OpenFailuresTest, TcpNamesTheHostItCouldNotFindOrReach) {
  ExpectRefused("127.1:ABC:IN", "S568: IN");  // no kernel loaded
  StartWorkstation("[tcpip]\nkernel = yes\n");
  testsupport::WriteWholeFile(HostPath("hosts"), "127.0.0.1 loop\n");
  ExpectRefused("NoSuchHost:ABC:IN", "S574:nosuchhost");
  const UnusedPort port;
  ExpectRefused("127.1:" + port.Text() + ":ABC:IN", "S571 loop:" + port.Text() + "  61 Connection refused");
  // A port number too large for a port is not cut to another one.
  ExpectRefused("127.1:70000:ABC:IN", "S571 loop:70000");
  // A dotted address that the HOSTS table does not name is shown as it was given.
  ExpectRefused("127.0.0.3:" + port.Text() + ":ABC:IN", "S571 127.0.0.3:" + port.Text() + "  61 Connection refused");
}

TEST_F(OpenFailuresTest, DecnetNamesTheNodeAndObject) {
  ExpectRefused("vaxa:ABC:DEC", "S568: DEC");  // no session layer
  const UnusedPort port;
  StartWorkstation("[decnet]\nlayers = SES\nnode = vaxa 127.0.0.1\nobject = QL " + port.Text() + "\n");
  ExpectRefused("nowhere:ABC:DEC", "S571 nowhere:ql\n22 Invalid argument");
  ExpectRefused("VAXA:ABC:DEC", "S571 vaxa:ql\n61 Connection refused");
}

TEST_F(OpenFailuresTest, APipeNobodyServesIsAFatalError) {
  ExpectRefused("\\\\DOCS:ABC:NP", "S568: NP");  // no redirector
  setenv("QL_PIPEDIR", Folder().c_str(), 1);
  StartWorkstation("[redirector]\ncomputer = WS1\n");
  EXPECT_EQ(Open("\\\\DOCS:ABC:NP"), kApiFailedWithText);
  EXPECT_EQ(ErrorText(), "S571");
  unsetenv("QL_PIPEDIR");
}

TEST_F(OpenFailuresTest, SpxNeedsTheDriverTheServersAddressAndAServerOnTheSocket) {
  corvanet::testing::FileServer server(corvanet::testing::kBindery);
  ASSERT_TRUE(server.Ready());
  StartWorkstation("[corvanet]\nclient = shell\n");
  ExpectRefused("DOCS:ABC:CVB", "S568: CVB");  // no IPX/SPX driver
  StartWorkstation(corvanet::testing::WorkstationConfig("shell", server, "spx-retry-ms = 20\n"));
  ExpectRefused("DOCS:0:ABC:CVB", "S686");
  ExpectRefused("NOSUCH:ABC:CVB", "S574 [89FC]");
  // Nobody serves the data server's socket: the connection fails (the wait's -2: its status
  // could no longer be asked; completion EDh).
  ExpectRefused("DOCS:ABC:CVB", "S571 [FFFE,ED]");
}

}  // namespace
}  // namespace ql::dos::testing
