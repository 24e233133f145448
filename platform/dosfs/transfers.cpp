// Read, write, seek and size of open handles, with the mandatory-lock check DOS made when
// SHARE was loaded: a transfer over bytes that another handle has locked fails with 5. The
// check asks the kernel once per transfer, and not at all where this handle's own exclusive
// locks cover every byte of it (no other handle can hold a lock there) or where the caller
// found the bytes free within its present hold of the lock that guards them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dosfs/internal.h"

namespace ql::dosfs {
namespace {

constexpr long long kLastPosition = 0xFFFFFFFFll;

}  // namespace

namespace internal {

bool RegionBlocked(int fd, std::uint64_t offset, std::uint64_t length) {
  if (length == 0) return false;
  // DOS locks are exclusive: any lock another handle holds on these bytes stops the transfer,
  // reads included. Asking for a write lock finds every such lock.
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

namespace {

// Whether this handle's own write locks (regions never overlap) cover [offset, offset + length).
bool CoveredByOwnLocks(const internal::OpenFile& f, std::uint64_t offset, std::uint64_t length) {
  if (!f.fdWritable || f.regions.empty()) return false;
  const std::uint64_t end = offset + length;
  std::uint64_t at = offset;
  bool advanced = true;
  while (at < end && advanced) {
    advanced = false;
    for (const internal::Region& r : f.regions) {
      const std::uint64_t rEnd = static_cast<std::uint64_t>(r.offset) + r.length;
      if (r.offset <= at && at < rEnd) {
        at = rEnd;
        advanced = true;
      }
    }
  }
  return at >= end;
}

bool BlockedForTransfer(const internal::OpenFile& f, std::uint64_t offset, std::uint64_t length) {
  if (length == 0 || CoveredByOwnLocks(f, offset, length)) return false;
  return internal::RegionBlocked(f.fd, offset, length);
}

}  // namespace

}  // namespace internal

long Read(int handle, void* buffer, std::uint32_t count) {
  if (internal::ConsumeInjection(kInjectRead)) return -1;
  internal::OpenFile* f = internal::FileOf(handle);
  if (f == nullptr) return -1;
  if (!f->canRead) return internal::FailInt(kErrAccessDenied);
  std::uint64_t at = f->position;
  if (internal::BlockedForTransfer(*f, at, count)) return internal::FailInt(kErrAccessDenied);
  auto* out = static_cast<char*>(buffer);
  std::uint32_t done = 0;
  while (done < count) {
    ssize_t n = pread(f->fd, out + done, count - done, static_cast<off_t>(at + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return internal::FailInt(internal::ErrorFromErrno(errno));
    }
    if (n == 0) break;
    done += static_cast<std::uint32_t>(n);
  }
  f->position = at + done;
  return static_cast<long>(done);
}

namespace {

long WriteAsked(int handle, const void* buffer, std::uint32_t count, bool askKernel) {
  if (internal::ConsumeInjection(kInjectWrite)) return -1;
  internal::OpenFile* f = internal::FileOf(handle);
  if (f == nullptr) return -1;
  if (!f->canWrite) return internal::FailInt(kErrAccessDenied);
  std::uint64_t at = f->position;
  if (f->append) {
    struct stat st;
    if (fstat(f->fd, &st) != 0) return internal::FailInt(internal::ErrorFromErrno(errno));
    at = static_cast<std::uint64_t>(st.st_size);
  }
  if (at + count > static_cast<std::uint64_t>(kLastPosition) + 1) return internal::FailInt(kErrNoSpace);
  if (askKernel && internal::BlockedForTransfer(*f, at, count)) return internal::FailInt(kErrAccessDenied);
  const auto* in = static_cast<const char*>(buffer);
  std::uint32_t done = 0;
  while (done < count) {
    // The host descriptor carries O_APPEND for append opens, so these land at the end.
    ssize_t n = pwrite(f->fd, in + done, count - done, static_cast<off_t>(at + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (done > 0) break;
      return internal::FailInt(internal::ErrorFromErrno(errno));
    }
    done += static_cast<std::uint32_t>(n);
  }
  f->position = at + done;
  return static_cast<long>(done);
}

}  // namespace

long Write(int handle, const void* buffer, std::uint32_t count) {
  return WriteAsked(handle, buffer, count, true);
}

long WriteFoundFree(int handle, const void* buffer, std::uint32_t count) {
  return WriteAsked(handle, buffer, count, false);
}

long long Seek(int handle, long long offset, int origin) {
  if (internal::ConsumeInjection(kInjectSeek)) return -1;
  internal::OpenFile* f = internal::FileOf(handle);
  if (f == nullptr) return -1;
  long long base = 0;
  if (origin == 1) {
    base = static_cast<long long>(f->position);
  } else if (origin == 2) {
    struct stat st;
    if (fstat(f->fd, &st) != 0) return internal::FailInt(internal::ErrorFromErrno(errno));
    base = st.st_size;
  } else if (origin != 0) {
    return internal::FailInt(kErrInvalidArgument);
  }
  long long target = base + offset;
  if (target < 0 || target > kLastPosition) return internal::FailInt(kErrInvalidArgument);
  f->position = static_cast<std::uint64_t>(target);
  return target;
}

long long FileLength(int handle) {
  if (internal::ConsumeInjection(kInjectOther)) return -1;
  internal::OpenFile* f = internal::FileOf(handle);
  if (f == nullptr) return -1;
  struct stat st;
  if (fstat(f->fd, &st) != 0) return internal::FailInt(internal::ErrorFromErrno(errno));
  return static_cast<long long>(st.st_size);
}

bool ChangeSize(int handle, std::uint32_t size) {
  if (internal::ConsumeInjection(kInjectOther)) return false;
  internal::OpenFile* f = internal::FileOf(handle);
  if (f == nullptr) return false;
  if (!f->canWrite) return internal::Fail(kErrAccessDenied);
  if (ftruncate(f->fd, static_cast<off_t>(size)) != 0)
    return internal::Fail(internal::ErrorFromErrno(errno));
  return true;
}

}  // namespace ql::dosfs
