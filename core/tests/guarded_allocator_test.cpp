/*
 * Checks the near and far allocators by looking at the bytes around the caller's pointer, at the
 * counters, and at how a failing call ends. Tests reach the frame through fixed offsets from that
 * pointer and damage or repair it there. FatalOf turns the unwind of a failing call into a code
 * and text that can be compared. The flavour and the pending refusals are shared by the whole
 * process, so the fixture resets both before and after each test.
 */
#include "core/guarded_allocator.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/error_state.h"
#include "core/fatal_error.h"
#include "core/flavour.h"
#include "core/recording_hooks.h"
#include "platform/winsys/ui_script.h"

namespace ql::core {
namespace {

struct Fatal {
  int code = 0;
  std::string text;
};

// Gives code 0 and an empty text when the call returns. The text comes from the last recorded
// error box, or from the error state when no box was recorded; the out-of-memory tests therefore
// compare the code alone.
Fatal FatalOf(const std::function<void()>& call) {
  recording::Reset();
  try {
    call();
  } catch (const FatalUnwind& unwind) {
    auto boxes = recording::CallsOf("ShowErrorBox");  // the DOS form shows none
    return {unwind.code, boxes.empty() ? LastErrorText() : boxes.back().args[0]};
  }
  return {};
}

class GuardedAllocatorTest : public ::testing::Test {
 protected:
  // Calls recorded by an earlier test would pass for hooks this one reached.
  void SetUp() override {
    recording::Reset();
    RefuseNextAllocations(0);
    SetFlavour(BuildKind::Windows);
  }
  void TearDown() override {
    RefuseNextAllocations(0);
    SetFlavour(BuildKind::Windows);
  }
};

TEST_F(GuardedAllocatorTest, BlocksAreFramedByTheFlavoursTagAndSize) {
  for (BuildKind kind : {BuildKind::Windows, BuildKind::Dos}) {
    SetFlavour(kind);
    const char* tag = kind == BuildKind::Dos ? "DGX" : "QLW";
    auto* p = static_cast<std::uint8_t*>(AllocNear(5));
    // For a size of 5 the tag fills p-7 to p-5, the size p-4 to p-1 with its low byte first, and
    // the closing tag starts at p+5.
    EXPECT_EQ(std::memcmp(p - 7, tag, 3), 0);
    EXPECT_EQ(p[-4], 5);
    EXPECT_EQ(std::memcmp(p + 5, tag, 3), 0);
    FreeNear(p);
  }
}

TEST_F(GuardedAllocatorTest, CountersReturnToTheirStartAfterMatchingFrees) {
  AllocatorCounters before = GetAllocatorCounters();
  void* far = Alloc_block(1000);
  void* near = AllocNear(100);
  AllocatorCounters during = GetAllocatorCounters();
  EXPECT_EQ(during.farBlocks, before.farBlocks + 1);
  // 1000 bytes for the caller plus 10 for the frame: a 3-byte tag, a 4-byte size and a 3-byte tag.
  EXPECT_EQ(during.farBytes, before.farBytes + 1010);
  EXPECT_EQ(during.nearUserBytes, before.nearUserBytes + 100);
  EXPECT_EQ(during.nearBytes, before.nearBytes + 110);
  FreeFar(far);
  FreeNear(near);
  AllocatorCounters after = GetAllocatorCounters();
  EXPECT_EQ(after.farBlocks, before.farBlocks);
  EXPECT_EQ(after.farBytes, before.farBytes);
  EXPECT_EQ(after.nearBlocks, before.nearBlocks);
  EXPECT_EQ(after.nearBytes, before.nearBytes);
}

TEST_F(GuardedAllocatorTest, RefusedMemoryIsFatalUnlessTheCallerAskedToBeTold) {
  // Two refusals use up the first attempt and its retry. The negative size asks for null instead
  // of a fatal error.
  RefuseNextAllocations(2);
  EXPECT_EQ(Alloc_block(-100000), nullptr);
  EXPECT_TRUE(recording::Calls().empty());
  // Out of memory shows its own plain box, not the error-box hook.
  winsys::ResetUiScriptState();
  winsys::OpenUiTranscript("");
  winsys::LoadUiScriptText("box ok\nbox ok\n");
  RefuseNextAllocations(2);
  EXPECT_EQ(FatalOf([] { Alloc_block(100000); }).code, kOutOfMemory);
  RefuseNextAllocations(2);
  EXPECT_EQ(FatalOf([] { AllocNear(10); }).code, kOutOfMemory);
  // Two boxes, each leaving one line for the box and one for its answer.
  EXPECT_EQ(winsys::TranscriptLines().size(), 4u);
  EXPECT_EQ(winsys::TranscriptLines()[0],
            "box caption=\"\" text=\"521: Out of Memory\" buttons=OK icon=STOP default=1");
  winsys::ResetUiScriptState();
  RefuseNextAllocations(1);  // one refusal: the retry gets it
  void* p = Alloc_block(-64);
  ASSERT_NE(p, nullptr);
  FreeFar(p);
}

TEST_F(GuardedAllocatorTest, ZeroSizeIsAllowedInWindowsAndFatalInDos) {
  FreeFar(Alloc_block(0));
  FreeNear(AllocNear(0));
  // Both blocks are freed before the switch, since a block carries the tag of the flavour it was
  // allocated under.
  SetFlavour(BuildKind::Dos);
  Fatal far = FatalOf([] { Alloc_block(0); });
  EXPECT_EQ(far.code, kFatalWithText);
  EXPECT_EQ(far.text, "Alloc_block of 0 bytes attempted");
  EXPECT_EQ(FatalOf([] { AllocNear(0); }).text, "Malloc of 0 bytes attempted");
  EXPECT_EQ(FatalOf([] { FreeFar(nullptr); }).code, kNullMemoryHandle);
  EXPECT_EQ(FatalOf([] { FreeNear(nullptr); }).code, kNullMemoryHandle);
}

TEST_F(GuardedAllocatorTest, TheLargestNearBlockGetsItsWholeFrame) {
  auto* p = static_cast<std::uint8_t*>(AllocNear(65535));
  // With its frame the block takes 65545 bytes, which would wrap to 9 in 16 bits. Filling all of
  // the caller's bytes and then freeing shows that the closing tag lies beyond them.
  std::memset(p, 0xAB, 65535);
  FreeNear(p);
}

// A damaged frame ends the run and the block is not freed; the test repairs it afterwards.
TEST_F(GuardedAllocatorTest, DamagedTagsOfNearAndFarBlocksAreFatalAndNotFreed) {
  struct Case {
    bool far;
    int damagedOffset;  // from the caller's pointer
    const char* text;
  };
  for (const Case& c : {Case{false, 16, "Near Memory block overwritten!"},
                        Case{true, 16, "Far Memory block overwritten!"},
                        Case{true, -7, "Far Memory block overwritten!"},
                        Case{false, -6, "Near Memory block overwritten!"}}) {
    AllocatorCounters before = GetAllocatorCounters();
    auto* p = static_cast<std::uint8_t*>(c.far ? Alloc_block(16) : AllocNear(16));
    std::uint8_t kept = p[c.damagedOffset];
    p[c.damagedOffset] ^= 0xFF;
    // The opening tag has to be checked before the size is used, or the closing tag would be
    // looked for some 4 GB further on.
    if (c.damagedOffset == -7) std::memset(p - 4, 0xFF, 4);  // a wild size behind a bad tag
    Fatal fatal = FatalOf([&] { c.far ? FreeFar(p) : FreeNear(p); });
    EXPECT_EQ(fatal.code, kFatalWithText);
    EXPECT_EQ(fatal.text, c.text);
    // The block still counts as allocated, because the failed free gave nothing back.
    EXPECT_EQ(GetAllocatorCounters().farBlocks + GetAllocatorCounters().nearBlocks,
              before.farBlocks + before.nearBlocks + 1);
    p[c.damagedOffset] = kept;
    // Writes the size 16 back, low byte first, so that the last free finds an intact frame.
    if (c.damagedOffset == -7) std::memset(p - 4, 0, 4), p[-4] = 16;
    c.far ? FreeFar(p) : FreeNear(p);
  }
}

}  // namespace
}  // namespace ql::core
