/*
 * Finds and reads the indexable text of the newer kind of word-processor file. Text kept in
 * summary packets is converted to the byte codes of the document text and set up to be read ahead
 * of the document area. After that the text is taken byte by byte: each code consumes its own
 * arguments, and embedded text is pushed on the stream as a region. A count of open hidden
 * passages lasts from call to call; while it is above zero characters are dropped, but codes are
 * still read through to keep the stream in step.
 */
#include <algorithm>
#include <vector>

#include "core/byte_order.h"
#include "fulltext/kw_readers.h"

namespace ql::fulltext {

namespace {
constexpr std::uint64_t kPacketEntrySize = 14;
constexpr std::uint8_t kSkipPacket = 8;
constexpr std::uint8_t kSummaryPacket = 18;
constexpr std::uint8_t kReferencePacket = 27;
constexpr std::uint16_t kHiddenRecord = 0x0004;
}  // namespace

KwPacketIndex::KwPacketIndex(ByteFile& file, const KwHeader& header) : file_(file) {
  offset_ = header.packetIndex;
  std::uint8_t head[kPacketEntrySize];
  if (file.ReadAt(offset_, head, sizeof head) != static_cast<long>(sizeof head)) return;
  // The count claimed by the head is cut to the entries the file has room for: an index at 16 in a
  // file of 100 bytes gives (100 - 16) / 14 = 6. The full read above ensures that the subtraction
  // cannot wrap.
  const std::uint64_t fits = (file.Size() - offset_) / kPacketEntrySize;
  count_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(core::GetLe16(head + 2), fits));
}

KwPacketIndex::Location KwPacketIndex::Locate(std::uint32_t n, std::uint8_t wantedType) const {
  return LocateOnce(n, wantedType, true);
}

KwPacketIndex::Location KwPacketIndex::LocateOnce(std::uint32_t n, std::uint8_t wantedType,
                                                  bool followReference) const {
  // Entry 0 is the index's own head, so packets count from 1. Callers recognise the empty answer
  // by its size of 0.
  if (n == 0 || n >= count_) return {};
  std::uint8_t e[kPacketEntrySize];
  if (file_.ReadAt(offset_ + n * kPacketEntrySize, e, sizeof e) != static_cast<long>(sizeof e))
    return {};
  std::uint8_t type = e[1];
  const std::uint32_t skip = core::GetLe32(e + 2);
  const auto size = static_cast<std::int32_t>(core::GetLe32(e + 6));
  const std::uint32_t data = core::GetLe32(e + 10);
  if (size <= 0) return {};
  // Type 0 falls to the default case and finds nothing. A wanted type of 0 accepts whichever kind
  // the switch knows.
  if (wantedType != 0 && type != wantedType) type = 0;
  Location at;
  switch (type) {
    case kSkipPacket:
      // The first skip bytes are left out: data 100, size 20 and skip 6 give position 106 and size
      // 14. A skip of the whole size or more would wrap the subtraction.
      if (skip >= static_cast<std::uint32_t>(size)) return {};
      at = {std::uint64_t{data} + skip, static_cast<std::uint32_t>(size) - skip};
      break;
    case kSummaryPacket:
      at = {data, static_cast<std::uint32_t>(size)};
      break;
    case kReferencePacket: {
      // One level of redirection: a reference to a reference finds nothing.
      std::uint8_t ref[2];
      if (!followReference || size < 4 || file_.ReadAt(std::uint64_t{data} + 2, ref, 2) != 2)
        return {};
      return LocateOnce(core::GetLe16(ref), 0, false);
    }
    default:
      return {};
  }
  const std::uint64_t fileSize = file_.Size();
  if (at.position >= fileSize) return {};
  // A size that runs past the end is cut: 50 bytes claimed at 480 in a file of 500 become 20.
  at.size = static_cast<std::uint32_t>(std::min<std::uint64_t>(at.size, fileSize - at.position));
  return at;
}

void FindKwNewText(RegionStream& stream, const KwPacketIndex& index, const KwHeader& header,
                   TokenBuffer& token) {
  // Many index entries may point at the same bytes, so reading is held to a budget that depends on
  // the file's size.
  BudgetedFile file(stream.file(), ReadBudgetFor(stream.FileSize()));
  const std::uint64_t documentArea = std::min<std::uint64_t>(header.documentArea, file.Size());
  // Packets may overlap; the converted text never grows past this.
  const std::size_t cap = static_cast<std::size_t>(4 * file.Size() + 65536);
  std::vector<std::uint8_t> converted;
  bool found = false;
  for (std::uint32_t n = 1; n < index.count() && converted.size() < cap && !file.exhausted();
       ++n) {
    const auto at = index.Locate(n, kSummaryPacket);
    if (at.size == 0) continue;
    std::vector<std::uint8_t> data(at.size);
    const long got = file.ReadAt(at.position, data.data(), at.size);
    if (got <= 0) continue;
    data.resize(static_cast<std::size_t>(got));
    found = true;
    std::size_t p = 0;
    // A record is a head of 8 bytes, with the whole length at 0 and the flags at 4, then
    // characters of two bytes. A length below 8 ends the packet; a length of 0 would leave p where
    // it is for ever.
    while (p + 8 <= data.size() && converted.size() < cap) {
      const std::size_t length = core::GetLe16(&data[p]);
      const std::uint16_t flags = core::GetLe16(&data[p + 4]);
      if (length < 8) break;
      const std::size_t end = std::min(p + length, data.size());
      if ((flags & kHiddenRecord) == 0) {
        for (std::size_t q = p + 8; q + 1 < end; q += 2) {
          const std::uint8_t low = data[q], high = data[q + 1];
          // The bytes 0x29, 0x04 become F0 29 04 F0, which TakeCode reads as code, set and closing
          // byte. With a high byte of 0, 'A' stays 0x41, while blanks, control codes and bytes
          // from 128 become 128, which ends a word.
          if (high != 0) {
            converted.insert(converted.end(), {0xF0, low, high, 0xF0});
          } else {
            converted.push_back(low <= 32 || low >= 128 ? 128 : low);
          }
        }
      }
      p += length;
    }
  }
  stream.Seek(documentArea);
  if (found && !converted.empty())
    stream.PushMemoryRegion(std::move(converted), documentArea, token.text);
}

void KwNewTokenReader::SkipTo(std::uint64_t position) {
  // Moves forward only; for a position already passed the unsigned difference would wrap.
  if (position > stream_.Position()) Skip(static_cast<long long>(position - stream_.Position()));
}

bool KwNewTokenReader::ReadGroupHead(int& subcode, std::uint64_t& groupEnd, long long& length) {
  subcode = Next();
  const int word = ReadWord();
  if (subcode < 0 || word < 0) return false;
  // The length counts the four bytes of the head itself (code, subcode and length word), so a
  // length of 20 puts the group's end 16 bytes further on.
  length = word;
  groupEnd = stream_.Position() + static_cast<std::uint64_t>(std::max(0LL, length - 4));
  return true;
}

void KwNewTokenReader::PushText(long long length, std::uint64_t groupEnd, TokenBuffer& token) {
  const std::uint64_t at = stream_.Position();
  // Callers pass the group's length less 8: a length of 20 gives 12 bytes of text, and reading
  // resumes at groupEnd, past the rest. Text that is empty or would cross groupEnd is dropped with
  // its group.
  if (length <= 0 || at + static_cast<std::uint64_t>(length) > groupEnd) {
    SkipTo(groupEnd);
    return;
  }
  stream_.PushRegion(static_cast<std::uint32_t>(length), 0, groupEnd, token.text);
}

// Handles one byte of the text; answers true when it ends the word.
bool KwNewTokenReader::TakeCode(int c, TokenBuffer& token) {
  const bool hidden = hidden_ > 0;
  if (c >= 0x01 && c <= 0x20) {
    if (hidden) return false;
    return TakeExtendedChar(token, MapKwNewSmallCode(static_cast<std::uint8_t>(c)));
  }
  if (c >= 0xD0 && c <= 0xEF) {
    int subcode = 0;
    std::uint64_t end = 0;
    long long length = 0;
    // The head is read in hidden text too, since the group's end is needed to step over it.
    if (!ReadGroupHead(subcode, end, length)) return true;
    switch (c) {
      case 0xD0:
        SkipTo(end);
        return true;
      case 0xD3:
        SkipTo(end);
        return subcode >= 11 && subcode <= 13;
      case 0xD4:
        if (subcode == 29 && !hidden) PushText(length - 8, end, token); else SkipTo(end);
        return false;
      case 0xD6:
        if (!hidden) {
          Skip(1);
          PushText(length - 8, end, token);
        } else {
          SkipTo(end);
        }
        return false;
      case 0xD7:
        if ((subcode == 0 || subcode == 2) && !hidden) PushText(length - 8, end, token);
        else SkipTo(end);
        return false;
      case 0xDA:
        SkipTo(end);
        // An even subcode opens a hidden passage and an odd one closes it; the count lets passages
        // nest.
        hidden_ += (subcode & 1) ? -1 : 1;
        return false;
      case 0xDF:
        if (subcode < 3 && !hidden) {
          Skip(1);
          const int count = Next();
          std::vector<std::uint16_t> packets;
          // The group's end bounds the list as well, in case the count byte claims more numbers
          // than the group holds.
          for (int i = 0; i < count && stream_.Position() + 2 <= end; ++i) {
            const int n = ReadWord();
            if (n < 0) break;
            packets.push_back(static_cast<std::uint16_t>(n));
          }
          SkipTo(end);
          // Each packet returns to where the one before it starts, so they read in order.
          for (auto it = packets.rbegin(); it != packets.rend(); ++it) {
            // With packets 5 and 6 in a group ending at 900, 6 is pushed first and returns to 900,
            // then 5 returns to the start of 6. Reading goes 5, 6, 900.
            const std::uint64_t back = stream_.Position();
            const auto at = index_.Locate(*it, 0);
            if (at.size == 0) continue;
            stream_.Seek(at.position);
            stream_.PushRegion(at.size, 0, back, token.text);
          }
        } else {
          SkipTo(end);
        }
        return false;
      case 0xE0:
        SkipTo(end);
        return true;
      default:
        SkipTo(end);
        return false;
    }
  }
  switch (c) {
    case 0xF0: {
      const int code = Next();
      const int set = Next();
      // All three bytes are consumed before the hidden test, or they would be taken as text.
      if (code < 0 || set < 0 || Next() < 0) return true;
      if (hidden) return false;
      return TakeExtendedChar(token, MapKwChar(static_cast<std::uint8_t>(set),
                                               static_cast<std::uint8_t>(code)));
    }
    case 0xF1: {
      const int e = Next();
      Skip(3);
      if (e == 0) ++hidden_;
      if (e == 1) --hidden_;
      return false;
    }
    // The skips leave out the code byte already taken, so 0xF2 is three bytes in all. These codes
    // leave the word open.
    case 0xF2: case 0xF3: case 0xF4: case 0xF5: Skip(2); return false;
    case 0xF6: case 0xF7: case 0xF8: Skip(3); return false;
    case 0xF9: case 0xFA: Skip(4); return false;
    case 0xFB: case 0xFC: Skip(5); return false;
    case 0xFD: case 0xFE: Skip(7); return false;
    case 0xFF: return false;
    default:
      break;
  }
  if (hidden) return false;
  if (c < 0x80) {
    bool full = false;
    const bool mapped = AppendMapped(token, static_cast<std::uint8_t>(c), full);
    return full || !mapped;
  }
  // Of the bytes left, these end the word; the others, such as 0x82, are dropped and the word goes
  // on.
  return c == 0x80 || c == 0x81 || c == 0x84 || c == 0x89 || (c >= 0xB4 && c <= 0xCF);
}

}  // namespace ql::fulltext
