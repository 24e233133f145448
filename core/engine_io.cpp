/*
 * Reads and writes at a given offset, waiting and starting over while the failure is one of the
 * two that IsRetried accepts. Both write functions share one loop and differ in the dosfs call
 * they pass to it.
 */
#include "core/engine_io.h"

#include "core/region_lock.h"
#include "platform/dosfs/dosfs.h"

namespace ql::core {
namespace {

bool IsRetried(int error) {
  return error == dosfs::kErrAccessDenied || error == dosfs::kErrCurrentDirectory;
}

}  // namespace

long ReadAtRetrying(int handle, std::uint32_t offset, void* buffer, std::uint32_t count) {
  for (;;) {
    // The seek is part of each try, so a retry does not depend on where the failed transfer left
    // the file position. A failed seek is answered at once.
    if (dosfs::Seek(handle, offset, 0) < 0) return kSeekFailed;
    const long got = dosfs::Read(handle, buffer, count);
    if (got >= 0 || !IsRetried(dosfs::LastError())) return got;
    WaitBeforeRetry();
  }
}

namespace {

long WriteRetrying(int handle, std::uint32_t offset, const void* buffer, std::uint32_t count,
                   long (*write)(int, const void*, std::uint32_t)) {
  for (;;) {
    if (dosfs::Seek(handle, offset, 0) < 0) return kSeekFailed;
    const long put = write(handle, buffer, count);
    // A short count also returns here; comparing it with the count asked for is left to the
    // caller.
    if (put >= 0 || !IsRetried(dosfs::LastError())) return put;
    WaitBeforeRetry();
  }
}

}  // namespace

long WriteAtRetrying(int handle, std::uint32_t offset, const void* buffer, std::uint32_t count) {
  return WriteRetrying(handle, offset, buffer, count, dosfs::Write);
}

long WriteFoundFreeRetrying(int handle, std::uint32_t offset, const void* buffer, std::uint32_t count) {
  return WriteRetrying(handle, offset, buffer, count, dosfs::WriteFoundFree);
}

}  // namespace ql::core
