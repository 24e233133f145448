/*
 * Serves bytes one at a time from the level on top of the stack. The file levels share one
 * position and one buffer, whereas a memory level has an index of its own and leaves the file
 * position alone. The Push methods open a level and put the caller's token away; ReadByte closes a
 * level once it is used up, after which the caller can collect the token with TakeEndedRegion.
 */
#include "fulltext/region_stream.h"

#include <algorithm>
#include <utility>

#include "fulltext/fulltext_messages.h"

namespace ql::fulltext {

namespace {
constexpr std::uint32_t kBufferSize = 4096;
}  // namespace

RegionStream::RegionStream(ByteFile& file, IndexingServices& services, std::uint64_t start)
    : file_(file), services_(services), position_(std::min(start, file.Size())) {
  levels_[0].end = file.Size();
  readBudget_ = ReadBudgetFor(file.Size());
}

bool RegionStream::Seek(std::uint64_t position) {
  if (position > file_.Size()) return false;
  position_ = position;
  return true;
}

// The buffer is refilled whenever the position lies outside it, so Seek and SkipBytes only have to
// set the position. A read error is remembered and ends all later file reads; reading nothing at
// the end of the file is not.
int RegionStream::ReadFileByte() {
  if (readFailed_) return -1;
  if (position_ < bufferStart_ || position_ >= bufferStart_ + buffer_.size()) {
    buffer_.resize(kBufferSize);
    const long got = file_.ReadAt(position_, buffer_.data(), kBufferSize);
    if (got <= 0) {
      buffer_.clear();
      if (got < 0) readFailed_ = true;
      return -1;
    }
    buffer_.resize(static_cast<std::size_t>(got));
    bufferStart_ = position_;
  }
  // With the buffer starting at 4096 and the position at 5000, this answers buffer_[904] and moves
  // on to 5001.
  return buffer_[position_++ - bufferStart_];
}

int RegionStream::ReadByte() {
  // Each call costs one, the byte that marks a region's end included, so regions that repeat
  // themselves still come to an end.
  if (readBudget_ == 0) return -1;
  --readBudget_;
  while (true) {
    Level& level = levels_[depth_];
    if (level.inMemory) {
      if (level.memoryPosition < level.memory.size()) return level.memory[level.memoryPosition++];
    } else if (position_ < level.end) {
      const int c = ReadFileByte();
      if (c >= 0 || depth_ == 0) return c;
      // A region cut short by the file's end ends there.
      level.end = position_;
    }
    if (depth_ == 0) return -1;
    return LeaveLevel();
  }
}

int RegionStream::LeaveLevel() {
  Level& level = levels_[depth_];
  const bool hasReturn = level.returnPosition != 0;
  const std::uint32_t skip = level.skipAfter;
  endedToken_ = std::move(level.savedToken);
  const std::uint64_t returnPosition = level.returnPosition;
  // What is needed later has been copied out of the slot by now. The depth must drop before
  // SkipBytes, which works on the current level: the bytes to skip belong to the enclosing one.
  level = Level{};
  --depth_;
  if (hasReturn) Seek(std::min(returnPosition, file_.Size()));
  SkipBytes(skip);
  return (skip != 0 || !hasReturn) ? ' ' : 128;
}

int RegionStream::ReadWordLE() {
  const int low = ReadByte();
  if (low < 0) return -1;
  const int high = ReadByte();
  if (high < 0) return -1;
  return low | (high << 8);
}

void RegionStream::SkipBytes(long long n) {
  if (n <= 0) return;
  Level& level = levels_[depth_];
  const auto count = static_cast<std::uint64_t>(n);
  if (level.inMemory) {
    level.memoryPosition += std::min<std::uint64_t>(count, level.memory.size() - level.memoryPosition);
  } else if (position_ < level.end) {
    position_ += std::min(count, level.end - position_);
  }
}

std::string RegionStream::SaveToken(std::string& token) {
  std::string saved = token.substr(0, std::min(token.size(), kSavedTokenLength));
  token.clear();
  return saved;
}

void RegionStream::PushRegion(std::uint32_t length, std::uint32_t skipAfter,
                              std::uint64_t returnPosition, std::string& token) {
  if (depth_ == kMaxRegions) {
    services_.ReportIndexingError(MessageText(message::kRegionsTooDeep));
    // Reading goes on where it would after the region.
    if (returnPosition != 0 && skipAfter == 0) {
      Seek(std::min(returnPosition, file_.Size()));
    } else {
      // Widened before the addition, so that two large 32-bit numbers cannot wrap.
      SkipBytes(static_cast<long long>(length) + skipAfter);
    }
    return;
  }
  const Level& enclosing = levels_[depth_];
  // A region inside the enclosing level ends with it; one elsewhere ends with the file.
  const bool inside = skipAfter != 0 || returnPosition == 0;
  std::uint64_t bound = file_.Size();
  // Under a memory level there are no file bytes to nest in, so such a region is empty.
  if (inside) bound = enclosing.inMemory ? position_ : std::min(bound, enclosing.end);
  Level next;
  // At position 500 with a length of 300 and an enclosing end of 600, the region ends at 600. The
  // inner maximum keeps the end from falling before the position.
  next.end = std::min<std::uint64_t>(position_ + length, std::max(bound, position_));
  next.skipAfter = skipAfter;
  next.returnPosition = returnPosition;
  next.savedToken = SaveToken(token);
  levels_[++depth_] = std::move(next);
}

void RegionStream::PushMemoryRegion(std::vector<std::uint8_t> bytes,
                                    std::uint64_t returnPosition, std::string& token) {
  if (depth_ == kMaxRegions) {
    services_.ReportIndexingError(MessageText(message::kRegionsTooDeep));
    return;
  }
  Level next;
  next.inMemory = true;
  next.memory = std::move(bytes);
  next.returnPosition = returnPosition;
  next.savedToken = SaveToken(token);
  levels_[++depth_] = std::move(next);
}

std::optional<std::string> RegionStream::TakeEndedRegion() {
  std::optional<std::string> token = std::move(endedToken_);
  // A moved-from optional still holds a value; without the reset the same region would be reported
  // again.
  endedToken_.reset();
  return token;
}

}  // namespace ql::fulltext
