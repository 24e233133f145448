// Share (deny) modes kept as OFD locks beyond any DOS file position, so that they hold
// between processes and between two opens of one process alike.
//
// Reserved bytes, from kShareBase = 2^62 (DOS positions stop at 2^32):
//   +0  gate       write-locked for the moment an open checks and records its mode
//   +1  has read   read-locked by every open with read access
//   +2  has write  read-locked by every open with write access
//   +3  deny read  read-locked by every open that denies reading to others
//   +4  deny write read-locked by every open that denies writing to others
// A byte that any other open holds is found with F_OFD_GETLK asking for a write lock.
#include <fcntl.h>

#include <cerrno>

#include "platform/dosfs/internal.h"

namespace ql::dosfs::internal {
namespace {

constexpr off_t kShareBase = static_cast<off_t>(1) << 62;
constexpr off_t kGate = kShareBase;
constexpr off_t kHasRead = kShareBase + 1;
constexpr off_t kHasWrite = kShareBase + 2;
constexpr off_t kDenyRead = kShareBase + 3;
constexpr off_t kDenyWrite = kShareBase + 4;

struct flock LockOf(short type, off_t start) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = 1;
  return fl;
}

bool HeldByOthers(int fd, off_t byte) {
  struct flock fl = LockOf(F_WRLCK, byte);
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

// Marks a byte as held by this open. A descriptor that cannot read takes no read lock;
// its mode then goes unrecorded (only a write-only host file does this).
void Mark(const OpenFile& file, off_t byte) {
  if (!file.fdReadable) return;
  struct flock fl = LockOf(F_RDLCK, byte);
  fcntl(file.fd, F_OFD_SETLK, &fl);
}

}  // namespace

bool AcquireShareMode(OpenFile& file, Share share) {
  bool denyRead = share == Share::kDenyRead || share == Share::kDenyReadWrite;
  bool denyWrite = share == Share::kDenyWrite || share == Share::kDenyReadWrite;

  bool gated = false;
  if (file.fdWritable) {
    struct flock gate = LockOf(F_WRLCK, kGate);
    while (fcntl(file.fd, F_OFD_SETLKW, &gate) != 0) {
      if (errno != EINTR) return Fail(ErrorFromErrno(errno));
    }
    gated = true;
  }
  bool conflict = (file.canRead && HeldByOthers(file.fd, kDenyRead)) ||
                  (file.canWrite && HeldByOthers(file.fd, kDenyWrite)) ||
                  (denyRead && HeldByOthers(file.fd, kHasRead)) ||
                  (denyWrite && HeldByOthers(file.fd, kHasWrite));
  if (!conflict) {
    if (file.canRead) Mark(file, kHasRead);
    if (file.canWrite) Mark(file, kHasWrite);
    if (denyRead) Mark(file, kDenyRead);
    if (denyWrite) Mark(file, kDenyWrite);
  }
  if (gated) {
    struct flock open = LockOf(F_UNLCK, kGate);
    fcntl(file.fd, F_OFD_SETLK, &open);
  }
  if (conflict) return Fail(kErrAccessDenied);
  return true;
}

}  // namespace ql::dosfs::internal
