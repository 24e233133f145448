/*
 * Checks the pipe calls against real host sockets, with the test itself playing the server: it
 * listens, accepts and sends on plain descriptors while the code under test holds the client
 * handle. The fixture points QL_PIPEDIR at a fresh folder, which has to happen before a name is
 * turned into a path.
 */
#include "platform/net/lanman_pipe.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/clock/clock.h"
#include "tools/testsupport/scratch_files.h"

namespace ql::net {
namespace {

// The variable belongs to the whole process, so the destructor removes it again for the tests that
// follow.
class PipeTest : public ::testing::Test {
 protected:
  PipeTest() : folder_(testsupport::FreshFolder("qlpipe")) { ::setenv("QL_PIPEDIR", folder_.c_str(), 1); }
  ~PipeTest() override { ::unsetenv("QL_PIPEDIR"); }
  std::string folder_;
};

// Server and pipe name become lower-case folders and file names; a name without a server lies
// directly in the pipe folder. Names with another share, a "..", an empty part or no leading
// separator have no path.
TEST_F(PipeTest, NamesMapToSocketsUnderThePipeDirectory) {
  const struct {
    const char* name;
    std::optional<std::string> path;
  } cases[] = {
      {"\\\\SRV\\PIPE\\DQLPIPE", folder_ + "/srv/dqlpipe"},
      {"//srv/pipe/Sub/Name", folder_ + "/srv/sub/name"},
      {"\\PIPE\\TAVPIPE", folder_ + "/tavpipe"},
      {"\\\\SRV\\NOTPIPE\\X", std::nullopt},
      {"\\\\SRV\\PIPE\\..\\X", std::nullopt},
      {"\\\\SRV\\PIPE\\", std::nullopt},
      {"\\\\\\PIPE\\X", std::nullopt},
      {"PIPE\\X", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(PipeSocketPath(c.name), c.path) << c.name;
  ::unsetenv("QL_PIPEDIR");
  EXPECT_EQ(PipeSocketPath("\\\\SRV\\PIPE\\DQLPIPE"), std::nullopt);
}

TEST_F(PipeTest, OneWriteIsOneMessage) {
  int handle = -1;
  EXPECT_EQ(OpenPipe("\\\\SRV\\PIPE\\DQLPIPE", handle), kPipeNotFound);
  const int listener = ListenPipe("\\\\SRV\\PIPE\\DQLPIPE");
  ASSERT_GE(listener, 0);
  ASSERT_EQ(OpenPipe("\\\\srv\\pipe\\dqlpipe", handle), 0);
  // Without the no-wait state, the read below that expects kPipeNoData could block, as the server
  // has sent nothing yet.
  ASSERT_EQ(SetPipeHandleState(handle, kPipeNoWait | kPipeReadMessages), 0);
  const int server = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(server, 0);

  std::array<std::uint8_t, 8> buffer{};
  std::size_t count = 0;
  EXPECT_EQ(ReadPipe(handle, buffer, count), kPipeNoData);
  const std::uint8_t request[] = {1, 2, 3};
  ASSERT_EQ(WritePipe(handle, request, count), 0);
  EXPECT_EQ(count, 3u);
  std::array<std::uint8_t, 16> received{};
  EXPECT_EQ(::recv(server, received.data(), received.size(), 0), 3);

  const std::uint8_t first[] = {9, 8, 7, 6}, second[12] = {};
  ::send(server, first, sizeof first, 0);
  ::send(server, second, sizeof second, 0);
  // Reads do not wait in this state, so the wait must come first.
  ASSERT_TRUE(WaitPipe(handle, 2000));
  EXPECT_EQ(ReadPipe(handle, buffer, count), 0);
  EXPECT_EQ(count, 4u);  // the first message alone, not the start of the second
  EXPECT_EQ(buffer[0], 9);
  EXPECT_EQ(ReadPipe(handle, buffer, count), kPipeMoreData);  // 12 bytes into 8: the rest is lost
  ::close(server);
  // A closed peer also ends the wait with true; only the read then tells that the pipe is broken.
  ASSERT_TRUE(WaitPipe(handle, 2000));
  EXPECT_EQ(ReadPipe(handle, buffer, count), kPipeBroken);
  ClosePipe(handle);
  ::close(listener);
}

TEST_F(PipeTest, AWaitOnAFrozenClockEndsSoonButCountsItsWholeLength) {
  // The connection is never accepted and nothing is sent, so only the time-out can end the wait.
  const int listener = ListenPipe("\\\\SRV\\PIPE\\QUIET");
  int handle = -1;
  ASSERT_EQ(OpenPipe("\\\\SRV\\PIPE\\QUIET", handle), 0);
  clock::Freeze(1000000000);
  const std::uint64_t before = clock::TickMs();
  EXPECT_FALSE(WaitPipe(handle, 3000));
  EXPECT_EQ(clock::TickMs() - before, 3000u);
  clock::Thaw();
  ClosePipe(handle);
  ::close(listener);
}

}  // namespace
}  // namespace ql::net
