// The guarded allocator: all memory of the libraries. Every block is framed by the build's
// 3-byte tag (flavour.h) and its size, so that overwriting either end is caught when the
// block is freed; exhausted memory is the fatal error -2 unless the caller asked to be told.
//
// In memory (not on disk), size + 10 bytes:
//   0: tag (3)   3: size asked for, u32 little-endian   7: the caller's bytes   7+size: tag (3)
//
// Far blocks serve large and long-lived data (request blocks, sets, caches, the session
// context), near blocks small work buffers and string copies; both come from the host heap.
// A damaged frame (either tag) is fatal -22 and the block is never freed: its size cannot be
// trusted and the heap around it may be damaged too.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ql::core {

// A far block of `size` bytes. Positive: refused memory is fatal -2. Negative: asks for
// -size bytes and answers null when they cannot be had. Size 0 is allowed in the Windows
// build and fatal -22 in the DOS build.
void* Alloc_block(std::int32_t size);
// Frees a far block; null is fatal -24.
void FreeFar(void* block);
// A near block; refused memory is fatal -2; size 0 as for far blocks.
void* AllocNear(std::uint16_t size);
// Frees a near block after checking both tags. Null is fatal -24.
void FreeNear(void* block);

// Running counts, kept for statistics.
struct AllocatorCounters {
  long farBlocks = 0;
  long farBytes = 0;        // with the 10 bytes of each frame
  long nearBlocks = 0;
  long nearUserBytes = 0;
  long nearBytes = 0;       // with the frames
};
AllocatorCounters GetAllocatorCounters();

// Test seam: the next `count` requests to the host heap are refused.
void RefuseNextAllocations(int count);

}  // namespace ql::core
