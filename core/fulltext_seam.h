// The full-text services behind opcodes 18, 19 and 30 to 32, filled in by the full-text
// library when it starts (it sits above the core, so the core reaches it only through here).
// Until then each one answers as a dataset without a full-text index would.
#pragma once

#include <cstdint>
#include <span>

namespace ql::core {

struct FullTextServices {
  // 18: the set of documents of a 21-byte term written into `set`; its length, or -1 when
  // there is none.
  long (*findWordPostings)(const std::uint8_t* term, std::span<std::uint8_t> set) = nullptr;
  // 19: the 26-byte word header followed by the set; 0 with the WORDS record number in the
  // header's first u32, 12 when the set could not be copied, else non-zero. Messages go to
  // LastErrorText.
  int (*updateWordPosting)(std::span<std::uint8_t> headerAndSet) = nullptr;
  // 30: appends a block to pwl.kdt; 0 with its position.
  int (*appendPwlBlock)(std::span<const std::uint8_t> block, std::uint32_t& position) = nullptr;
  // 31: reads the block at `position` into `block`; 0 or non-zero.
  int (*readPwlBlock)(std::uint32_t position, std::span<std::uint8_t> block) = nullptr;
  // 32: rewrites the block at `position`; failures leave a message in LastErrorText.
  void (*writePwlBlock)(std::uint32_t position, std::span<const std::uint8_t> block) = nullptr;
  // Closes ps.kdt and pwl.kdt when open.
  void (*closeFullTextFiles)() = nullptr;

  // The client side's companions of opcodes 18, 19 and 31.
  // Reports the indexing failure whose text stands in LastErrorText.
  void (*reportIndexingError)() = nullptr;
  // The rebuild tool's bulk collector takes a word node and its set instead of opcode 19.
  void (*collectBulkPosting)(std::span<std::uint8_t, 26> node,
                             std::span<const std::uint8_t> set) = nullptr;
  // The batch indexer follows every word it posted.
  void (*trackIndexedDocument)(std::span<const std::uint8_t, 26> node) = nullptr;
};

FullTextServices& CurrentFullTextServices();

}  // namespace ql::core
