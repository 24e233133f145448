/*
 * Buffers text between callers and a dosfs handle, changing line ends on the way. One buffer
 * serves both directions: when reading, FillBuffer loads it and GetChar consumes it through
 * readPos_; when writing, Write adds translated bytes and Flush empties it. A failure is
 * remembered in failed_ until the next Open.
 */
#include "platform/dosfs/text_stream.h"

#include <utility>

namespace ql::dosfs {

TextStream::~TextStream() { Close(); }

// The members' default values leave handle_ at -1, so the Close inside the assignment has nothing
// to do.
TextStream::TextStream(TextStream&& other) noexcept { *this = std::move(other); }

TextStream& TextStream::operator=(TextStream&& other) noexcept {
  if (this != &other) {
    Close();
    // The source gives up the handle, so its destructor cannot close the file under the new owner.
    handle_ = std::exchange(other.handle_, -1);
    mode_ = other.mode_;
    buffer_ = std::move(other.buffer_);
    readPos_ = other.readPos_;
    atEnd_ = other.atEnd_;
    failed_ = other.failed_;
  }
  return *this;
}

bool TextStream::Open(std::string_view dosPath, Mode mode, Share share) {
  Close();
  unsigned flags = kRead;
  if (mode == Mode::kWrite) flags = kWrite | kCreate | kTruncate;
  if (mode == Mode::kAppend) flags = kWrite | kCreate | kAppend;
  if (mode == Mode::kCreateNew) flags = kWrite | kCreate | kExclusive;
  handle_ = dosfs::Open(dosPath, flags, share);
  mode_ = mode;
  buffer_.clear();
  readPos_ = 0;
  atEnd_ = false;
  failed_ = false;
  return handle_ >= 0;
}

bool TextStream::Close() {
  if (handle_ < 0) return true;
  // The handle is closed even when the flush fails. With an empty buffer Flush returns !failed_,
  // so an earlier failed write is reported here too.
  bool ok = mode_ == Mode::kRead || Flush();
  dosfs::Close(handle_);
  handle_ = -1;
  return ok;
}

bool TextStream::FillBuffer() {
  buffer_.resize(kBufferSize);
  long n = Read(handle_, buffer_.data(), kBufferSize);
  if (n < 0) {
    failed_ = true;
    n = 0;
  }
  buffer_.resize(static_cast<std::size_t>(n));
  readPos_ = 0;
  // A failed read also ends up here with n set to 0, so callers need Failed() to tell it from the
  // real end.
  if (n == 0) atEnd_ = true;
  return n > 0;
}

int TextStream::GetChar() {
  if (handle_ < 0 || mode_ != Mode::kRead) return -1;
  for (;;) {
    if (readPos_ >= buffer_.size() && !FillBuffer()) return -1;
    char c = buffer_[readPos_++];
    // Without the cast, byte FFh could come back as -1 and look like the end.
    if (c != '\r') return static_cast<unsigned char>(c);
  }
}

bool TextStream::Rewind() {
  if (handle_ < 0 || mode_ != Mode::kRead) return false;
  buffer_.clear();
  readPos_ = 0;
  atEnd_ = false;
  return Seek(handle_, 0, 0) == 0;
}

bool TextStream::ReadLine(std::string& line) {
  line.clear();
  bool any = false;
  for (int c; (c = GetChar()) >= 0;) {
    any = true;
    if (c == '\n') return true;
    line.push_back(static_cast<char>(c));
  }
  // True for a last line that has bytes but no LF.
  return any;
}

bool TextStream::Write(std::string_view text) {
  if (handle_ < 0 || mode_ == Mode::kRead) return false;
  for (char c : text) {
    if (c == '\n') buffer_.push_back('\r');
    buffer_.push_back(c);
    // The test follows the whole CR LF pair, so the buffer can reach 513 bytes: 511, then CR, then
    // LF.
    if (buffer_.size() >= kBufferSize && !Flush()) return false;
  }
  return true;
}

bool TextStream::PutChar(char c) { return Write(std::string_view(&c, 1)); }

bool TextStream::Flush() {
  if (handle_ < 0 || mode_ == Mode::kRead || buffer_.empty()) return !failed_;
  long n = dosfs::Write(handle_, buffer_.data(), static_cast<std::uint32_t>(buffer_.size()));
  if (n != static_cast<long>(buffer_.size())) {
    failed_ = true;
    // A short write sets no error of its own, so it is reported as a full disk.
    if (n >= 0) SetLastError(kErrNoSpace);
    return false;
  }
  buffer_.clear();
  return true;
}

}  // namespace ql::dosfs
