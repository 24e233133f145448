// The packets of a request block on the SPX transport (the layout is described at the top of
// spx_transport.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace ql::dos {

inline constexpr std::size_t kSpxPacketData = 470;
inline constexpr std::size_t kSpxFragmentHeader = 6;
inline constexpr std::size_t kSpxFragmentData = 464;

// 1 for a block of at most 470 bytes, else (total - 470) / 464 + 2.
std::size_t SpxFragmentCount(std::size_t total);
// Writes packet k of the block's `total` bytes into `packet` (470 bytes or more, cleared
// first): the packet's length.
std::size_t WriteSpxFragment(std::span<const std::uint8_t> block, std::size_t total, std::size_t k,
                             std::span<std::uint8_t> packet);

}  // namespace ql::dos
