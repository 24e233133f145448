/*
 * The session context is one block shared by the whole process, holding items of fixed size that
 * are reached by number. It is created from an image, read and written through the item calls, and
 * released by FreeContext, which also frees the result list named in one of the items. That item
 * must therefore be zero or a registered block whenever the context is freed. Its size depends on
 * the flavour, so the flavour is set before the context is created.
 */
#include "core/session_context.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/block_handles.h"
#include "core/fatal_error.h"
#include "core/flavour.h"
#include "core/guarded_allocator.h"
#include "core/recording_hooks.h"
#include "core/tests/fatal_text.h"

namespace ql::core {
namespace {

// The gaps in this list are the numbers that the last test expects to be refused.
constexpr int kExisting[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  11, 14, 17, 18, 19,
                             20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33,
                             35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48};

using testing::FatalTextOf;

class SessionContextTest : public ::testing::TestWithParam<BuildKind> {
 protected:
  void SetUp() override { SetFlavour(GetParam()); }
  // The context goes first, while the flavour it was created under is still set. Windows is then
  // restored for the tests that choose no flavour.
  void TearDown() override {
    FreeContext();
    SetFlavour(BuildKind::Windows);
  }
};

TEST_P(SessionContextTest, EveryItemRoundTripsByNumberWithoutTouchingItsNeighbours) {
  std::size_t expectedSize = GetParam() == BuildKind::Dos ? 5256 : 5254;
  ASSERT_EQ(ContextSize(), expectedSize);
  std::size_t total = 0;
  for (int id : kExisting) total += ContextItemSize(id);
  // The item sizes add up to the whole context, so no byte is left outside the items.
  EXPECT_EQ(total, expectedSize);
  // This item accounts for the two bytes by which the flavours differ.
  EXPECT_EQ(ContextItemSize(9), GetParam() == BuildKind::Dos ? 3u : 1u);

  std::vector<std::uint8_t> image(ContextSize(), 0);
  CreateContext(image);
  // All items are written before the first is read back, so an item that ran into another would
  // spoil a pattern checked below.
  for (int id : kExisting) {
    std::vector<std::uint8_t> value(ContextItemSize(id));
    for (std::size_t i = 0; i < value.size(); ++i) value[i] = static_cast<std::uint8_t>(id + i);
    SetContextItem(id, value);
  }
  for (int id : kExisting) {
    std::vector<std::uint8_t> value(ContextItemSize(id), 0xEE);
    GetContextItem(id, value);
    for (std::size_t i = 0; i < value.size(); ++i) {
      ASSERT_EQ(value[i], static_cast<std::uint8_t>(id + i)) << "item " << id << " byte " << i;
    }
  }
  // FreeContext in TearDown would otherwise take the test pattern for the number of a block.
  SetContextItem(kCtxResultList, std::vector<std::uint8_t>(14, 0));  // no block to free
}

TEST_P(SessionContextTest, TextAndNumberItemsKeepTheirSizes) {
  CreateContext(std::vector<std::uint8_t>(ContextSize(), 0));
  SetContextText(kCtxUserId, "AVERYLONGUSERID");
  EXPECT_EQ(GetContextText(kCtxUserId), "AVERYLON");  // 9 bytes: 8 and the zero
  SetContextWord(kCtxPendingCommand, -1);
  EXPECT_EQ(GetContextWord(kCtxPendingCommand), -1);
  EXPECT_EQ(GetContextText(kCtxDefaultDataset), "");
}

INSTANTIATE_TEST_SUITE_P(BothFlavours, SessionContextTest,
                         ::testing::Values(BuildKind::Windows, BuildKind::Dos));

// The second call returns the existing block and ignores its image, so the user id still begins
// with 'a'.
TEST(SessionContextLifeTest, ASecondCreateKeepsTheFirstImage) {
  std::vector<std::uint8_t> first(ContextSize(), 'a');
  std::vector<std::uint8_t> second(ContextSize(), 'b');
  std::uint8_t* block = CreateContext(first);
  EXPECT_EQ(CreateContext(second), block);
  std::vector<std::uint8_t> user(9);
  GetContextItem(kCtxUserId, user);
  EXPECT_EQ(user[0], 'a');
  std::vector<std::uint8_t> none(14, 0);
  // The image filled this item with 'a' bytes, which are no valid block number.
  SetContextItem(kCtxResultList, none);
  FreeContext();
  EXPECT_FALSE(ContextExists());
}

// The counters are compared with their values at the start, not with zero, because blocks from
// elsewhere may still be allocated.
TEST(SessionContextLifeTest, FreeContextFreesTheResultListItNames) {
  AllocatorCounters before = GetAllocatorCounters();
  CreateContext(std::vector<std::uint8_t>(ContextSize(), 0));
  SetContextLong(kCtxResultList, RegisterBlock(Alloc_block(400)));
  FreeContext();
  EXPECT_EQ(GetAllocatorCounters().farBlocks, before.farBlocks);
  EXPECT_EQ(GetAllocatorCounters().farBytes, before.farBytes);
}

TEST(SessionContextLifeTest, CallsBeforeCreationOrWithUnknownItemsEndTheRunUntouched) {
  // Large enough for the items used here, so that the buffer size cannot be the reason for these
  // refusals.
  std::vector<std::uint8_t> buffer(4000, 0);
  EXPECT_EQ(FatalTextOf([&] { GetContextItem(kCtxUserId, buffer); }),
            "Session context used before it was created (item 1)");
  EXPECT_EQ(FatalTextOf([&] { SetContextItem(kCtxUserId, buffer); }),
            "Session context used before it was created (item 1)");
  CreateContext(std::vector<std::uint8_t>(ContextSize(), 0));
  // The low byte of 516 is 4, an existing item, so the number must be checked at its full width.
  for (int id : {0, 10, 12, 13, 15, 16, 34, 49, 516, -1}) {
    EXPECT_EQ(FatalTextOf([&] { GetContextItem(id, buffer); }),
              "Invalid session context item " + std::to_string(id));
  }
  // One byte too few for the 9-byte user id: the call ends the run instead of cutting the value.
  std::vector<std::uint8_t> small(8);
  EXPECT_EQ(FatalTextOf([&] { GetContextItem(kCtxUserId, small); }),
            "Session context item 1 needs 9 bytes, buffer has 8");
  FreeContext();
}

}  // namespace
}  // namespace ql::core
