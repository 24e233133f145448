// DOS handles over host descriptors: open with access and share mode, create, duplicate,
// close, and the QL_FILES limit.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dosfs/internal.h"

namespace ql::dosfs {
namespace {

// Maps small DOS handle numbers to shared open-file records that own host descriptors. Open checks
// flags and the limit, resolves the path, opens the host file, records the share mode, truncates
// if asked, and only then takes a slot. Duplicate puts the same record in a second slot, so both
// handles share position and locks. The host descriptor closes when the last slot holding the
// record is cleared.
constexpr int kFirstHandle = 5;  // 0 to 4 are DOS's standard handles

// Slot i holds handle kFirstHandle + i.
std::vector<std::shared_ptr<internal::OpenFile>> handles;

int CountOpen() {
  int n = 0;
  for (const auto& h : handles)
    if (h) ++n;
  return n;
}

// The lowest free handle number, as DOS gave them; -1 with 4 at the limit.
int TakeHandle(std::shared_ptr<internal::OpenFile> file) {
  // Counts filled slots, not the table's size, because closed handles leave holes. Duplicates
  // count too, since each fills a slot of its own.
  if (CountOpen() >= internal::State().handleLimit) return internal::FailInt(kErrTooManyOpenFiles);
  for (size_t i = 0; i < handles.size(); ++i) {
    if (!handles[i]) {
      handles[i] = std::move(file);
      return kFirstHandle + static_cast<int>(i);
    }
  }
  handles.push_back(std::move(file));
  return kFirstHandle + static_cast<int>(handles.size() - 1);
}

// True when owner, group and others all lack write permission: mode 0444 is read-only, 0644 is
// not.
bool IsReadOnly(const struct stat& st) { return (st.st_mode & 0222) == 0; }

// Opens the host file read-write when the host allows, so that locks of both kinds can be
// taken whatever the DOS access; the DOS access itself is kept and enforced by us.
int OpenHostFile(const std::string& path, int createFlags, bool wantRead, bool wantWrite,
                 internal::OpenFile& file) {
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | createFlags, 0666);
  if (fd >= 0) {
    file.fdReadable = file.fdWritable = true;
    return fd;
  }
  // These two errors mean the host refuses writing, so a narrower mode may still work. Any other
  // error returns with errno untouched, because Open reads it afterwards.
  if (errno != EACCES && errno != EROFS) return -1;
  int mode = wantWrite ? (wantRead ? O_RDWR : O_WRONLY) : O_RDONLY;
  fd = open(path.c_str(), mode | O_CLOEXEC | createFlags, 0666);
  if (fd >= 0) {
    // A DOS read of a write-protected file ends here with fdReadable true and fdWritable false.
    // LockRegion then takes read locks, and AcquireShareMode skips its gate.
    file.fdReadable = mode != O_WRONLY;
    file.fdWritable = mode != O_RDONLY;
  }
  return fd;
}

}  // namespace

namespace internal {

OpenFile::~OpenFile() {
  if (fd >= 0) close(fd);
}

OpenFile* FileOf(int handle) {
  size_t i = static_cast<size_t>(handle - kFirstHandle);
  if (handle < kFirstHandle || i >= handles.size() || !handles[i]) {
    Fail(kErrBadHandle);
    return nullptr;
  }
  return handles[i].get();
}

}  // namespace internal

int Open(std::string_view dosPath, unsigned flags, Share share) {
  if (internal::ConsumeInjection(kInjectOpen)) return -1;
  unsigned access = flags & kAccessMask;
  if (access == 3 || (flags & ~(kAccessMask | kCreate | kTruncate | kExclusive | kAppend)) != 0 ||
      static_cast<int>(share) < 0 || static_cast<int>(share) > static_cast<int>(Share::kDenyNone))
    return internal::FailInt(kErrInvalidAccess);
  bool wantRead = access != kWrite;
  bool wantWrite = access != kRead;
  if ((flags & kTruncate) && !wantWrite) return internal::FailInt(kErrAccessDenied);
  // Checked before the host is touched, so that a full table neither creates nor truncates a file.
  // TakeHandle checks again because Duplicate reaches it directly.
  if (CountOpen() >= internal::State().handleLimit) return internal::FailInt(kErrTooManyOpenFiles);

  std::optional<internal::ResolvedPath> where = internal::Resolve(dosPath, (flags & kCreate) == 0);
  if (!where) return -1;
  std::string path = where->HostPath();
  if (where->components.empty()) return internal::FailInt(kErrAccessDenied);  // a drive root

  auto file = std::make_shared<internal::OpenFile>();
  file->canRead = wantRead;
  file->canWrite = wantWrite;
  file->append = (flags & kAppend) != 0;
  int appendFlag = file->append ? O_APPEND : 0;
  if (where->exists) {
    if ((flags & kCreate) && (flags & kExclusive)) return internal::FailInt(kErrFileExists);
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return internal::FailInt(internal::ErrorFromErrno(errno));
    if (S_ISDIR(st.st_mode)) return internal::FailInt(kErrAccessDenied);
    if (wantWrite && IsReadOnly(st)) return internal::FailInt(kErrAccessDenied);
    file->fd = OpenHostFile(path, appendFlag, wantRead, wantWrite, *file);
  } else {
    file->fd = OpenHostFile(path, appendFlag | O_CREAT | O_EXCL, wantRead, wantWrite, *file);
    // A file that appeared after Resolve looked is opened as an existing one, unless the caller
    // asked for exclusive creation.
    if (file->fd < 0 && errno == EEXIST && !(flags & kExclusive))
      file->fd = OpenHostFile(path, appendFlag, wantRead, wantWrite, *file);  // raced a creator
  }
  if (file->fd < 0) return internal::FailInt(internal::ErrorFromErrno(errno));
  // AcquireShareMode has already set the error. Returning drops the record, whose destructor
  // closes the descriptor.
  if (!internal::AcquireShareMode(*file, share)) return -1;
  // Truncation waits until the share mode is granted; O_TRUNC at the open would empty a file that
  // another open denies us.
  if ((flags & kTruncate) && ftruncate(file->fd, 0) != 0)
    return internal::FailInt(internal::ErrorFromErrno(errno));
  return TakeHandle(std::move(file));
}

int Create(std::string_view dosPath) {
  return Open(dosPath, kReadWrite | kCreate | kTruncate, Share::kCompatibility);
}

bool Close(int handle) {
  if (internal::FileOf(handle) == nullptr) return false;
  // Clearing the slot frees the number for reuse. Handles above it keep theirs, so only empty
  // slots at the end are removed.
  handles[static_cast<size_t>(handle - kFirstHandle)].reset();
  while (!handles.empty() && !handles.back()) handles.pop_back();
  return true;
}

int Duplicate(int handle) {
  if (internal::ConsumeInjection(kInjectOther)) return -1;
  if (internal::FileOf(handle) == nullptr) return -1;
  return TakeHandle(handles[static_cast<size_t>(handle - kFirstHandle)]);
}

int OpenHandleCount() { return CountOpen(); }

}  // namespace ql::dosfs
