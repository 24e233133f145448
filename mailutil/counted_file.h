// The utility's own files beside the library's open-file list: before a utility opens a file
// of its own it reserves one place in the list (so the library closes one of its tables when
// DOS has no handle left), and gives the reservation back after closing.
#pragma once

#include <memory>
#include <string_view>

#include "mailutil/stream.h"

namespace ql::mailutil {

// A reservation that cannot be made or given back logs "RequestHandle() - error Requesting
// a file handle." (or "ReleaseHandle() - error releasing a file handle back to Quillon."),
// the code and "Program aborted." on standard output and ends the run with exit code 7.
void RequestHandle();
void ReleaseHandle();

// A file opened with a reservation (OpenCountedFile, CloseCountedFile). Close gives the
// reservation back; a file still open when the object goes (a run ending early) is closed
// and its reservation given back quietly.
class CountedFile {
 public:
  CountedFile() = default;
  // Reserves, then opens as OpenFileOrReport does; a failed open gives the reservation back
  // and leaves the object empty.
  CountedFile(std::string_view path, std::string_view mode, std::string_view label, int reportMode,
              Stream* log);
  ~CountedFile();
  CountedFile(CountedFile&& other) noexcept;
  CountedFile& operator=(CountedFile&& other) noexcept;
  CountedFile(const CountedFile&) = delete;
  CountedFile& operator=(const CountedFile&) = delete;

  explicit operator bool() const { return stream_ != nullptr; }
  Stream& operator*() const { return *stream_; }
  Stream* operator->() const { return stream_.get(); }
  Stream* get() const { return stream_.get(); }

  // Closes and gives the reservation back; false when writing the rest failed. Nothing for
  // an empty object.
  bool Close();

 private:
  void CloseQuietly();
  std::unique_ptr<Stream> stream_;
};

}  // namespace ql::mailutil
