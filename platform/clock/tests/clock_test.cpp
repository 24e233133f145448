/*
 * Checks the frozen clock through its public calls, comparing ticks with a starting value because
 * that value depends on the host.
 */
#include "platform/clock/clock.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace ql::clock;

class FrozenClock : public ::testing::Test {
 protected:
  // The clock state is shared by the whole process, so a test that left it frozen would affect the
  // next one.
  void TearDown() override { Thaw(); }
};

TEST_F(FrozenClock, StandsStillAndMovesOnlyWhenAdvanced) {
  Freeze(1'000'000'000);  // 2001-09-09 01:46:40 UTC
  std::uint64_t t0 = TickMs();
  EXPECT_EQ(WallSeconds(), 1'000'000'000);
  EXPECT_EQ(TickMs(), t0);
  Advance(1500);
  EXPECT_EQ(TickMs(), t0 + 1500);
  // The 1500 ms make 1.5 seconds, and whole-second division drops the half.
  EXPECT_EQ(WallSeconds(), 1'000'000'001);
}

TEST_F(FrozenClock, SleepAdvancesInsteadOfWaiting) {
  Freeze(0);
  std::uint64_t t0 = TickMs();
  SleepMs(60'000);  // would take a minute on a running clock
  EXPECT_EQ(TickMs(), t0 + 60'000);
  EXPECT_EQ(WallSeconds(), 60);
}

TEST_F(FrozenClock, ARealSleepPassesRealTimeAndMovesTheFrozenClockOn) {
  Freeze(0);
  const std::uint64_t t0 = TickMs();
  const auto start = std::chrono::steady_clock::now();
  SleepRealMs(30);
  // Measured on the host's steady clock, since the frozen one would show 30 ms even without a real
  // wait.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
  EXPECT_EQ(TickMs(), t0 + 30);
}

TEST_F(FrozenClock, TickNeverGoesBackAcrossFreezeAndThaw) {
  std::uint64_t before = TickMs();
  Freeze(5);
  EXPECT_GE(TickMs(), before);
  Thaw();
  EXPECT_GE(TickMs(), before);
  EXPECT_FALSE(IsFrozen());
}

}  // namespace
