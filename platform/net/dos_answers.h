// How the emulated resident programs answer the DOS calls they serve: AX with the carry flag
// clear, or the error in AX with the carry flag set, as DOS does.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/net/real_mode.h"

namespace ql::net {

inline void AnswerDos(Registers& r, std::uint16_t ax) {
  r.ax = ax;
  r.flags &= static_cast<std::uint16_t>(~kCarryFlag);
}

inline void RefuseDos(Registers& r, std::uint16_t error) {
  r.ax = error;
  r.flags |= kCarryFlag;
}

// The CX bytes at DS:DX of a read or write (functions 3Fh, 40h), or nullopt when the call has
// been answered already: 0 bytes for CX = 0, error 9 when they are not reachable memory.
inline std::optional<std::span<std::uint8_t>> DosTransferBuffer(Registers& r) {
  if (r.cx == 0) {
    AnswerDos(r, 0);
    return std::nullopt;
  }
  const std::span<std::uint8_t> buffer = ResolveFar(DsDx(r), r.cx);
  if (buffer.empty()) {
    RefuseDos(r, 9);
    return std::nullopt;
  }
  return buffer;
}

}  // namespace ql::net
