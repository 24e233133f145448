// One event control block with its two buffers (a packet header and data), in one block of
// memory that the IPX/SPX driver reaches through a far pointer for as long as this object
// lives. The caller keeps it alive while it is posted (cancel it or close its socket first).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/net/ipx_ecb.h"
#include "platform/net/real_mode.h"

namespace ql::net {

class EcbBlock {
 public:
  // `socket` as its value (8478h for the socket whose bytes are 84 78).
  EcbBlock(std::size_t headerSize, std::size_t dataSize, std::uint16_t socket);
  EcbBlock(const EcbBlock&) = delete;
  EcbBlock& operator=(const EcbBlock&) = delete;

  FarPointer Ecb() const { return segment_.At(0); }
  std::uint8_t InUse() const { return memory_[ecb_offset::kInUse]; }
  std::uint8_t Completion() const { return memory_[ecb_offset::kCompletion]; }
  std::span<std::uint8_t> Header() { return std::span(memory_).subspan(kHeaderAt, headerSize_); }
  std::span<std::uint8_t> Data() { return std::span(memory_).subspan(kHeaderAt + headerSize_, dataSize_); }
  // The size the data fragment gives the driver (at most the buffer's).
  void SetDataLength(std::size_t length);
  void SetSocket(std::uint16_t socket);
  // The first word of the IPX work area (a new SPX connection's id).
  std::uint16_t IpxWorkWord() const;

 private:
  static constexpr std::size_t kHeaderAt = 48;
  std::size_t headerSize_, dataSize_;
  std::vector<std::uint8_t> memory_;
  FarSegment segment_;
};

}  // namespace ql::net
