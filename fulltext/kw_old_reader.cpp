/*
 * Finds and reads the indexable text of the older kind of word-processor file. The start of the
 * text is found by following a chain of index blocks to a summary packet; when one is usable, its
 * text is read first and the stream then skips on to the document area. From there the text is
 * taken byte by byte, each code consuming its arguments. Groups that hold text of their own push
 * it as a region bounded by the group, with the trailing bytes skipped afterwards.
 */
#include <set>
#include <string>

#include "core/byte_order.h"
#include "fulltext/fulltext_messages.h"
#include "fulltext/kw_readers.h"

namespace ql::fulltext {

namespace {
constexpr std::uint16_t kIndexBlockType = 0xFFFB;
constexpr std::uint16_t kSummaryPacket = 1;
constexpr std::uint64_t kFirstIndexBlock = 16;
constexpr std::uint64_t kEntrySize = 10;
}  // namespace

void FindKwOldText(RegionStream& stream, const KwHeader& header, TokenBuffer& token) {
  BudgetedFile file(stream.file(), ReadBudgetFor(stream.FileSize()));
  const std::uint64_t size = file.Size();
  const std::uint64_t documentArea = std::min<std::uint64_t>(header.documentArea, size);
  std::set<std::uint64_t> seen;
  std::uint64_t block = kFirstIndexBlock;
  bool found = false;
  std::uint32_t packetLength = 0, packetOffset = 0;
  // The chain ends at a block of another type, an offset outside the file or one seen before.
  while (!found && block != 0 && block + kEntrySize <= size && seen.insert(block).second) {
    std::uint8_t head[kEntrySize];
    if (file.ReadAt(block, head, sizeof head) != static_cast<long>(sizeof head)) break;
    if (core::GetLe16(head) != kIndexBlockType) break;
    const std::uint16_t entries = core::GetLe16(head + 2);
    // Slot 0 is the block's head and is included in the count: 5 entries in the block at 16 lie at
    // 26, 36, 46 and 56. Type 0 ends this block only; the chain goes on.
    for (std::uint32_t i = 1; i < entries; ++i) {
      std::uint8_t e[kEntrySize];
      const std::uint64_t at = block + i * kEntrySize;
      if (at + kEntrySize > size || file.ReadAt(at, e, sizeof e) != static_cast<long>(sizeof e))
        break;
      const std::uint16_t type = core::GetLe16(e);
      if (type == 0) break;
      if (type == kSummaryPacket) {
        packetLength = core::GetLe32(e + 2);
        packetOffset = core::GetLe32(e + 6);
        found = true;
        break;
      }
    }
    std::uint32_t next = core::GetLe32(head + 6);
    block = next;
  }
  if (found && packetOffset < size) {
    // The summary's text follows the zero-terminated string at the packet's start.
    std::uint8_t buffer[256];
    std::uint64_t n = 0;
    bool terminated = false;
    // Leaves n at the index of the zero byte, which is the string's length. The string may be
    // longer than one buffer, but not longer than the packet.
    while (!terminated && n < packetLength) {
      const long got = file.ReadAt(packetOffset + n, buffer, sizeof buffer);
      if (got <= 0) break;
      for (long i = 0; i < got && n < packetLength; ++i, ++n) {
        if (buffer[i] == 0) {
          terminated = true;
          break;
        }
      }
    }
    // Length and skip are chosen so that reading ends exactly at the document area. A packet at
    // 100 of 60 bytes with a string of 4 starts its text at 105 and has 60 - 4 - 16 = 40 bytes, up
    // to 145; for a document area at 200 the skip is 200 - 160 + 15 = 55.
    const long long length = static_cast<long long>(packetLength) - static_cast<long long>(n) - 16;
    const long long skip = static_cast<long long>(documentArea) -
                           (static_cast<long long>(packetOffset) + packetLength) + 15;
    const std::uint64_t start = packetOffset + n + 1;
    // A negative skip would mean that the packet runs too far into the document area; the summary
    // is then left out and the text starts at the document area.
    if (terminated && length > 0 && skip >= 0 && start <= size) {
      stream.Seek(start);
      stream.PushRegion(static_cast<std::uint32_t>(length), static_cast<std::uint32_t>(skip), 0,
                        token.text);
      return;
    }
  }
  stream.Seek(documentArea);
}

void KwOldTokenReader::SkipTo(std::uint64_t position) {
  if (position > stream_.Position()) Skip(static_cast<long long>(position - stream_.Position()));
}

void KwOldTokenReader::PushInGroup(long long length, std::uint32_t skipAfter,
                                   std::uint64_t groupEnd, TokenBuffer& token) {
  const std::uint64_t at = stream_.Position();
  // The trailing bytes count too: text and skipAfter must both fit before groupEnd, else the rest
  // of the group is passed over unread.
  if (length <= 0 || at + static_cast<std::uint64_t>(length) + skipAfter > groupEnd) {
    SkipTo(groupEnd);
    return;
  }
  stream_.PushRegion(static_cast<std::uint32_t>(length), skipAfter, 0, token.text);
}

// Handles one byte of the text; answers true when it ends the word.
bool KwOldTokenReader::TakeCode(int c, TokenBuffer& token) {
  switch (c) {
    case 0xC0: {
      const int code = Next();
      const int set = Next();
      if (code < 0 || set < 0 || Next() < 0) return true;
      return TakeExtendedChar(token, MapKwChar(static_cast<std::uint8_t>(set),
                                               static_cast<std::uint8_t>(code)));
    }
    // The codes up to 0xC7 have fixed lengths, and the skip leaves out the code byte: 0xC1 takes
    // nine bytes in all. The first three end the word; the rest leave it open.
    case 0xC1: Skip(8); return true;
    case 0xC2: Skip(10); return true;
    case 0xC6: Skip(5); return true;
    case 0xC3:
    case 0xC4: Skip(2); return false;
    case 0xC5: Skip(4); return false;
    case 0xC7: Skip(6); return false;
    default:
      break;
  }
  if (c >= 0xD0) {
    const int subcode = Next();
    const int length = ReadWord();
    if (subcode < 0 || length < 0) return true;
    // The length here counts only what follows the length word, unlike the newer kind, whose
    // length includes the head.
    const std::uint64_t groupEnd = stream_.Position() + static_cast<std::uint64_t>(length);
    const long long l = length;
    switch (c) {
      case 0xD4:
        if (subcode == 4 && l >= 2) {
          Skip(2);
          // The parts add up to the group: for a length of 20, 2 bytes skipped, 14 of text and 4
          // trailing. The other groups with text keep the same balance.
          PushInGroup(l - 6, 4, groupEnd, token);
        } else {
          Skip(l);
        }
        return false;
      case 0xD5:
        if (l - 22 > 0) {
          Skip(18);
          PushInGroup(l - 22, 4, groupEnd, token);
        } else {
          Skip(l);
        }
        return false;
      case 0xD6:
        if (subcode == 0 && l >= 4) {
          Skip(3);
          const int f = Next();
          if (f < 0) return true;
          // Tests that the variable part fits before skipping it. With f = 3 and a length of 40, 4
          // + 17 bytes come first, then 40 - 6 - 19 = 15 of text and 4 trailing.
          if (4 + 2LL * f + 11 > l) {
            SkipTo(groupEnd);
          } else {
            Skip(2LL * f + 11);
            PushInGroup(l - 2LL * f - 19, 4, groupEnd, token);
          }
        } else if (subcode == 1 && l >= 7) {
          Skip(7);
          PushInGroup(l - 11, 4, groupEnd, token);
        } else {
          Skip(l);
        }
        return false;
      case 0xD9:
        if (subcode == 2 && l >= 3) {
          Skip(3);
          PushInGroup(l - 7, 4, groupEnd, token);
        } else {
          Skip(l);
        }
        return false;
      case 0xDA:
        if (subcode < 5 && l >= 117) {
          Skip(115);
          const int f = ReadWord();
          if (f < 0) return true;
          bool pushed = false;
          std::uint64_t bound = groupEnd;
          // After 117 bytes of head and with 4 trailing, l - 121 bytes of text remain, of which
          // the first f are the caption. With l = 200 and f = 30 the whole text is 79 bytes: 30 of
          // caption and 49 after it.
          if (l - f - 121 > 0) {
            const std::uint64_t at = stream_.Position();
            PushInGroup(l - 121, 4, groupEnd, token);
            pushed = true;
            // The end of the outer region, taken from the position before the push; the caption
            // must stay inside it.
            bound = at + static_cast<std::uint64_t>(l - 121);
          }
          if (f > 0) {
            if (l == f + 121) {
              PushInGroup(f, 4, groupEnd, token);
            } else if (pushed) {
              // Pushed on top of the outer region, so the caption is read first and the outer text
              // goes on behind it. It has no trailing bytes of its own, hence the 0.
              PushInGroup(f, 0, bound, token);
            } else {
              SkipTo(groupEnd);  // a caption longer than its group
            }
          } else if (l == 121) {
            // Neither caption nor text: only the 4 trailing bytes are left.
            Skip(4);
          } else if (!pushed) {
            SkipTo(groupEnd);
          }
        } else {
          Skip(l);
        }
        return false;
      case 0xDC:
        Skip(l);
        return true;
      default:
        Skip(l);
        return false;
    }
  }
  bool full = false;
  // The mapping is tried first, so the rules below see only bytes that gave no character.
  if (AppendMapped(token, static_cast<std::uint8_t>(c), full)) return full;
  // Only 0xC8 to 0xCF can arrive here, the codes around them being handled above. The code is
  // reported by number and the word goes on.
  if (c >= 0xC0) {
    stream_.services().ReportIndexingError(MessageText(message::kUnknownKwCode) + " " +
                                           std::to_string(c));
    return false;
  }
  return c < 0x80 || c == 140 || c == 143 || c == 144 || c == 160 || c == 169 || c == 170 ||
         c == 171;
}

}  // namespace ql::fulltext
