// Names on disk: rename, delete, make and remove directory, the read-only attribute and the
// file's date and time words.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/dosfs/internal.h"

namespace ql::dosfs {
namespace {

bool IsReadOnly(const struct stat& st) { return (st.st_mode & 0222) == 0; }

bool IsCurrentDirectoryOfItsDrive(const internal::ResolvedPath& p) {
  // Equal component lists mean the same directory, since both are counted from the root of the
  // same drive.
  return internal::State().currentDir[p.drive] == p.components;
}

}  // namespace

bool RenameFile(std::string_view fromDosPath, std::string_view toDosPath) {
  if (internal::ConsumeInjection(kInjectOther)) return false;
  std::optional<internal::ResolvedPath> from = internal::Resolve(fromDosPath, true);
  if (!from) return false;
  // The target may be missing, so Resolve is asked with false and only the way to it has to exist.
  std::optional<internal::ResolvedPath> to = internal::Resolve(toDosPath, false);
  if (!to) return false;
  // Drives are compared by number, so two letters whose directories share one host file system
  // still answer 17.
  if (from->drive != to->drive) return internal::Fail(kErrNotSameDevice);
  // An empty component list is a drive's root, which can be neither moved nor replaced.
  if (from->components.empty() || to->components.empty() || to->exists)
    return internal::Fail(kErrAccessDenied);
  // RENAME_NOREPLACE keeps the refusal atomic against a target made meanwhile.
  if (renameat2(AT_FDCWD, from->HostPath().c_str(), AT_FDCWD, to->HostPath().c_str(),
                RENAME_NOREPLACE) != 0) {
    return internal::Fail(errno == EEXIST ? kErrAccessDenied : internal::ErrorFromErrno(errno));
  }
  return true;
}

bool DeleteFile(std::string_view dosPath) {
  if (internal::ConsumeInjection(kInjectOther)) return false;
  std::optional<internal::ResolvedPath> p = internal::Resolve(dosPath, true);
  if (!p) return false;
  std::string host = p->HostPath();
  struct stat st;
  // lstat looks at the name itself: a symbolic link counts as neither directory nor regular file,
  // so unlink removes the link and leaves its target alone.
  if (lstat(host.c_str(), &st) != 0) return internal::Fail(internal::ErrorFromErrno(errno));
  // Linux lets a file without write permission be unlinked if its directory is writable, so the
  // DOS refusal has to be made here.
  if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && IsReadOnly(st)))
    return internal::Fail(kErrAccessDenied);
  if (unlink(host.c_str()) != 0) return internal::Fail(internal::ErrorFromErrno(errno));
  return true;
}

bool MakeDirectory(std::string_view dosPath) {
  if (internal::ConsumeInjection(kInjectOther)) return false;
  std::optional<internal::ResolvedPath> p = internal::Resolve(dosPath, false);
  if (!p) return false;
  if (p->exists) return internal::Fail(kErrAccessDenied);
  // The name can appear between Resolve and mkdir; that late EEXIST gets the same 5 as the check
  // above.
  if (mkdir(p->HostPath().c_str(), 0777) != 0)
    return internal::Fail(errno == EEXIST ? kErrAccessDenied : internal::ErrorFromErrno(errno));
  return true;
}

bool RemoveDirectory(std::string_view dosPath) {
  if (internal::ConsumeInjection(kInjectOther)) return false;
  std::optional<internal::ResolvedPath> p = internal::Resolve(dosPath, true);
  // Replaces the number Resolve left, so a missing last component also answers 3 rather than 2.
  if (!p) return internal::Fail(kErrPathNotFound);
  if (p->components.empty()) return internal::Fail(kErrAccessDenied);
  if (IsCurrentDirectoryOfItsDrive(*p)) return internal::Fail(kErrCurrentDirectory);
  std::string host = p->HostPath();
  struct stat st;
  if (lstat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return internal::Fail(kErrPathNotFound);
  if (rmdir(host.c_str()) != 0) {
    int e = errno;
    // POSIX allows either code for a directory that still has entries, so both become 5.
    return internal::Fail(e == EEXIST || e == ENOTEMPTY ? kErrAccessDenied
                                                        : internal::ErrorFromErrno(e));
  }
  return true;
}

std::optional<std::uint8_t> GetFileAttributes(std::string_view dosPath) {
  if (internal::ConsumeInjection(kInjectOther)) return std::nullopt;
  std::optional<internal::ResolvedPath> p = internal::Resolve(dosPath, true);
  if (!p) return std::nullopt;
  struct stat st;
  if (stat(p->HostPath().c_str(), &st) != 0) {
    internal::Fail(internal::ErrorFromErrno(errno));
    return std::nullopt;
  }
  // A directory answers 0x10 alone, whatever its permission bits; a regular file of mode 0444
  // answers 0x21.
  if (S_ISDIR(st.st_mode)) return kAttrDirectory;
  std::uint8_t a = kAttrArchive;
  if (IsReadOnly(st)) a |= kAttrReadOnly;
  return a;
}

bool SetFileAttributes(std::string_view dosPath, std::uint8_t attributes) {
  if (internal::ConsumeInjection(kInjectOther)) return false;
  std::optional<internal::ResolvedPath> p = internal::Resolve(dosPath, true);
  if (!p) return false;
  std::string host = p->HostPath();
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return internal::Fail(internal::ErrorFromErrno(errno));
  if (S_ISDIR(st.st_mode)) return internal::Fail(kErrAccessDenied);
  mode_t mode = st.st_mode & 07777;
  // Setting turns 0664 into 0444. Clearing then adds only the owner's bit and gives 0644, so group
  // write does not come back. A file that already has some write bit keeps its mode.
  mode = (attributes & kAttrReadOnly) ? (mode & ~static_cast<mode_t>(0222))
                                      : (IsReadOnly(st) ? (mode | S_IWUSR) : mode);
  if (chmod(host.c_str(), mode) != 0) return internal::Fail(internal::ErrorFromErrno(errno));
  return true;
}

DosDateTime ToDosDateTime(std::int64_t unixSeconds) {
  std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  localtime_r(&t, &tm);
  int year = tm.tm_year + 1900;
  // The date word cannot go below 1980, so earlier times become 1 January 1980, midnight. Above
  // 2107, the most that 7 bits hold, only the year is capped.
  if (year < 1980) return DosDateTime{static_cast<std::uint16_t>((1 << 5) | 1), 0};
  if (year > 2107) year = 2107;
  DosDateTime out;
  // 15 March 2024 gives 44 << 9 | 3 << 5 | 15 = 0x586F, and 14:30:45 gives 14 << 11 | 30 << 5 | 22
  // = 0x73D6. Seconds are halved, so the odd one is lost.
  out.date = static_cast<std::uint16_t>(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  out.time = static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  return out;
}

std::int64_t FromDosDateTime(DosDateTime when) {
  std::tm tm{};
  // tm_year counts from 1900 and the DOS year from 1980, hence the 80: 0x586F gives 44 + 80 = 124.
  tm.tm_year = ((when.date >> 9) & 0x7F) + 80;
  tm.tm_mon = ((when.date >> 5) & 0x0F) - 1;
  tm.tm_mday = when.date & 0x1F;
  tm.tm_hour = (when.time >> 11) & 0x1F;
  tm.tm_min = (when.time >> 5) & 0x3F;
  tm.tm_sec = (when.time & 0x1F) * 2;
  // -1 makes mktime work out whether daylight saving applied on that date, as the DOS words do not
  // record it.
  tm.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&tm));
}

std::optional<DosDateTime> GetFileTime(int handle) {
  if (internal::ConsumeInjection(kInjectOther)) return std::nullopt;
  internal::OpenFile* f = internal::FileOf(handle);
  if (f == nullptr) return std::nullopt;
  struct stat st;
  if (fstat(f->fd, &st) != 0) {
    internal::Fail(internal::ErrorFromErrno(errno));
    return std::nullopt;
  }
  return ToDosDateTime(static_cast<std::int64_t>(st.st_mtime));
}

bool SetFileTime(int handle, DosDateTime when) {
  if (internal::ConsumeInjection(kInjectOther)) return false;
  internal::OpenFile* f = internal::FileOf(handle);
  if (f == nullptr) return false;
  struct timespec times[2];
  times[0].tv_sec = 0;
  // UTIME_OMIT leaves the access time alone; only the modification time, which GetFileTime reads
  // back, is set.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(FromDosDateTime(when));
  times[1].tv_nsec = 0;
  if (futimens(f->fd, times) != 0) return internal::Fail(internal::ErrorFromErrno(errno));
  return true;
}

}  // namespace ql::dosfs
