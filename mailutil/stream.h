// The streams of the utilities: the console (standard output and standard error) and files
// opened as the C run-time's fopen opened them, in text mode (a "\n" is CR LF on disk, every
// CR is dropped on reading) or in binary mode. Texts are OEM bytes of the console code page;
// the console shows them as UTF-8. Operations that take a log stream take a Stream pointer,
// and a null pointer stands for no stream (nothing is written).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/dosfs/text_stream.h"

namespace ql::mailutil {

class Stream {
 public:
  // The console streams; they are never closed.
  static Stream& StandardOutput();
  static Stream& StandardError();

  // Opens a file by a mode text: 'r' read, 'w' write (created or cut to 0 bytes), 'a'
  // append (created when missing), each with 'b' for binary, and 'x' with 'w' for a file
  // that must not exist yet (it fails with 35 when it does). Files are opened deny-none.
  // nullptr with the run-time error in dosfs::LastError() (12 for a mode text it does not know).
  static std::unique_ptr<Stream> Open(std::string_view dosPath, std::string_view mode);

  ~Stream();
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  bool IsConsole() const { return kind_ == Kind::kStandardOutput || kind_ == Kind::kStandardError; }
  // The path the file was opened by, or "standard output" / "standard error".
  const std::string& name() const { return name_; }

  // Writes the bytes; false when the write failed (the run-time error in dosfs::LastError()).
  bool Write(std::string_view text);
  [[gnu::format(printf, 2, 3)]] bool Print(const char* format, ...);
  // Writes what is buffered.
  bool Flush();

  // The next byte, or -1 at the end or on a failure (Failed() tells which).
  int GetChar();
  // The next byte without taking it, or -1.
  int PeekChar();
  // Up to `count` bytes; fewer only at the end or on a failure. -1 when nothing could be read
  // because the read failed.
  long Read(char* buffer, std::size_t count);
  // True when every byte of the file has been read.
  bool AtEnd();
  // Back to the start of a file opened for reading.
  bool Rewind();
  // True once a read or a write has failed.
  bool Failed() const { return failed_; }

  // Closes a file (the console streams are only flushed); false when writing the rest failed.
  bool Close();

 private:
  enum class Kind { kStandardOutput, kStandardError, kTextFile, kBinaryFile };
  Stream(Kind kind, std::string name) : kind_(kind), name_(std::move(name)) {}

  Kind kind_;
  std::string name_;
  dosfs::TextStream text_;
  int handle_ = -1;
  bool reading_ = false;
  int peeked_ = -1;
  bool failed_ = false;
};

}  // namespace ql::mailutil
