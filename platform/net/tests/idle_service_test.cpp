// The idle call on the frozen clock: it counts a tick when nothing came and a millisecond when
// input waits, so that a loop that leaves the input unread still reaches its time-out.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include "platform/clock/clock.h"
#include "platform/net/idle_service.h"

namespace ql::net {
namespace {

TEST(IdleService, ASliceCountsATickWithoutInputAndAMillisecondWithIt) {
  int pair[2] = {-1, -1};
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair), 0);
  clock::Freeze(1000000);
  WatchHostSocket(pair[0]);
  std::uint64_t before = clock::TickMs();
  IdleSlice();
  EXPECT_EQ(clock::TickMs() - before, kClockTickMs);
  ASSERT_EQ(send(pair[1], "x", 1, 0), 1);
  before = clock::TickMs();
  IdleSlice();
  EXPECT_EQ(clock::TickMs() - before, 1u);
  UnwatchHostSocket(pair[0]);
  clock::Thaw();
  close(pair[0]);
  close(pair[1]);
}

}  // namespace
}  // namespace ql::net
