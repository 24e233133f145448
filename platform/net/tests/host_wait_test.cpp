// Waits on host sockets by the frozen clock: the clock moves on by ticks instead of the test
// sleeping, and a socket that becomes ready ends the wait at once.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "platform/clock/clock.h"
#include "platform/net/host_wait.h"

namespace ql::net {
namespace {

class HostWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair_), 0);
    clock::Freeze(1000000);
  }
  void TearDown() override {
    clock::Thaw();
    close(pair_[0]);
    close(pair_[1]);
  }
  int pair_[2] = {-1, -1};
};

TEST_F(HostWaitTest, ASilentSocketTimesOutOnTheFrozenClockWithoutSleepingThatLong) {
  const auto realStart = std::chrono::steady_clock::now();
  const std::uint64_t start = clock::TickMs();
  EXPECT_FALSE(WaitForHostSocket(pair_[0], POLLIN, 10000));
  EXPECT_GE(clock::TickMs() - start, 10000u);
  EXPECT_LT(clock::TickMs() - start, 10000u + kClockTickMs);
  EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::seconds(5));

  // An idle slice counts a whole tick when nothing came, and only a millisecond when input
  // is waiting, so a loop that leaves the input unread still reaches its time-out.
  WatchHostSocket(pair_[0]);
  std::uint64_t before = clock::TickMs();
  IdleSlice();
  EXPECT_EQ(clock::TickMs() - before, kClockTickMs);
  ASSERT_EQ(send(pair_[1], "x", 1, 0), 1);
  before = clock::TickMs();
  IdleSlice();
  EXPECT_EQ(clock::TickMs() - before, 1u);
  UnwatchHostSocket(pair_[0]);
}

TEST_F(HostWaitTest, AReadySocketEndsTheWaitAtOnce) {
  ASSERT_EQ(send(pair_[1], "x", 1, 0), 1);
  const std::uint64_t start = clock::TickMs();
  EXPECT_TRUE(WaitForHostSocket(pair_[0], POLLIN, 10000));
  EXPECT_EQ(clock::TickMs(), start);
}

}  // namespace
}  // namespace ql::net
