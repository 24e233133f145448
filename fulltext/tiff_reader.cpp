/*
 * Finds the text tag in the chain of TIFF directories and turns the text chunks of its data into
 * tokens. ReadToken drives three nested levels: FindTiffTextTag sets the data range of the next
 * tag, ReadTiffChunks takes one chunk from it, and NextTiffToken cuts tokens from the chunk's
 * text. The position at each level is kept in members, so a call resumes where the last one
 * stopped. The section in the token buffer is left as the caller set it.
 */
#include "fulltext/tiff_reader.h"

#include <algorithm>

#include "core/byte_order.h"
#include "fulltext/index_chars.h"

namespace ql::fulltext {

namespace {
constexpr std::uint32_t kSht1 = 0x31746853;
constexpr std::uint32_t kTxt1 = 0x31747854;
constexpr std::uint32_t kOle1 = 0x31656C4F;
constexpr std::uint32_t kSnd1 = 0x31646E53;
constexpr std::uint32_t kOleVersion = 0x0501;
// The 8 bytes of kind and length, and the two 16-bit fields that begin a text chunk.
constexpr std::uint32_t kChunkHead = 12;
// Results of ReadTiffChunks beside 0, which means a token: the tag is finished, or the caller
// should ask again.
constexpr int kChunksDone = 255;
constexpr int kChunksGoOn = 1;
}  // namespace

// When the answer is false, order is left unchanged.
bool DetectTiff(const std::uint8_t first[4], TiffByteOrder& order) {
  if (first[0] == 'I' && first[1] == 'I' && first[2] == '*' && first[3] == 0) {
    order = TiffByteOrder::kLittleEndian;
    return true;
  }
  if (first[0] == 'M' && first[1] == 'M' && first[2] == 0) {
    order = TiffByteOrder::kBigEndian;
    return true;
  }
  return false;
}

std::uint32_t TiffTokenReader::U32(const std::uint8_t* p) const {
  return order_ == TiffByteOrder::kLittleEndian ? core::GetLe32(p) : core::GetBe32(p);
}
std::uint32_t TiffTokenReader::U16(const std::uint8_t* p) const {
  return order_ == TiffByteOrder::kLittleEndian ? core::GetLe16(p) : core::GetBe16(p);
}
bool TiffTokenReader::ReadU16(std::uint64_t offset, std::uint32_t& value) {
  std::uint8_t b[2];
  if (file_.ReadAt(offset, b, 2) != 2) return false;
  value = U16(b);
  return true;
}
bool TiffTokenReader::ReadU32(std::uint64_t offset, std::uint32_t& value) {
  std::uint8_t b[4];
  if (file_.ReadAt(offset, b, 4) != 4) return false;
  value = U32(b);
  return true;
}

// Each call goes on from the directory after the last one used. When it fails, the reader has no
// further data.
bool TiffTokenReader::FindTiffTextTag() {
  if (!started_) {
    started_ = true;
    std::uint32_t first = 0;
    if (!ReadU32(4, first)) return false;
    nextIfd_ = first;
  }
  const std::uint64_t size = file_.Size();
  // Offset 0 ends the chain, the count field must fit in the file, and the insert fails for a
  // directory seen before, which stops a chain that loops.
  while (nextIfd_ != 0 && nextIfd_ + 2 <= size && visitedIfds_.insert(nextIfd_).second) {
    const std::uint64_t ifd = nextIfd_;
    std::uint32_t count = 0;
    if (!ReadU16(ifd, count)) return false;
    // Only the entries that lie in the file count.
    count = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, (size - ifd - 2) / 12));
    std::vector<std::uint8_t> entries(count * 12u);
    if (count > 0 &&
        file_.ReadAt(ifd + 2, entries.data(), static_cast<std::uint32_t>(entries.size())) !=
            static_cast<long>(entries.size()))
      return false;
    std::uint32_t next = 0;
    if (!ReadU32(ifd + 2 + count * 12u, next)) next = 0;
    // Stored before the entries are searched, because the search returns from the middle once it
    // finds the tag.
    nextIfd_ = next;
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint8_t* e = &entries[i * 12u];
      if (U16(e) != kTextTag) continue;
      const std::uint64_t start = U32(e + 8);
      const std::uint64_t length = U32(e + 4);
      // Data outside the file gives up this directory only; the outer loop goes on with the next.
      if (start >= size) break;
      dataPosition_ = start;
      // Both values come from 32-bit fields but are added in 64 bits, so the sum cannot wrap
      // before it is cut to the file size.
      dataEnd_ = std::min(start + length, size);
      atDataStart_ = true;
      return true;
    }
  }
  return false;
}

bool TiffTokenReader::NextTiffToken(TokenBuffer& token) {
  token.text.clear();
  while (textPosition_ < text_.size()) {
    std::uint8_t out[2];
    const int n = MapIndexChar(text_[textPosition_], out);
    if (n == 0) {
      ++textPosition_;
      if (!token.text.empty()) break;
      continue;
    }
    // The byte is not consumed and opens the next token. An empty token has room for any mapping,
    // so the method returns false only when the text is used up.
    if (token.text.size() + static_cast<std::size_t>(n) > kMaxToken) break;
    token.text.append(reinterpret_cast<const char*>(out), static_cast<std::size_t>(n));
    ++textPosition_;
  }
  if (textPosition_ >= text_.size()) {
    // An empty text_ is the sign for ReadTiffChunks to read the next chunk header.
    text_.clear();
    textPosition_ = 0;
  }
  return !token.text.empty();
}

// Skips the name and OLE 1.0 object after an 'Ole1' or 'Snd1' chunk; false when the object
// is not there or passes the tag's data.
bool TiffTokenReader::SkipOleObject(std::uint64_t& position, std::uint64_t end) {
  auto take = [&](std::uint64_t n) {
    // The inner min keeps the subtraction from wrapping below zero if the position is already past
    // the end.
    if (n > end - std::min(position, end)) return false;
    position += n;
    return true;
  };
  std::uint8_t nameLength = 0;
  // Two bytes are passed over before the name length. A name of 3 characters thus takes 2 + 1 + 3
  // = 6 bytes, and the version follows.
  if (!take(2) || position + 1 > end || file_.ReadAt(position, &nameLength, 1) != 1) return false;
  position += 1;
  std::uint32_t length = nameLength;
  if (nameLength == 0xFF) {
    if (position + 2 > end || !ReadU16(position, length)) return false;
    position += 2;
  }
  if (!take(length)) return false;
  std::uint32_t version = 0, format = 0;
  if (position + 8 > end || !ReadU32(position, version) || !ReadU32(position + 4, format))
    return false;
  if (version != kOleVersion) return false;
  position += 8;
  auto takePrefixed = [&] {
    std::uint32_t n = 0;
    if (position + 4 > end || !ReadU32(position, n)) return false;
    position += 4;
    return take(n);
  };
  if (!takePrefixed()) return false;
  // Format 0 has just the class name; any other format has two more length-prefixed parts, which
  // must both fit.
  if (format != 0 && (!takePrefixed() || !takePrefixed())) return false;
  return true;
}

int TiffTokenReader::ReadTiffChunks(TokenBuffer& token) {
  // Pending text is used up before another header is read. If only separators were left, the
  // caller asks again and gets the next chunk.
  if (!text_.empty()) return NextTiffToken(token) ? 0 : kChunksGoOn;
  if (dataPosition_ + 8 > dataEnd_) return kChunksDone;
  // The chunk header and, for a text chunk, its two fields.
  std::uint8_t buffer[kChunkHead];
  // The last chunk may consist of a bare 8-byte header, so fewer than 12 bytes are asked for near
  // the end.
  const auto want = static_cast<std::uint32_t>(std::min<std::uint64_t>(kChunkHead, dataEnd_ - dataPosition_));
  const long got = file_.ReadAt(dataPosition_, buffer, want);
  if (got < 8) return kChunksDone;
  const std::uint32_t kind = U32(buffer);
  const std::uint64_t length = U32(buffer + 4);
  if (atDataStart_) {
    atDataStart_ = false;
    // Data that does not open with this kind is not read as chunks, and the search moves on to the
    // next directory.
    if (kind != kSht1) return kChunksDone;
  }
  const std::uint64_t dataStart = dataPosition_ + 8;
  const std::uint64_t chunkEnd = std::min(dataStart + length, dataEnd_);
  // Moved on before the kind is looked at, so a chunk that is skipped or unusable still advances
  // by at least its 8-byte header and the caller's loop comes to an end.
  dataPosition_ = chunkEnd;
  if (kind == kTxt1) {
    if (chunkEnd < dataStart + 4 || got < 12) return kChunksGoOn;
    const std::uint32_t offset = U16(buffer + 8);
    const std::uint32_t textLength = U16(buffer + 10);
    // The text lies inside its chunk, whatever its fields claim.
    const std::uint64_t from = std::min(dataStart + offset, chunkEnd);
    // With chunk data from 108 to 128, an offset of 4 and a claimed length of 50, the text runs
    // from 112 to 128, which is 16 bytes.
    const std::uint64_t to = std::min(from + textLength, chunkEnd);
    text_.resize(static_cast<std::size_t>(to - from));
    textPosition_ = 0;
    if (!text_.empty()) {
      const long read = file_.ReadAt(from, text_.data(), static_cast<std::uint32_t>(text_.size()));
      text_.resize(read > 0 ? static_cast<std::size_t>(read) : 0);
    }
    if (text_.empty()) return kChunksGoOn;
    return NextTiffToken(token) ? 0 : kChunksGoOn;
  }
  if (kind == kOle1 || kind == kSnd1) {
    // The object lies behind the chunk and is not covered by its length. If it cannot be measured,
    // the start of the next chunk is unknown and the tag is given up.
    std::uint64_t position = chunkEnd;
    if (!SkipOleObject(position, dataEnd_)) return kChunksDone;
    dataPosition_ = position;
  }
  return kChunksGoOn;
}

int TiffTokenReader::ReadToken(TokenBuffer& token) {
  token.text.clear();
  // Only the first call looks for a tag here; later calls continue in the current data. After the
  // end, further calls report the end again.
  if (!started_ && !FindTiffTextTag()) return kEndOfSource;
  while (true) {
    const int r = ReadTiffChunks(token);
    if (r == 0) return 0;
    if (r == kChunksGoOn) continue;
    text_.clear();
    if (!FindTiffTextTag()) return kEndOfSource;
  }
}

}  // namespace ql::fulltext
