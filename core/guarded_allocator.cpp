#include "core/guarded_allocator.h"

#include <cstdlib>
#include <cstring>

#include "core/byte_order.h"
#include "core/fatal_error.h"
#include "core/flavour.h"

namespace ql::core {

namespace {

constexpr std::size_t kTagSize = 3;
constexpr std::size_t kHeaderSize = kTagSize + 4;
constexpr std::size_t kFrameSize = kHeaderSize + kTagSize;

AllocatorCounters g_counters;
int g_refusals = 0;

enum class Kind { Far, Near };

std::uint8_t* TakeFromHeap(std::size_t bytes) {
  if (g_refusals > 0) {
    --g_refusals;
    return nullptr;
  }
  return static_cast<std::uint8_t*>(std::malloc(bytes));
}

void* Frame(std::uint8_t* raw, std::uint32_t size) {
  const char* tag = CurrentFlavour().allocatorTag;
  std::memcpy(raw, tag, kTagSize);
  PutLe32(raw + kTagSize, size);
  std::memcpy(raw + kHeaderSize + size, tag, kTagSize);
  return raw + kHeaderSize;
}

// Checks the frame of a block and answers its raw start and size; a damaged frame is fatal.
std::uint8_t* CheckedFrame(void* block, Kind kind, std::uint32_t* size) {
  const char* damaged =
      kind == Kind::Far ? "Far Memory block overwritten!" : "Near Memory block overwritten!";
  const char* tag = CurrentFlavour().allocatorTag;
  std::uint8_t* raw = static_cast<std::uint8_t*>(block) - kHeaderSize;
  // The leading tag first: only then is the size behind it worth reading.
  if (std::memcmp(raw, tag, kTagSize) != 0) FatalError(kFatalWithText, damaged);
  *size = GetLe32(raw + kTagSize);
  if (std::memcmp(raw + kHeaderSize + *size, tag, kTagSize) != 0) {
    FatalError(kFatalWithText, damaged);
  }
  return raw;
}

}  // namespace

void* Alloc_block(std::int32_t size) {
  bool mayFail = size < 0;
  // -2^31 has no positive counterpart in 32 bits; it asks for more than any heap gives.
  std::uint32_t bytes =
      mayFail ? static_cast<std::uint32_t>(-(static_cast<std::int64_t>(size))) : size;
  if (bytes == 0 && IsDosBuild()) FatalError(kFatalWithText, "Alloc_block of 0 bytes attempted");
  std::uint64_t total = static_cast<std::uint64_t>(bytes) + kFrameSize;
  std::uint8_t* raw = TakeFromHeap(total);
  if (raw == nullptr) raw = TakeFromHeap(total);  // once more, as after a compaction
  if (raw == nullptr) {
    if (mayFail) return nullptr;
    FatalError(kOutOfMemory);
  }
  ++g_counters.farBlocks;
  g_counters.farBytes += static_cast<long>(total);
  return Frame(raw, bytes);
}

void FreeFar(void* block) {
  if (block == nullptr) FatalError(kNullMemoryHandle);
  std::uint32_t size = 0;
  std::uint8_t* raw = CheckedFrame(block, Kind::Far, &size);
  --g_counters.farBlocks;
  g_counters.farBytes -= static_cast<long>(size + kFrameSize);
  std::free(raw);
}

void* AllocNear(std::uint16_t size) {
  if (size == 0 && IsDosBuild()) FatalError(kFatalWithText, "Malloc of 0 bytes attempted");
  // 32 bits: a size near 65535 plus the frame must not wrap to a tiny block.
  std::uint32_t total = static_cast<std::uint32_t>(size) + kFrameSize;
  std::uint8_t* raw = TakeFromHeap(total);
  if (raw == nullptr) raw = TakeFromHeap(total);
  if (raw == nullptr) FatalError(kOutOfMemory);
  ++g_counters.nearBlocks;
  g_counters.nearUserBytes += size;
  g_counters.nearBytes += static_cast<long>(total);
  return Frame(raw, size);
}

void FreeNear(void* block) {
  if (block == nullptr) FatalError(kNullMemoryHandle);
  std::uint32_t size = 0;
  std::uint8_t* raw = CheckedFrame(block, Kind::Near, &size);
  --g_counters.nearBlocks;
  g_counters.nearUserBytes -= static_cast<long>(size);
  g_counters.nearBytes -= static_cast<long>(size + kFrameSize);
  std::free(raw);
}

AllocatorCounters GetAllocatorCounters() { return g_counters; }

void RefuseNextAllocations(int count) { g_refusals = count; }

}  // namespace ql::core
