/*
 * Cuts a block into numbered packets statelessly, one per call, so the caller steps k from 0 to
 * the count less one with `total` unchanged.
 */
#include "dos/spx_framing.h"

#include <algorithm>

#include "core/byte_order.h"

namespace ql::dos {

std::size_t SpxFragmentCount(std::size_t total) {
  // 934 bytes give 464 / 464 + 2 = 3, the last carrying no data.
  return total <= kSpxPacketData ? 1 : (total - kSpxPacketData) / kSpxFragmentData + 2;
}

std::size_t WriteSpxFragment(std::span<const std::uint8_t> block, std::size_t total, std::size_t k,
                             std::span<std::uint8_t> packet) {
  const std::size_t count = SpxFragmentCount(total);
  std::fill(packet.begin(), packet.end(), 0);
  std::size_t length = 0;
  if (count == 1) {
    std::copy_n(block.begin(), total, packet.begin());
    length = total;
  } else {
    core::PutLe32(packet.data(), static_cast<std::uint32_t>(total));
    const std::size_t from = kSpxFragmentHeader + kSpxFragmentData * k;
    // The inner min keeps the unsigned subtraction from wrapping.
    const std::size_t n = std::min(kSpxFragmentData, total - std::min(from, total));
    std::copy_n(block.begin() + static_cast<std::ptrdiff_t>(from), n, packet.begin() + kSpxFragmentHeader);
    length = kSpxFragmentHeader + n;
  }
  // Written after the copy, which in the one-packet case overwrites both bytes.
  packet[4] = static_cast<std::uint8_t>(k);
  packet[5] = static_cast<std::uint8_t>(count - 1 - k);
  return length;
}

}  // namespace ql::dos
