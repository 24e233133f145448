/*
 * Ties an open stream to one reservation in the library's open-file list: while stream_ is set,
 * one reservation is owed back. The constructor reserves before it opens; closing goes the other
 * way round, stream first and reservation after. Close reports failures, while CloseQuietly, used
 * by the destructor and move assignment, drops them.
 */
#include "mailutil/counted_file.h"

#include <utility>

#include "dos/api.h"
#include "mailutil/file_helpers.h"
#include "mailutil/log.h"
#include "mailutil/program_end.h"
#include "mailutil/result_codes.h"

namespace ql::mailutil {
namespace {

[[noreturn]] void ReservationFailed(const char* message, int code) {
  Stream& out = Stream::StandardOutput();
  out.Print("%s\n", message);
  LogErrorCode(code, &out);
  out.Write("Program aborted.\n");
  EndProgram(kExitFileHandle);
}

}  // namespace

void RequestHandle() {
  if (const int result = dos::ApiRequestHandle(); result != 0)
    ReservationFailed("RequestHandle() - error Requesting a file handle.", result);
}

void ReleaseHandle() {
  if (const int result = dos::ApiReleaseHandle(); result != 0)
    ReservationFailed("ReleaseHandle() - error releasing a file handle back to Quillon.", result);
}

CountedFile::CountedFile(std::string_view path, std::string_view mode, std::string_view label,
                         int reportMode, Stream* log) {
  RequestHandle();
  // A fatal report ends the run inside the open: the reservation goes with the sessions.
  stream_ = OpenFileOrReport(path, mode, label, reportMode, log);
  if (!stream_) ReleaseHandle();
}

CountedFile::~CountedFile() { CloseQuietly(); }

// Moving leaves the other object with a null stream_, so its destructor gives nothing back and the
// reservation is returned once.
CountedFile::CountedFile(CountedFile&& other) noexcept : stream_(std::move(other.stream_)) {}

CountedFile& CountedFile::operator=(CountedFile&& other) noexcept {
  if (this != &other) {
    // The file held so far goes first, with its own reservation; just overwriting stream_ would
    // leave that reservation taken.
    CloseQuietly();
    stream_ = std::move(other.stream_);
  }
  return *this;
}

bool CountedFile::Close() {
  if (!stream_) return true;
  const bool ok = stream_->Close();
  stream_.reset();
  ReleaseHandle();
  return ok;
}

void CountedFile::CloseQuietly() {
  if (!stream_) return;
  stream_->Close();
  stream_.reset();
  // Asks the library directly, because ReleaseHandle would end the run on a failure, here possibly
  // from inside a destructor.
  dos::ApiReleaseHandle();
}

}  // namespace ql::mailutil
