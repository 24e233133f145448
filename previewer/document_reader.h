// A small buffered reader over the text range of an open document, read in either direction
// through one 512-byte buffer. Positions are file offsets; the range is [start, end).
#pragma once

#include <cstdint>

namespace ql::previewer {

class DocumentReader {
 public:
  static constexpr int kBufferSize = 512;

  // handle: an open dosfs handle (not owned). start <= end is the caller's promise.
  DocumentReader(int handle, std::int32_t start, std::int32_t end);
  DocumentReader(const DocumentReader&) = delete;
  DocumentReader& operator=(const DocumentReader&) = delete;

  // The next byte forwards, or -1 at the range end (or on a read error).
  int ReadForward();
  // The byte before the current place, or -1 at the range start.
  int ReadBackward();
  // Holds `byte` back so that the next read in `direction` (1 or -1) gives it again.
  void PushBack(int byte, int direction);
  // Moves to `position` (kept inside the range); drops the buffer and any push-back.
  void Seek(std::int32_t position);
  // The offset of the next byte forwards.
  std::int32_t Tell() const;

  std::int32_t RangeStart() const { return rangeStart_; }
  std::int32_t RangeEnd() const { return rangeEnd_; }

 private:
  long ReadAt(std::int32_t offset, std::int32_t count);

  int handle_;
  std::uint8_t buffer_[kBufferSize] = {};
  std::int32_t bufferPosition_ = 0;
  std::int32_t rangeStart_;
  std::int32_t rangeEnd_;
  std::int32_t count_ = 0;
  std::int16_t index_ = 0;
  std::int16_t pushedDirection_ = 0;
  int pushedByte_ = 0;
};

}  // namespace ql::previewer
