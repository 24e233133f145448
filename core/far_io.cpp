/*
 * Passes spans to the dosfs read, seek and write calls, clearing what a read left unfilled, and
 * resizes a named file through a reserved handle.
 */
#include "core/far_io.h"

#include <algorithm>

#include "core/file_handle_list.h"
#include "platform/dosfs/dosfs.h"

namespace ql::core {

long ReadFar(int handle, std::span<std::uint8_t> buffer) {
  const long got = dosfs::Read(handle, buffer.data(), static_cast<std::uint32_t>(buffer.size()));
  // A failed read's -1 becomes 0 here, so the whole buffer is cleared; 10 bytes read into 16 clear
  // bytes 10 to 15.
  std::fill(buffer.begin() + std::max(got, 0L), buffer.end(), 0);
  return got;
}

long ReadFarAt(int handle, std::span<std::uint8_t> buffer, int fillMode, std::uint32_t offset) {
  if (dosfs::Seek(handle, offset, 0) < 0) return -1;
  const long got = dosfs::Read(handle, buffer.data(), static_cast<std::uint32_t>(buffer.size()));
  const std::size_t read = static_cast<std::size_t>(std::max(got, 0L));
  // A negative mode leaves the unread tail as the caller had it.
  if (fillMode > 0 || (fillMode == 0 && read < buffer.size())) {
    std::fill(buffer.begin() + read, buffer.end(), 0);
  }
  return got;
}

long WriteFar(int handle, std::span<const std::uint8_t> buffer) {
  return dosfs::Write(handle, buffer.data(), static_cast<std::uint32_t>(buffer.size()));
}

int SetFileSize(std::string_view path, std::uint32_t size) {
  const int handle = OpenPlainFile(path, dosfs::kReadWrite, true);
  if (handle < 0) return -1;
  const bool ok = dosfs::ChangeSize(handle, size);
  ClosePlainFile(handle);
  return ok ? 0 : -1;
}

}  // namespace ql::core
