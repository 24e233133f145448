// The layer's run-time error variable, the mapping of host errors onto it, and the seam that
// lets tests make the next calls fail.
#include <cerrno>

#include "platform/dosfs/internal.h"

namespace ql::dosfs {
namespace {

// Holds the last error number and one pending injected failure as plain globals that the whole
// layer shares. A fallible call first asks ConsumeInjection whether it must fail, then does its
// work and reports trouble through Fail or FailInt, often with a number from ErrorFromErrno.
// Success writes nothing here, so an old number stays until the next failure or SetLastError.
int lastError = kErrNone;

struct Injection {
  int code = 0;
  int left = 0;
  unsigned targets = 0;
};
Injection injection;

}  // namespace

int LastError() { return lastError; }
void SetLastError(int code) { lastError = code; }

const char* ErrorText(int code) {
  switch (code) {
    case kErrNone: return "Error 0";
    case kErrInvalidFunction: return "Invalid function number";
    case kErrFileNotFound: return "No such file or directory";
    case kErrPathNotFound: return "Path not found";
    case kErrTooManyOpenFiles: return "Too many open files";
    case kErrAccessDenied: return "Permission denied";
    case kErrBadHandle: return "Bad file number";
    case kErrNoMemory: return "Not enough memory";
    case kErrInvalidAccess: return "Invalid access code";
    case kErrInvalidDrive: return "Invalid drive specified";
    case kErrCurrentDirectory: return "Attempted to remove current directory";
    case kErrNotSameDevice: return "Not same device";
    case kErrNoMoreFiles: return "No more files";
    case kErrInvalidArgument: return "Invalid argument";
    case kErrNoSpace: return "No space left on device";
    case kErrFileExists: return "File already exists";
    case kErrIo: return "Input/output error";
    default: return "Unknown error";
  }
}

void InjectError(int code, int count, unsigned targets) {
  // The whole record is replaced, so a count of 0 or less cancels whatever was pending.
  injection = Injection{code, count > 0 ? count : 0, targets};
}

int InjectedErrorsLeft() { return injection.left; }

namespace internal {

// Returns false so that a caller can record the error and leave in one statement; FailInt does the
// same for calls that answer -1.
bool Fail(int code) {
  lastError = code;
  return false;
}

int FailInt(int code) {
  lastError = code;
  return -1;
}

bool ConsumeInjection(unsigned target) {
  // A call outside the mask uses up nothing. After InjectError(5, 2, kInjectRead), a Write goes
  // through untouched, the next two Reads fail with 5 and the third runs normally.
  if (injection.left <= 0 || (injection.targets & target) == 0) return false;
  --injection.left;
  lastError = injection.code;
  return true;
}

int ErrorFromErrno(int hostErrno) {
  switch (hostErrno) {
    case ENOENT: return kErrFileNotFound;
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: return kErrPathNotFound;
    case EMFILE: case ENFILE: return kErrTooManyOpenFiles;
    case EACCES: case EPERM: case EROFS: case ENOTEMPTY: case EISDIR: case ETXTBSY:
    // EAGAIN is what a non-waiting fcntl lock request gives on a conflict, so a locked region is
    // reported as access denied.
    case EAGAIN: return kErrAccessDenied;
    case EBADF: return kErrBadHandle;
    case ENOMEM: return kErrNoMemory;
    case EBUSY: return kErrCurrentDirectory;
    case EXDEV: return kErrNotSameDevice;
    case EINVAL: case ENOLCK: case EOPNOTSUPP: return kErrInvalidArgument;
    case ENOSPC: case EDQUOT: case EFBIG: return kErrNoSpace;
    // Callers that promise 5 for an existing name, such as RenameFile and MakeDirectory, test for
    // EEXIST themselves before coming here.
    case EEXIST: return kErrFileExists;
    default: return kErrIo;
  }
}

}  // namespace internal
}  // namespace ql::dosfs
