// Transfers of the library's files outside the tables (the old far-buffer helpers) and the
// size change of a file by name.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace ql::core {

// Reads up to buffer.size() bytes at the handle's position; the unread rest is zero-filled.
// Answers the bytes read (-1 when the read failed; the buffer is then all zeros).
long ReadFar(int handle, std::span<std::uint8_t> buffer);
// Seeks to `offset` (-1 when that fails) and reads up to buffer.size() bytes. With a fill
// mode above 0, or 0 after a short read, the unread rest is zero-filled.
long ReadFarAt(int handle, std::span<std::uint8_t> buffer, int fillMode, std::uint32_t offset);
// Writes the bytes; answers the bytes written or -1.
long WriteFar(int handle, std::span<const std::uint8_t> buffer);
// Opens the file read/write and exclusive under a reservation of the handle list, cuts or
// zero-extends it to `size` and closes it. 0, or -1 when it cannot be opened or changed.
int SetFileSize(std::string_view path, std::uint32_t size);

}  // namespace ql::core
