// Document-number set block (little-endian), a file format inside ps.kdt and pwl.kdt and a
// wire format inside full-text request blocks:
//
//   0  u32  element count: the number of members (set bits)
//   4  u32  coded length: bytes of coded data that follow (high word 0)
//   8  ...  coded bitmap
//
// Member n (n >= 1) is bit (n - 1) mod 8 of bitmap byte (n - 1) div 8, bit 0 the least
// significant. The coded data is a sequence of runs, each led by a control byte:
//
//   0ccccccc          literal run: c + 1 bitmap bytes follow as they stand (1 to 128)
//   100nnnnn          n + 1 bytes of 0x00            110nnnnn   n + 1 bytes of 0xFF
//   101hhhhh m l      (h<<16 | m<<8 | l) + 1 bytes of 0x00
//   111hhhhh m l      (h<<16 | m<<8 | l) + 1 bytes of 0xFF
//
// The writer keeps literal runs to 127 bytes whose first byte is neither 0x00 nor 0xFF,
// fills to 2,097,151 bytes per control, and never writes trailing zero bytes (a final zero
// fill is dropped, trailing zeros of a final literal run are trimmed). The reader accepts
// 128-byte literals, literals of any first byte and trailing zeros, but never reads beyond the
// coded length or the block. An element count of 0 is an empty set whatever the second word
// holds (the single-document form of a word post keeps a number there).
//
// A block is at most the set limit long: 8 header bytes and up to limit - 8 coded bytes.

#include "fulltext/set_codec.h"

#include <algorithm>
#include <bit>

#include "core/byte_order.h"

namespace ql::fulltext {

namespace {
constexpr std::uint64_t kMaxFillPiece = 2097151;
constexpr std::size_t kMaxLiteralWritten = 127;
// Members are u32 numbers, so no bitmap is longer than this.
constexpr std::uint64_t kMaxBitmapBytes = std::uint64_t{1} << 29;
}  // namespace

std::uint32_t SetElementCount(SetBytes set) {
  return set.size() >= kSetHeaderSize ? core::GetLe32(set.data()) : 0;
}

std::uint32_t SetCodedLength(SetBytes set) {
  return set.size() >= kSetHeaderSize ? core::GetLe32(set.data() + 4) : 0;
}

bool IsEmptySet(SetBytes set) { return set.data() == nullptr || SetElementCount(set) == 0; }

bool FitsItsBlock(SetBytes set) {
  if (set.size() < kSetHeaderSize) return false;
  if (SetElementCount(set) == 0) return true;
  return SetCodedLength(set) <= set.size() - kSetHeaderSize;
}

// ---- Reader --------------------------------------------------------------------------------

bool SetRunReader::Bind(SetBytes set) {
  *this = SetRunReader{};
  if (set.data() == nullptr) return true;
  if (!FitsItsBlock(set)) {
    failed_ = true;
    return false;
  }
  if (SetElementCount(set) == 0) return true;
  coded_ = set.data() + kSetHeaderSize;
  length_ = SetCodedLength(set);
  return true;
}

bool SetRunReader::BindAt(SetBytes set, std::uint32_t position) {
  if (!Bind(set)) return false;
  if (position > length_) {
    failed_ = true;
    return false;
  }
  position_ = position;
  return true;
}

bool SetRunReader::Next() {
  if (left_ > 0) return true;
  if (failed_) return false;
  if (literalLeft_ > 0) {
    value_ = coded_[position_++];
    left_ = 1;
    --literalLeft_;
    return true;
  }
  if (position_ >= length_) return false;
  const std::uint8_t control = coded_[position_++];
  if ((control & 0x80) == 0) {
    const std::uint32_t count = control + 1u;
    if (count > length_ - position_) {
      failed_ = true;  // a literal run that claims more than the coded data
      return false;
    }
    value_ = coded_[position_++];
    left_ = 1;
    literalLeft_ = count - 1;
    return true;
  }
  value_ = (control & 0x40) ? 0xFF : 0x00;
  if ((control & 0x20) == 0) {
    left_ = (control & 0x1Fu) + 1u;
    return true;
  }
  if (length_ - position_ < 2) {
    failed_ = true;
    return false;
  }
  left_ = ((std::uint64_t{control & 0x1Fu} << 16) | (std::uint64_t{coded_[position_]} << 8) |
           coded_[position_ + 1]) + 1;
  position_ += 2;
  return true;
}

// ---- Writer --------------------------------------------------------------------------------

SetRunWriter::SetRunWriter(SetBuffer out) : out_(out) {
  const std::size_t block = std::min<std::size_t>(out.size(), SetLimit());
  if (block < kSetHeaderSize) {
    failed_ = true;
    return;
  }
  coded_ = out.data() + kSetHeaderSize;
  capacity_ = block - kSetHeaderSize;
}

void SetRunWriter::Resume(std::size_t position, std::uint64_t members, std::uint64_t bitmapBytes,
                          std::optional<std::size_t> lastLiteral) {
  if (failed_) return;
  if (position > capacity_) {
    Fail();
    return;
  }
  position_ = position;
  members_ = members;
  bitmapBytes_ = bitmapBytes;
  pending_ = Pending::kNone;
  lastIsLiteral_ = lastLiteral.has_value();
  lastLiteralControl_ = lastLiteral.value_or(0);
}

bool SetRunWriter::Fail() {
  failed_ = true;
  // The header tells how far the output came (the search's error box shows it).
  if (out_.size() >= kSetHeaderSize) {
    core::PutLe32(out_.data(), static_cast<std::uint32_t>(members_));
    core::PutLe32(out_.data() + 4, static_cast<std::uint32_t>(position_));
  }
  return false;
}

bool SetRunWriter::Write(std::uint8_t v, std::uint64_t k) {
  if (failed_) return false;
  if (k == 0) return true;
  bitmapBytes_ += k;
  if (bitmapBytes_ > kMaxBitmapBytes) return Fail();
  switch (pending_) {
    case Pending::kNone:
      Start(v, k);
      break;
    case Pending::kLiteral:
      if (k >= 2) {
        // A fill that follows a literal ending in its byte takes that byte along.
        if ((v == 0x00 || v == 0xFF) && v == coded_[position_ + literalLength_]) {
          --literalLength_;
          ++k;
        }
        EmitLiteral();
        Start(v, k);
      } else if ((v == 0x00 || v == 0xFF) && v == coded_[position_ + literalLength_]) {
        // Two equal fill bytes in a row: the last literal byte joins a fill.
        --literalLength_;
        EmitLiteral();
        pending_ = Pending::kFill;
        fillValue_ = v;
        fillLength_ = 2;
      } else {
        AppendLiteral(v);
      }
      break;
    case Pending::kFill:
      if (v == fillValue_) {
        fillLength_ += k;
      } else {
        if (!EmitFill(fillValue_, fillLength_)) return false;
        Start(v, k);
      }
      break;
  }
  return !failed_;
}

// Begins a pending run of k bytes of v. Bytes other than 0x00 and 0xFF only come one at a
// time from the set operations; more are taken as literal bytes.
void SetRunWriter::Start(std::uint8_t v, std::uint64_t k) {
  if (v == 0x00 || v == 0xFF) {
    pending_ = Pending::kFill;
    fillValue_ = v;
    fillLength_ = k;
    return;
  }
  if (position_ + 2 > capacity_) {
    Fail();
    return;
  }
  pending_ = Pending::kLiteral;
  literalLength_ = 1;
  coded_[position_ + 1] = v;
  for (std::uint64_t i = 1; i < k && !failed_; ++i) {
    if (pending_ != Pending::kLiteral) {
      Start(v, k - i);
      return;
    }
    AppendLiteral(v);
  }
}

bool SetRunWriter::AppendLiteral(std::uint8_t v) {
  if (position_ + 1 + literalLength_ + 1 > capacity_) return Fail();
  coded_[position_ + 1 + literalLength_] = v;
  ++literalLength_;
  if (literalLength_ == kMaxLiteralWritten) {
    EmitLiteral();
    pending_ = Pending::kNone;
  }
  return true;
}

void SetRunWriter::EmitLiteral() {
  coded_[position_] = static_cast<std::uint8_t>(literalLength_ - 1);
  for (std::size_t i = 0; i < literalLength_; ++i)
    members_ += static_cast<unsigned>(std::popcount(coded_[position_ + 1 + i]));
  lastIsLiteral_ = true;
  lastLiteralControl_ = position_;
  position_ += 1 + literalLength_;
  literalLength_ = 0;
  pending_ = Pending::kNone;
}

bool SetRunWriter::EmitFill(std::uint8_t v, std::uint64_t length) {
  while (length > 0) {
    const std::uint64_t piece = std::min(length, kMaxFillPiece);
    if (position_ + 3 > capacity_) return Fail();
    if (v == 0xFF) members_ += 8 * piece;
    const std::uint8_t kind = v & 0x40;
    if (piece <= 32) {
      coded_[position_++] = static_cast<std::uint8_t>(kind + 0x80 + piece - 1);
    } else {
      const std::uint64_t p = piece - 1;
      coded_[position_++] = static_cast<std::uint8_t>(kind + 0xA0 + ((p >> 16) & 0x1F));
      coded_[position_++] = static_cast<std::uint8_t>((p >> 8) & 0xFF);
      coded_[position_++] = static_cast<std::uint8_t>(p & 0xFF);
    }
    length -= piece;
  }
  lastIsLiteral_ = false;
  pending_ = Pending::kNone;
  return true;
}

int SetRunWriter::Finish() {
  if (failed_) return kSetOverflow;
  if (pending_ == Pending::kLiteral) {
    EmitLiteral();
  } else if (pending_ == Pending::kFill && fillValue_ == 0xFF) {
    if (!EmitFill(fillValue_, fillLength_)) return kSetOverflow;
  }
  pending_ = Pending::kNone;
  // Trailing zero bytes of the last literal run are not part of the canonical form. The
  // first byte of a literal run the writer made is never zero, so trimming stops there.
  if (lastIsLiteral_) {
    std::size_t count = position_ - lastLiteralControl_ - 1;
    while (count > 1 && coded_[lastLiteralControl_ + count] == 0) --count;
    coded_[lastLiteralControl_] = static_cast<std::uint8_t>(count - 1);
    position_ = lastLiteralControl_ + 1 + count;
  }
  if (members_ > 0xFFFFFFFFu) return kSetOverflow;
  core::PutLe32(out_.data(), static_cast<std::uint32_t>(members_));
  core::PutLe32(out_.data() + 4, static_cast<std::uint32_t>(position_));
  return 0;
}

}  // namespace ql::fulltext
