// The executing side of the full-text index: the posting update of one word (opcode 19) and
// the term search (opcode 18) over WORDS and ps.kdt. The formats are those of word_record.h
// and posting_files.h; the request of opcode 19 is
//
//    0  u32       WORDS record number of the word, 0 = unknown (looked up by key)
//    4  byte      1 remove the documents, 0 add them
//    5  21 bytes  word text, zero-terminated
//   26  ...       document set; the single-document form (element count 0, the number in
//                 the second word) is the usual case
//
// The WORDS record is locked (its 28 bytes at 10 + (n - 1) x 28 of words.dat) for the whole
// update and reread under the lock; a record that is no longer live, or holds another word,
// is looked up again by key. The end of ps.kdt is claimed under the header lock of words.dat.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "fulltext/word_record.h"

namespace ql::fulltext {

inline constexpr std::size_t kWordPostHeaderSize = 26;
inline constexpr std::uint32_t kLargestSingleDocument = 99999999;

// Statuses of the update.
namespace post_status {
inline constexpr int kDone = 0;
inline constexpr int kDeleteFailed = 3;
inline constexpr int kIoFailure = 8;
inline constexpr int kWriteFailed = 9;
inline constexpr int kDamaged = 10;
inline constexpr int kOutOfMemory = 12;
inline constexpr int kTooLarge = 14;
}  // namespace post_status

// The work blocks of the posting update, kept for the session so that an update neither
// allocates nor clears its two set-sized blocks.
struct PostingWork {
  std::vector<std::uint8_t> old, next;
};

// UpdateWordPosting: the header (its record number filled in on success, 0 when the word's
// record went away) followed by the set. The status; its message in LastErrorText.
int UpdateWordPosting(std::span<std::uint8_t> headerAndSet);

// The slot size for a set of `setSize` bytes at step k: the set plus 2^k bytes, at most the
// set limit, and at most 32,008 when the set fits in that.
std::uint32_t SlotSize(std::uint32_t setSize, int step);

// ReadPosting: the word's documents as a set (the one-member set in the single-document
// form), or nullopt when it cannot be read or is damaged.
std::optional<std::vector<std::uint8_t>> ReadPosting(const WordRecord& record);

// FindWordPostings: the set of the documents of every word matching the term (at most 20
// characters, in stored word form, with its section suffix), written into `out`; its length,
// or -1 when nothing matched or the search failed.
long FindWordPostings(const std::uint8_t* term, std::span<std::uint8_t> out);

// Wildcard match of a word text: '?' one character, '*' any run; each '%'-separated part of
// the pattern matches the same part of the word (a pattern without '%' any section).
bool MatchWordPattern(std::string_view pattern, std::string_view word);

}  // namespace ql::fulltext
