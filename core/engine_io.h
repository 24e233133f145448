// Positioned transfers of the record engine on a dosfs handle. A transfer that fails with
// run-time error 5 (a region locked by another handle) or 16 is tried again until it goes
// through, as every table, index and counter access of the engine does, with the random
// wait of a lock series between the tries, so that a reader of a region that another
// program holds waits for it instead of spinning.
#pragma once

#include <cstdint>

namespace ql::core {

inline constexpr long kSeekFailed = -2;

// Seek to `offset` and read or write `count` bytes. Answer the bytes moved, -1 when the
// transfer failed with another error (dosfs::LastError() tells which), or kSeekFailed.
long ReadAtRetrying(int handle, std::uint32_t offset, void* buffer, std::uint32_t count);
long WriteAtRetrying(int handle, std::uint32_t offset, const void* buffer, std::uint32_t count);
// The same for bytes that a transfer found free within the caller's present hold of the lock
// that guards them (dosfs::WriteFoundFree): the other handles' locks are not asked again.
long WriteFoundFreeRetrying(int handle, std::uint32_t offset, const void* buffer, std::uint32_t count);

}  // namespace ql::core
