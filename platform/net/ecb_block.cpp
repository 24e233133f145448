/*
 * Lays out an event control block, a packet header and a data buffer in one vector and points the
 * block's two fragment descriptors at the buffers.
 */
#include "platform/net/ecb_block.h"

#include <algorithm>

namespace ql::net {

EcbBlock::EcbBlock(std::size_t headerSize, std::size_t dataSize, std::uint16_t socket)
    : headerSize_(headerSize),
      dataSize_(dataSize),
      memory_(kHeaderAt + headerSize + dataSize, 0),
      segment_(memory_) {
  SetSocket(socket);
  memory_[ecb_offset::kFragmentCount] = 2;
  std::uint8_t* first = memory_.data() + ecb_offset::kFragments;
  PutFarPointer(first, segment_.At(kHeaderAt));
  // The size follows the 4-byte far pointer, low byte first: 576 (240h) becomes 40h 02h.
  first[4] = static_cast<std::uint8_t>(headerSize);
  first[5] = static_cast<std::uint8_t>(headerSize >> 8);
  PutFarPointer(first + kEcbFragmentSize, segment_.At(kHeaderAt + headerSize));
  SetDataLength(dataSize);
}

void EcbBlock::SetDataLength(std::size_t length) {
  // A larger length would let the driver write past the end of memory_.
  length = std::min(length, dataSize_);
  std::uint8_t* second = memory_.data() + ecb_offset::kFragments + kEcbFragmentSize;
  second[4] = static_cast<std::uint8_t>(length);
  second[5] = static_cast<std::uint8_t>(length >> 8);
}

void EcbBlock::SetSocket(std::uint16_t socket) {
  // Unlike the sizes, the socket goes high byte first.
  memory_[ecb_offset::kSocket] = static_cast<std::uint8_t>(socket >> 8);
  memory_[ecb_offset::kSocket + 1] = static_cast<std::uint8_t>(socket);
}

std::uint16_t EcbBlock::IpxWorkWord() const {
  return static_cast<std::uint16_t>(memory_[ecb_offset::kIpxWork] | memory_[ecb_offset::kIpxWork + 1] << 8);
}

}  // namespace ql::net
