// Request blocks over SPX, as the data server's clients frame them. Each SPX packet carries
// at most 470 data bytes:
//
//   0-3  total length of the whole block, little-endian u32 (the same in every packet)
//   4    fragment number, 0 for the first packet
//   5    fragments still to come after this one
//   6-   the next at most 464 bytes of the block, from block offset 6 + 464 x fragment number
//
// Bytes 4 and 5 of the block itself are not carried: the first packet is the block's first
// bytes (at most 470) with those two replaced. A block of total bytes needs 1 packet when the
// total is at most 470, else (total - 470) / 464 + 2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ql::tools {

inline constexpr std::size_t kSpxFragmentData = 470;

std::size_t SpxFragmentCount(std::size_t total);
// The data parts of the packets that carry `block` (its length field gives the total).
std::vector<std::vector<std::uint8_t>> SplitSpxBlock(std::span<const std::uint8_t> block);

// Puts a block together from its packets. A packet that does not follow from the ones before
// (another total, a fragment out of turn, a wrong size, a total above the capacity) breaks the
// block: it is dropped and the assembler starts again with the next first packet.
class SpxBlockAssembler {
 public:
  enum class Result { kIncomplete, kComplete, kBroken };
  explicit SpxBlockAssembler(std::size_t capacity) : capacity_(capacity) {}
  Result Add(std::span<const std::uint8_t> packet);
  // The whole block after kComplete, sized to its capacity (the request layer's room).
  std::vector<std::uint8_t>& Block() { return block_; }

 private:
  std::size_t capacity_;
  std::vector<std::uint8_t> block_;
  std::size_t total_ = 0, next_ = 0, count_ = 0;
};

}  // namespace ql::tools
