// 32-bit handles for far blocks, so that four-byte slots of the session context and of
// records that held far pointers can name a block. Handle 0 is "none".
#pragma once

#include <cstdint>

namespace ql::core {

// A new handle for `block` (not null).
std::uint32_t RegisterBlock(void* block);
// The block of a handle, or null for 0 or an unknown handle.
void* BlockOf(std::uint32_t handle);
// Drops the handle (the block itself is the caller's to free).
void ForgetBlock(std::uint32_t handle);

}  // namespace ql::core
