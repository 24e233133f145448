// The set operations over the run codec. Sets are never expanded to bitmaps: merges walk the
// runs of both inputs, so their cost follows the number of runs.

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

#include "core/byte_order.h"
#include "fulltext/document_set.h"
#include "fulltext/set_codec.h"

namespace ql::fulltext {

namespace {

enum class MergeOp { kOr, kAnd, kAndNot };

std::uint8_t Combine(MergeOp op, std::uint8_t x, std::uint8_t y) {
  switch (op) {
    case MergeOp::kOr:
      return x | y;
    case MergeOp::kAnd:
      return x & y;
    case MergeOp::kAndNot:
      break;
  }
  return static_cast<std::uint8_t>(x & ~y);
}

// Writes every remaining run of `in`; false on a malformed input or an overflow.
bool CopyRemaining(SetRunReader& in, SetRunWriter& out) {
  while (in.Next()) {
    if (!out.Write(in.value(), in.left())) return false;
    in.Take(in.left());
  }
  return !in.failed();
}

// Copies the next n bitmap bytes of `in` (n = 0 copies nothing); a run cut at the boundary
// keeps its rest in the reader. Answers the bytes copied, or -1 on a failure.
long long CopyBytes(SetRunReader& in, SetRunWriter& out, std::uint64_t n) {
  std::uint64_t copied = 0;
  while (copied < n && in.Next()) {
    const std::uint64_t k = std::min(in.left(), n - copied);
    if (!out.Write(in.value(), k)) return -1;
    in.Take(k);
    copied += k;
  }
  if (in.failed()) return -1;
  return static_cast<long long>(copied);
}

int MergeSets(SetBytes a, SetBytes b, SetBuffer out, MergeOp op) {
  SetRunReader x, y;
  if (!x.Bind(a) || !y.Bind(b)) return kSetOverflow;
  SetRunWriter w(out);
  bool hx = x.Next(), hy = y.Next();
  while (hx && hy) {
    const std::uint64_t k = std::min(x.left(), y.left());
    if (!w.Write(Combine(op, x.value(), y.value()), k)) return kSetOverflow;
    x.Take(k);
    y.Take(k);
    if (x.left() == 0) hx = x.Next();
    if (y.left() == 0) hy = y.Next();
  }
  if (x.failed() || y.failed()) return kSetOverflow;
  if (op == MergeOp::kOr || op == MergeOp::kAndNot) {
    if (hx && !CopyRemaining(x, w)) return kSetOverflow;
  }
  if (op == MergeOp::kOr) {
    if (hy && !CopyRemaining(y, w)) return kSetOverflow;
  }
  return w.Finish();
}

// Where a change of bitmap byte `index` can take up the coded data of a set: the start of the
// run before the one that holds the byte (the last run when the set ends before it). A set
// the codec wrote, coded anew from one of its run boundaries, gives what coding it whole
// gives, as long as the run taken up does not begin with the changed byte; so the runs before
// that one are kept as they stand and only the rest is coded again. None when the change is
// in the first run or a run does not have the canonical form: the set is then coded whole.
struct ResumePoint {
  std::uint32_t position = 0;    // the run's control byte in the coded data
  std::uint64_t bitmapStart = 0;  // its first bitmap byte
  std::uint64_t members = 0;      // the members before it
  std::optional<std::size_t> lastLiteral;  // the run before it, when that is a literal run
};

std::optional<ResumePoint> FindResumePoint(SetBytes set, std::uint64_t index) {
  if (IsEmptySet(set) || !FitsItsBlock(set)) return std::nullopt;
  const std::uint8_t* coded = set.data() + kSetHeaderSize;
  const std::uint32_t length = SetCodedLength(set);
  struct Run {
    std::uint32_t position;
    std::uint64_t bitmapStart;
    std::uint64_t membersBefore;
    bool literal;
  };
  std::optional<Run> last, beforeLast;
  std::uint32_t p = 0;
  std::uint64_t bitmap = 0, members = 0;
  auto resumeAt = [&]() -> std::optional<ResumePoint> {
    if (!last) return std::nullopt;
    ResumePoint r{last->position, last->bitmapStart, last->membersBefore, std::nullopt};
    if (beforeLast && beforeLast->literal) r.lastLiteral = beforeLast->position;
    return r;
  };
  while (p < length) {
    const Run run{p, bitmap, members, (coded[p] & 0x80) == 0};
    const std::uint8_t control = coded[p];
    std::uint64_t bytes = 0;
    if (run.literal) {
      const std::uint32_t count = control + 1u;
      if (control > 0x7E || count > length - p - 1 || coded[p + 1] == 0x00 || coded[p + 1] == 0xFF)
        return std::nullopt;
      for (std::uint32_t i = 1; i <= count; ++i) members += static_cast<unsigned>(std::popcount(coded[p + i]));
      bytes = count;
      p += 1 + count;
    } else if ((control & 0x20) == 0) {
      bytes = (control & 0x1Fu) + 1u;
      p += 1;
    } else {
      if (length - p < 3) return std::nullopt;
      bytes = ((std::uint64_t{control & 0x1Fu} << 16) | (std::uint64_t{coded[p + 1]} << 8) | coded[p + 2]) + 1;
      p += 3;
    }
    if (!run.literal && (control & 0x40) != 0) members += 8 * bytes;
    if (run.bitmapStart + bytes > index) return resumeAt();
    bitmap += bytes;
    beforeLast = last;
    last = run;
  }
  return resumeAt();
}

int ChangeMember(SetBytes set, std::uint32_t n, SetBuffer out, bool add) {
  if (n == 0) return kSetOverflow;
  const std::uint8_t bit = static_cast<std::uint8_t>(1u << ((n - 1) & 7));
  const std::uint64_t index = (n - 1) >> 3;
  SetRunReader in;
  SetRunWriter w(out);
  std::uint64_t start = 0;  // the bitmap byte the reader starts at
  const std::optional<ResumePoint> resume = FindResumePoint(set, index);
  if (resume && resume->position + kSetHeaderSize <= std::min<std::size_t>(out.size(), SetLimit())) {
    std::memcpy(out.data() + kSetHeaderSize, set.data() + kSetHeaderSize, resume->position);
    w.Resume(resume->position, resume->members, resume->bitmapStart, resume->lastLiteral);
    if (!in.BindAt(set, resume->position)) return kSetOverflow;
    start = resume->bitmapStart;
  } else if (!in.Bind(set)) {
    return kSetOverflow;
  }
  const long long copied = CopyBytes(in, w, index - start);
  if (copied < 0) return kSetOverflow;
  const std::uint64_t reached = start + static_cast<std::uint64_t>(copied);
  if (reached == index) {
    std::uint8_t value = 0;
    std::uint64_t length = 1;
    if (in.Next()) {
      value = in.value();
      length = in.left();
      in.Take(length);
    } else if (in.failed()) {
      return kSetOverflow;
    }
    const std::uint8_t changed = add ? (value | bit) : static_cast<std::uint8_t>(value & ~bit);
    if (!w.Write(changed, 1)) return kSetOverflow;
    if (length > 1 && !w.Write(value, length - 1)) return kSetOverflow;
    if (!CopyRemaining(in, w)) return kSetOverflow;
  } else if (add) {
    // The set ends before byte `index`: zeros up to it, then the new byte.
    if (!w.Write(0x00, index - reached)) return kSetOverflow;
    if (!w.Write(bit, 1)) return kSetOverflow;
  }
  return w.Finish();
}

}  // namespace

void MakeEmptySet(SetBuffer out) { std::memset(out.data(), 0, kSetHeaderSize); }

int UnionSets(SetBytes a, SetBytes b, SetBuffer out) { return MergeSets(a, b, out, MergeOp::kOr); }

int IntersectSets(SetBytes a, SetBytes b, SetBuffer out) {
  return MergeSets(a, b, out, MergeOp::kAnd);
}

int SubtractSets(SetBytes a, SetBytes b, SetBuffer out) {
  return MergeSets(a, b, out, MergeOp::kAndNot);
}

int AddDocumentToSet(SetBytes set, std::uint32_t n, SetBuffer out) {
  return ChangeMember(set, n, out, true);
}

int RemoveDocumentFromSet(SetBytes set, std::uint32_t n, SetBuffer out) {
  return ChangeMember(set, n, out, false);
}

int BuildSetFromList(std::span<const std::uint32_t> numbers, SetBuffer out) {
  SetRunWriter w(out);
  std::uint64_t current = 0;
  std::uint8_t mask = 0;
  for (const std::uint32_t n : numbers) {
    if (n == 0) return kSetOverflow;
    const std::uint64_t index = (n - 1) >> 3;
    const std::uint8_t bit = static_cast<std::uint8_t>(1u << ((n - 1) & 7));
    if (index < current) return kSetNotAscending;
    if (index == current) {
      // A smaller number after a larger one of the same byte is a descending step too.
      if (mask & static_cast<std::uint8_t>(~((bit << 1) - 1u))) return kSetNotAscending;
      mask |= bit;
      continue;
    }
    if (!w.Write(mask, 1)) return kSetOverflow;
    if (index - current > 1 && !w.Write(0x00, index - current - 1)) return kSetOverflow;
    current = index;
    mask = bit;
  }
  if (mask != 0 && !w.Write(mask, 1)) return kSetOverflow;
  return w.Finish();
}

long ExpandSetToList(SetBytes set, std::span<std::uint32_t> list) {
  if (IsEmptySet(set)) return FitsItsBlock(set) || set.data() == nullptr ? 0 : -1;
  const std::uint32_t count = SetElementCount(set);
  if (count > list.size()) return -1;
  // A first walk checks that the coded data holds exactly the members the header claims, so
  // the second never writes outside the count.
  SetRunReader in;
  if (!in.Bind(set)) return -1;
  std::uint64_t members = 0;
  std::uint64_t byteIndex = 0;
  std::uint64_t largest = 0;
  while (in.Next()) {
    const std::uint8_t v = in.value();
    byteIndex += in.left();
    if (v != 0) {
      members += static_cast<std::uint64_t>(std::popcount(v)) * in.left();
      largest = (byteIndex - 1) * 8 + static_cast<unsigned>(std::bit_width(v));
    }
    in.Take(in.left());
    if (members > count) return -1;
  }
  if (in.failed() || members != count || largest > 0xFFFFFFFFull) return -1;

  in.Bind(set);
  std::size_t slot = count;
  byteIndex = 0;
  while (in.Next()) {
    const std::uint8_t v = in.value();
    if (v == 0) {
      byteIndex += in.left();
    } else {
      for (std::uint64_t i = 0; i < in.left(); ++i, ++byteIndex) {
        for (unsigned bitNo = 0; bitNo < 8; ++bitNo) {
          if (v & (1u << bitNo)) {
            list[--slot] = static_cast<std::uint32_t>(byteIndex * 8 + bitNo + 1);
          }
        }
      }
    }
    in.Take(in.left());
  }
  return static_cast<long>(count);
}

std::uint32_t GetSetSize(SetBytes set) {
  if (set.data() == nullptr || set.size() < kSetHeaderSize) return 0;
  if (SetElementCount(set) == 0) return kSetHeaderSize;
  return SetCodedLength(set) + static_cast<std::uint32_t>(kSetHeaderSize);
}

int CopySet(SetBytes set, SetBuffer out) {
  const std::size_t limit = std::min<std::size_t>(out.size(), SetLimit());
  if (limit < kSetHeaderSize) return kSetOverflow;
  if (IsEmptySet(set)) {
    MakeEmptySet(out);
    return 0;
  }
  if (!FitsItsBlock(set)) return kSetOverflow;
  const std::uint32_t size = GetSetSize(set);
  if (size > limit) return kSetOverflow;
  std::memcpy(out.data(), set.data(), size);
  return 0;
}

}  // namespace ql::fulltext
