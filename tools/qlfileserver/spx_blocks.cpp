/*
 * Cuts a block into numbered packets and rebuilds it on the other side, with both directions
 * taking fragment counts and sizes from the same arithmetic. The assembler expects packets in
 * order, one per call, and keeps its place in next_, where 0 means no block is under way. A
 * finished block stays readable until the next acceptable first packet overwrites it.
 */
#include "tools/qlfileserver/spx_blocks.h"

#include <algorithm>

namespace ql::tools {
namespace {

constexpr std::size_t kHead = 6;
constexpr std::size_t kPiece = 464;

std::uint32_t Total(std::span<const std::uint8_t> p) {
  return static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

// The data bytes fragment k of a block of `total` bytes carries after its head.
std::size_t PieceLength(std::size_t total, std::size_t k) {
  // The total must be at least kHead or the subtraction wraps; both callers check this first.
  if (k == 0) return std::min(total, kSpxFragmentData) - kHead;
  const std::size_t from = kHead + kPiece * k;
  return total > from ? std::min(kPiece, total - from) : 0;
}

}  // namespace

std::size_t SpxFragmentCount(std::size_t total) {
  // A total of 1000 gives 530 / 464 + 2 = 3 packets, carrying 464, 464 and 66 bytes. A total of
  // 934 also gives 3, the last with no data, which PieceLength answers with 0.
  return total <= kSpxFragmentData ? 1 : (total - kSpxFragmentData) / kPiece + 2;
}

std::vector<std::vector<std::uint8_t>> SplitSpxBlock(std::span<const std::uint8_t> block) {
  std::vector<std::vector<std::uint8_t>> packets;
  if (block.size() < kHead) return packets;
  const std::size_t total = std::min<std::size_t>(Total(block), block.size());
  if (total < kHead) return packets;
  const std::size_t count = SpxFragmentCount(total);
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t length = PieceLength(total, k);
    std::vector<std::uint8_t> packet(kHead + length);
    std::copy_n(block.data(), 4, packet.data());
    packet[4] = static_cast<std::uint8_t>(k);
    packet[5] = static_cast<std::uint8_t>(count - 1 - k);
    std::copy_n(block.data() + (k == 0 ? kHead : kHead + kPiece * k), length, packet.data() + kHead);
    packets.push_back(std::move(packet));
  }
  return packets;
}

SpxBlockAssembler::Result SpxBlockAssembler::Add(std::span<const std::uint8_t> packet) {
  const auto broken = [this] {
    next_ = 0;
    return Result::kBroken;
  };
  if (packet.size() < kHead) return broken();
  const std::size_t total = Total(packet);
  const std::size_t k = packet[4];
  // A first packet is taken at any time and discards a block still unfinished.
  if (k == 0) {
    if (total < kHead || total > capacity_) return broken();
    total_ = total;
    count_ = SpxFragmentCount(total);
    // Zeroing the full capacity clears the previous block and leaves bytes 4 and 5, which no
    // packet carries, at zero.
    block_.assign(capacity_, 0);
    next_ = 0;
  } else if (next_ == 0 || total != total_) {
    return broken();
  }
  // Fragment numbers travel in one byte; a block needing more than 256 cannot be carried.
  if (k != next_ % 256 || count_ > 256 || packet[5] != count_ - 1 - next_ ||
      packet.size() != kHead + PieceLength(total_, next_))
    return broken();
  const std::size_t at = next_ == 0 ? kHead : kHead + kPiece * next_;
  std::copy(packet.begin() + kHead, packet.end(), block_.begin() + static_cast<std::ptrdiff_t>(at));
  if (next_ == 0) std::copy_n(packet.data(), 4, block_.data());
  ++next_;
  if (next_ < count_) return Result::kIncomplete;
  next_ = 0;
  return Result::kComplete;
}

}  // namespace ql::tools
