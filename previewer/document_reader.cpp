#include "previewer/document_reader.h"

#include "platform/dosfs/dosfs.h"

namespace ql::previewer {

DocumentReader::DocumentReader(int handle, std::int32_t start, std::int32_t end)
    : handle_(handle), bufferPosition_(start), rangeStart_(start), rangeEnd_(end) {}

long DocumentReader::ReadAt(std::int32_t offset, std::int32_t count) {
  if (dosfs::Seek(handle_, offset, 0) < 0) return 0;
  long got = dosfs::Read(handle_, buffer_, static_cast<std::uint32_t>(count));
  return got < 0 ? 0 : got;
}

int DocumentReader::ReadForward() {
  if (pushedDirection_ == 1) {
    pushedDirection_ = 0;
    return pushedByte_;
  }
  pushedDirection_ = 0;
  if (index_ >= count_) {
    bufferPosition_ += count_;
    count_ = 0;
    index_ = 0;
    if (bufferPosition_ < rangeEnd_) count_ = static_cast<std::int32_t>(ReadAt(bufferPosition_, kBufferSize));
    // The range end does not cut the buffer, so the test is on the offset itself.
    if (count_ <= 0 || bufferPosition_ >= rangeEnd_) {
      Seek(rangeEnd_);
      return -1;
    }
  }
  if (bufferPosition_ + index_ >= rangeEnd_) {
    Seek(rangeEnd_);
    return -1;
  }
  return buffer_[index_++];
}

int DocumentReader::ReadBackward() {
  if (pushedDirection_ == -1) {
    pushedDirection_ = 0;
    return pushedByte_;
  }
  pushedDirection_ = 0;
  if (index_ <= 0) {
    if (bufferPosition_ <= rangeStart_) return -1;
    const std::int32_t old = bufferPosition_;
    if (old - kBufferSize >= rangeStart_) {
      bufferPosition_ = old - kBufferSize;
      count_ = static_cast<std::int32_t>(ReadAt(bufferPosition_, kBufferSize));
    } else {
      bufferPosition_ = rangeStart_;
      count_ = static_cast<std::int32_t>(ReadAt(bufferPosition_, old - rangeStart_));
    }
    // A short read leaves the bytes before the old position unknown: treat it as the start.
    if (count_ != old - bufferPosition_) {
      Seek(old);
      return -1;
    }
    index_ = static_cast<std::int16_t>(count_);
  }
  return buffer_[--index_];
}

void DocumentReader::PushBack(int byte, int direction) {
  pushedByte_ = byte;
  pushedDirection_ = static_cast<std::int16_t>(direction);
}

void DocumentReader::Seek(std::int32_t position) {
  if (position < rangeStart_) position = rangeStart_;
  if (position > rangeEnd_) position = rangeEnd_;
  bufferPosition_ = position;
  count_ = 0;
  index_ = 0;
  pushedDirection_ = 0;
}

std::int32_t DocumentReader::Tell() const {
  // A byte held back belongs before (forwards) or after (backwards) the buffer place.
  return bufferPosition_ + index_ - (pushedDirection_ == 1 ? 1 : 0) + (pushedDirection_ == -1 ? 1 : 0);
}

}  // namespace ql::previewer
