/*
 * Gives the console, text files and binary files one interface by branching on kind_: the console
 * goes through stdio, text files through text_ and binary files through handle_. Open turns the
 * mode text into one of the two file kinds. Reading goes through peeked_, a lookahead of one byte
 * that GetChar, Read, AtEnd and Rewind all have to take into account. Once a file operation sets
 * failed_, it stays set, even after Rewind, so a caller can check once after many operations.
 */
#include "mailutil/stream.h"

#include <cstdarg>
#include <cstdio>
#include <utility>

#include "mailutil/format.h"
#include "platform/dosfs/dosfs.h"

namespace ql::mailutil {
namespace {

using dosfs::TextStream;

struct ModeText {
  bool valid = false;
  bool binary = false;
  bool exclusive = false;
  char access = 0;  // 'r', 'w' or 'a'
};

ModeText ParseMode(std::string_view mode) {
  ModeText parsed;
  for (char c : mode) {
    if (c == 'r' || c == 'w' || c == 'a') {
      // A second access letter makes the whole mode invalid, so "rw" is refused just like an
      // unknown letter.
      if (parsed.access != 0) return {};
      parsed.access = c;
    } else if (c == 'b') {
      parsed.binary = true;
    } else if (c == 'x') {
      parsed.exclusive = true;
    } else if (c != 't') {
      return {};
    }
  }
  // An access letter is required, and "x" goes only with "w": "wxb" is valid, while "", "b", "rx"
  // and "ax" are not.
  parsed.valid = parsed.access != 0 && (!parsed.exclusive || parsed.access == 'w');
  return parsed;
}

TextStream::Mode TextModeOf(const ModeText& mode) {
  if (mode.access == 'r') return TextStream::Mode::kRead;
  if (mode.access == 'a') return TextStream::Mode::kAppend;
  return mode.exclusive ? TextStream::Mode::kCreateNew : TextStream::Mode::kWrite;
}

unsigned BinaryFlagsOf(const ModeText& mode) {
  if (mode.access == 'r') return dosfs::kRead;
  if (mode.access == 'a') return dosfs::kWrite | dosfs::kCreate | dosfs::kAppend;
  return dosfs::kWrite | dosfs::kCreate | (mode.exclusive ? dosfs::kExclusive : dosfs::kTruncate);
}

}  // namespace

Stream& Stream::StandardOutput() {
  static Stream stream(Kind::kStandardOutput, "standard output");
  return stream;
}

Stream& Stream::StandardError() {
  static Stream stream(Kind::kStandardError, "standard error");
  return stream;
}

std::unique_ptr<Stream> Stream::Open(std::string_view dosPath, std::string_view mode) {
  const ModeText parsed = ParseMode(mode);
  if (!parsed.valid) {
    dosfs::SetLastError(dosfs::kErrInvalidAccess);
    return nullptr;
  }
  std::unique_ptr<Stream> stream(
      new Stream(parsed.binary ? Kind::kBinaryFile : Kind::kTextFile, std::string(dosPath)));
  stream->reading_ = parsed.access == 'r';
  if (parsed.binary) {
    stream->handle_ = dosfs::Open(dosPath, BinaryFlagsOf(parsed));
    if (stream->handle_ < 0) return nullptr;
  } else if (!stream->text_.Open(dosPath, TextModeOf(parsed))) {
    return nullptr;
  }
  return stream;
}

Stream::~Stream() { Close(); }

bool Stream::Write(std::string_view text) {
  switch (kind_) {
    case Kind::kStandardOutput:
    case Kind::kStandardError: {
      // The two console streams share one screen: what the other holds comes first.
      std::FILE* out = kind_ == Kind::kStandardOutput ? stdout : stderr;
      std::fflush(kind_ == Kind::kStandardOutput ? stderr : stdout);
      const std::string shown = dosfs::OemToUtf8(text);
      // The count is compared with the converted text, because one OEM byte can become several
      // UTF-8 bytes.
      const bool ok = std::fwrite(shown.data(), 1, shown.size(), out) == shown.size();
      std::fflush(out);
      return ok;
    }
    case Kind::kTextFile:
      if (!text_.Write(text)) failed_ = true;
      // The answer covers the stream's whole life: a write that succeeds after a failed one still
      // returns false.
      return !failed_;
    case Kind::kBinaryFile: {
      if (handle_ < 0 || reading_) return false;
      const long n = dosfs::Write(handle_, text.data(), static_cast<std::uint32_t>(text.size()));
      if (n != static_cast<long>(text.size())) {
        // Only a short count is turned into the disk-full error; for a negative count the last
        // error is left as it is.
        if (n >= 0) dosfs::SetLastError(dosfs::kErrNoSpace);
        failed_ = true;
      }
      return !failed_;
    }
  }
  return false;
}

bool Stream::Print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatArgs(format, args);
  va_end(args);
  return Write(text);
}

bool Stream::Flush() {
  if (IsConsole()) return std::fflush(kind_ == Kind::kStandardOutput ? stdout : stderr) == 0;
  if (kind_ == Kind::kTextFile && !text_.Flush()) failed_ = true;
  return !failed_;
}

int Stream::GetChar() {
  if (peeked_ >= 0) return std::exchange(peeked_, -1);
  if (kind_ == Kind::kTextFile) {
    const int c = text_.GetChar();
    if (c < 0 && text_.Failed()) failed_ = true;
    return c;
  }
  if (kind_ != Kind::kBinaryFile || !reading_) return -1;
  unsigned char byte = 0;
  const long n = dosfs::Read(handle_, &byte, 1);
  if (n < 0) failed_ = true;
  return n == 1 ? byte : -1;
}

int Stream::PeekChar() {
  // At the end -1 is stored, which also means "nothing peeked", so the next call tries the file
  // again.
  if (peeked_ < 0) peeked_ = GetChar();
  return peeked_;
}

long Stream::Read(char* buffer, std::size_t count) {
  std::size_t got = 0;
  // The peeked byte has already been taken from the file, so it must come first or the bytes would
  // be out of order.
  if (peeked_ >= 0 && count > 0) buffer[got++] = static_cast<char>(std::exchange(peeked_, -1));
  if (kind_ == Kind::kBinaryFile && reading_) {
    const long n = dosfs::Read(handle_, buffer + got, static_cast<std::uint32_t>(count - got));
    if (n < 0) {
      failed_ = true;
      // A byte already in the buffer is still delivered; the caller learns of the failure from
      // Failed().
      return got > 0 ? static_cast<long>(got) : -1;
    }
    return static_cast<long>(got) + n;
  }
  while (got < count) {
    const int c = GetChar();
    if (c < 0) break;
    buffer[got++] = static_cast<char>(c);
  }
  return got == 0 && failed_ ? -1 : static_cast<long>(got);
}

bool Stream::AtEnd() {
  // With a peeked byte the file position may already be at the end, yet the caller has not
  // received that byte.
  if (peeked_ >= 0) return false;
  if (kind_ == Kind::kTextFile) return text_.AtEnd();
  if (kind_ != Kind::kBinaryFile) return true;
  const long long position = dosfs::Seek(handle_, 0, 1);
  return position >= 0 && position >= dosfs::FileLength(handle_);
}

bool Stream::Rewind() {
  // A byte peeked before the seek would otherwise be returned ahead of the file's first byte.
  peeked_ = -1;
  if (kind_ == Kind::kTextFile) return text_.Rewind();
  return kind_ == Kind::kBinaryFile && reading_ && dosfs::Seek(handle_, 0, 0) == 0;
}

bool Stream::Close() {
  if (IsConsole()) return Flush();
  bool ok = true;
  // text_.Close() stands first so that it runs even when failed_ is already set.
  if (kind_ == Kind::kTextFile) ok = text_.Close() && !failed_;
  if (handle_ >= 0) {
    dosfs::Close(handle_);
    // The destructor calls Close again, and the reset keeps it from closing the same handle twice.
    handle_ = -1;
    ok = !failed_;
  }
  return ok;
}

}  // namespace ql::mailutil
