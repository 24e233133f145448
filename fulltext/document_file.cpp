/*
 * Gives readers bytes by offset from a file, from memory, or from another source under a total
 * budget. An offset at or past the end answers 0; a short answer is no error.
 */
#include "fulltext/document_file.h"

#include <algorithm>
#include <cstring>

#include "platform/dosfs/dosfs.h"

namespace ql::fulltext {

DocumentFile::~DocumentFile() { Close(); }

bool DocumentFile::Open(std::string_view dosPath) {
  Close();
  const int handle = dosfs::Open(dosPath, dosfs::kRead, dosfs::Share::kDenyNone);
  if (handle < 0) return false;
  const long long size = dosfs::FileLength(handle);
  if (size < 0) {
    dosfs::Close(handle);
    return false;
  }
  // The members are set after the length is known, so a failed Open leaves the object closed.
  handle_ = handle;
  size_ = static_cast<std::uint64_t>(size);
  return true;
}

void DocumentFile::Close() {
  if (handle_ >= 0) dosfs::Close(handle_);
  handle_ = -1;
  size_ = 0;
}

long DocumentFile::ReadAt(std::uint64_t offset, void* buffer, std::uint32_t n) {
  if (handle_ < 0) return -1;
  if (offset >= size_) return 0;
  // The offset test above keeps this subtraction from wrapping: with size 100, offset 90 and n 20
  // it reads 10.
  n = static_cast<std::uint32_t>(std::min<std::uint64_t>(n, size_ - offset));
  if (dosfs::Seek(handle_, static_cast<long long>(offset), 0) < 0) return -1;
  return dosfs::Read(handle_, buffer, n);
}

long BudgetedFile::ReadAt(std::uint64_t offset, void* buffer, std::uint32_t n) {
  if (left_ == 0) return 0;
  n = static_cast<std::uint32_t>(std::min<std::uint64_t>(n, left_));
  const long got = file_.ReadAt(offset, buffer, n);
  // A failed read or one at the end costs no budget.
  if (got > 0) left_ -= static_cast<std::uint64_t>(got);
  return got;
}

long MemoryFile::ReadAt(std::uint64_t offset, void* buffer, std::uint32_t n) {
  if (offset >= bytes_.size()) return 0;
  const std::size_t count = std::min<std::size_t>(n, bytes_.size() - offset);
  std::memcpy(buffer, bytes_.data() + offset, count);
  return static_cast<long>(count);
}

}  // namespace ql::fulltext
