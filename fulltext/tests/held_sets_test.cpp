/*
 * Checks that copies of a set belong to the session that made them and stay counted until freed.
 * AllocSetCopy takes its length from the set's header, HeldSetCount shows the current session's
 * list, and FreeSetCopy acts on that list alone. The failure cases give an empty buffer and look
 * at the last error text.
 */
#include "fulltext/held_sets.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/error_state.h"
#include "core/session_globals.h"

namespace ql::fulltext {
namespace {

TEST(HeldSetCopies, CopiesAreExactAndListedUntilFreed) {
  const std::size_t before = HeldSetCount();
  std::vector<std::uint8_t> block(100, 0xEE);
  const std::uint8_t set[] = {2, 0, 0, 0, 3, 0, 0, 0, 0x01, 0x40, 0x01};
  std::copy(std::begin(set), std::end(set), block.begin());
  // The header gives 2 members and 3 coded bytes, so 8 + 3 = 11 bytes are copied and the 0xEE
  // filler stays behind.
  const SetBuffer copy = AllocSetCopy(block);
  ASSERT_EQ(copy.size(), 11u);
  EXPECT_TRUE(std::equal(copy.begin(), copy.end(), std::begin(set)));
  EXPECT_EQ(HeldSetCount(), before + 1);

  // Another session holds its own copies.
  core::SessionGlobals other;
  core::SwitchSession(&other);
  EXPECT_EQ(HeldSetCount(), 0u);
  // The copy is not in this session's list, so the call must leave it alone; the count after
  // switching back proves it.
  FreeSetCopy(copy.data());
  core::SwitchSession(nullptr);
  EXPECT_EQ(HeldSetCount(), before + 1);

  std::uint8_t stranger = 0;
  FreeSetCopy(&stranger);
  FreeSetCopy(nullptr);
  EXPECT_EQ(HeldSetCount(), before + 1);
  FreeSetCopy(copy.data());
  EXPECT_EQ(HeldSetCount(), before);
}

TEST(HeldSetCopies, NullAndOversizedSetsGiveNoCopyWithAnEmptyMessage) {
  core::SetLastErrorText("old text");
  EXPECT_TRUE(AllocSetCopy({}).empty());
  EXPECT_EQ(core::LastErrorText(), "");
  // The second word claims 50 coded bytes, but only 2 follow the header.
  const std::uint8_t claimsMore[] = {1, 0, 0, 0, 50, 0, 0, 0, 0x00, 0x01};
  EXPECT_TRUE(AllocSetCopy(claimsMore).empty());
  // The single-document form is copied as the empty set.
  const std::uint8_t single[] = {0, 0, 0, 0, 7, 0, 0, 0};
  const SetBuffer copy = AllocSetCopy(single);
  ASSERT_EQ(copy.size(), 8u);
  EXPECT_EQ(GetSetSize(copy), 8u);
  EXPECT_EQ(SetCodedLength(copy), 0u);
  FreeSetCopy(copy.data());
  // Memory refused: no copy, and the out-of-memory message.
  core::RefuseNextAllocations(2);  // the allocator tries twice
  EXPECT_TRUE(AllocSetCopy(single).empty());
  EXPECT_EQ(core::LastErrorText(), "message 796");
}

}  // namespace
}  // namespace ql::fulltext
