// How a block is cut up into the SPX packets of the "CVB" transport.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "core/byte_order.h"
#include "dos/spx_framing.h"

namespace ql::dos {
namespace {

TEST(SpxFraming, PacketsCarry464BytesAfterTheFirstAndTheTotalInEach) {
  const struct {
    std::size_t total;
    std::vector<std::size_t> lengths;
  } cases[] = {
      {84, {84}},
      {470, {470}},
      {471, {470, 7}},        // 464 and 1 data bytes
      {934, {470, 470, 6}},   // the last carries no data
      {1500, {470, 470, 470, 108}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.total);
    std::vector<std::uint8_t> block(c.total);
    std::iota(block.begin(), block.end(), 0);
    core::PutLe32(block.data(), static_cast<std::uint32_t>(c.total));
    const std::size_t count = SpxFragmentCount(c.total);
    ASSERT_EQ(count, c.lengths.size());
    std::vector<std::uint8_t> rebuilt(c.total, 0);
    for (std::size_t k = 0; k < count; ++k) {
      std::vector<std::uint8_t> packet(kSpxPacketData, 0xEE);
      const std::size_t length = WriteSpxFragment(block, c.total, k, packet);
      EXPECT_EQ(length, c.lengths[k]);
      EXPECT_EQ(core::GetLe32(packet.data()), c.total);
      EXPECT_EQ(packet[4], k);
      EXPECT_EQ(packet[5], count - 1 - k);
      const std::size_t at = count == 1 ? 0 : 6 + 464 * k;
      const std::size_t from = count == 1 ? 0 : 6;
      std::copy(packet.begin() + from, packet.begin() + length, rebuilt.begin() + at);
    }
    // Bytes 4 and 5 of the block are not carried; every other byte is, once.
    rebuilt[4] = block[4];
    rebuilt[5] = block[5];
    if (count > 1) std::copy_n(block.begin(), 4, rebuilt.begin());
    EXPECT_EQ(rebuilt, block);
  }
}

}  // namespace
}  // namespace ql::dos
