// DOS region locks (function 5Ch) as exclusive OFD locks of exactly the bytes named. Each
// handle keeps the list of its regions because DOS locks neither nest nor merge, and an
// unlock must name a region exactly as it was locked.
#include <fcntl.h>

#include <algorithm>
#include <cerrno>

#include "platform/dosfs/internal.h"

namespace ql::dosfs {
namespace {

constexpr std::uint64_t kDataSpace = 1ull << 32;

bool ValidRegion(std::uint32_t offset, std::uint32_t length) {
  return length > 0 && static_cast<std::uint64_t>(offset) + length <= kDataSpace;
}

bool SetLock(const internal::OpenFile& f, short type, std::uint32_t offset, std::uint32_t length) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  while (fcntl(f.fd, F_OFD_SETLK, &fl) != 0) {
    if (errno == EINTR) continue;
    return internal::Fail(internal::ErrorFromErrno(errno));
  }
  return true;
}

}  // namespace

bool LockRegion(int handle, std::uint32_t offset, std::uint32_t length) {
  if (internal::ConsumeInjection(kInjectLock)) return false;
  internal::OpenFile* f = internal::FileOf(handle);
  if (f == nullptr) return false;
  if (!ValidRegion(offset, length)) return internal::Fail(kErrInvalidArgument);
  std::uint64_t end = static_cast<std::uint64_t>(offset) + length;
  for (const internal::Region& r : f->regions) {
    if (offset < static_cast<std::uint64_t>(r.offset) + r.length && r.offset < end)
      return internal::Fail(kErrAccessDenied);
  }
  // A descriptor the host opened read-only can hold only a read lock; Read and Write of other
  // handles still stop at it, since they refuse any lock that another handle holds.
  short type = f->fdWritable ? F_WRLCK : F_RDLCK;
  if (!SetLock(*f, type, offset, length)) return false;
  f->regions.push_back({offset, length});
  return true;
}

bool UnlockRegion(int handle, std::uint32_t offset, std::uint32_t length) {
  if (internal::ConsumeInjection(kInjectLock)) return false;
  internal::OpenFile* f = internal::FileOf(handle);
  if (f == nullptr) return false;
  auto it = std::find_if(f->regions.begin(), f->regions.end(), [&](const internal::Region& r) {
    return r.offset == offset && r.length == length;
  });
  if (it == f->regions.end()) return internal::Fail(kErrAccessDenied);
  if (!SetLock(*f, F_UNLCK, offset, length)) return false;
  f->regions.erase(it);
  return true;
}

}  // namespace ql::dosfs
