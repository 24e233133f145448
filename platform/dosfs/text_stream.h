// Text files of the DOS utilities, as the run-time's text mode gave them: a "\n" written
// goes to disk as CR LF, and every CR is dropped on the way in. Bytes are otherwise passed
// as they are (OEM text stays OEM). Built on the handles of dosfs.h, so the handle limit,
// share modes and region locks apply; a failed transfer leaves its error in LastError().
#pragma once

#include <string>
#include <string_view>

#include "platform/dosfs/dosfs.h"

namespace ql::dosfs {

class TextStream {
 public:
  enum class Mode {
    kRead,    // an existing file from its start
    kWrite,   // created, or cut to 0 bytes
    kAppend,  // created when missing, written at its end
    kCreateNew,  // created; fails with 35 when the file exists (a name that must be new)
  };

  TextStream() = default;
  ~TextStream();
  TextStream(const TextStream&) = delete;
  TextStream& operator=(const TextStream&) = delete;
  TextStream(TextStream&& other) noexcept;
  TextStream& operator=(TextStream&& other) noexcept;

  // false with the open's error (a stream already open is closed first).
  bool Open(std::string_view dosPath, Mode mode, Share share = Share::kDenyNone);
  // Writes what is buffered and closes; false when the last write failed.
  bool Close();
  bool IsOpen() const { return handle_ >= 0; }
  int handle() const { return handle_; }

  // The next byte (CR dropped), or -1 at the end or on a failure (see Failed()).
  int GetChar();
  // The next line without its LF (and without CRs); false at the end when nothing is left.
  bool ReadLine(std::string& line);
  bool AtEnd() const { return atEnd_ && readPos_ >= buffer_.size(); }
  // Back to the start of a file opened for reading, to read it again; false on a failure.
  bool Rewind();

  // Writes text, each "\n" as CR LF; false when a write failed.
  bool Write(std::string_view text);
  bool PutChar(char c);
  bool Flush();

  // True once a read or write has failed.
  bool Failed() const { return failed_; }

 private:
  bool FillBuffer();

  static constexpr std::size_t kBufferSize = 512;
  int handle_ = -1;
  Mode mode_ = Mode::kRead;
  std::string buffer_;
  std::size_t readPos_ = 0;
  bool atEnd_ = false;
  bool failed_ = false;
};

}  // namespace ql::dosfs
