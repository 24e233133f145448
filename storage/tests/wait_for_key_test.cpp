/*
 * Checks the key wait on a frozen clock with scripted input, so the elapsed time is read from the
 * test clock and not from the machine's.
 */
#include <gtest/gtest.h>

#include "core/recording_hooks.h"
#include "platform/clock/clock.h"
#include "storage/export_files.h"

namespace ql::storage {
namespace {

class WaitForKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core::recording::Reset();
    clock::Freeze(1700000000);
  }
  // Scripted answers and the frozen clock are shared state and would otherwise reach later tests.
  void TearDown() override {
    core::recording::Reset();
    clock::Thaw();
  }
};

TEST_F(WaitForKeyTest, NothingPressedEndsWithinTheWholeSecondsAsked) {
  const std::uint64_t start = clock::TickMs();
  EXPECT_EQ(0, WaitForKeyOrTimeout(2));
  const std::uint64_t waited = clock::TickMs() - start;
  // A wait of 2 may end up to a second early.
  EXPECT_GE(waited, 1000u);
  EXPECT_LE(waited, 2100u);
  EXPECT_EQ(0, WaitForKeyOrTimeout(0)) << "0 seconds answer at once";
}

TEST_F(WaitForKeyTest, AWaitingKeyIsReadAndAnswered) {
  core::recording::SetResult("IsInputPending", 1);
  core::recording::SetResult("ReadMenuKey", 13);
  const std::uint64_t start = clock::TickMs();
  EXPECT_EQ(13, WaitForKeyOrTimeout(2));
  EXPECT_EQ(clock::TickMs(), start);
}

}  // namespace
}  // namespace ql::storage
