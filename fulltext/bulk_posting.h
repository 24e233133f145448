// Bulk posting of the rebuild tool (program id 37): instead of one opcode 19 per word and
// document, the words of consecutive documents are collected in memory and posted as one
// request per word and batch of at most 55 documents. The table holds at most 275 words;
// when it is full, or a word has collected 55 numbers, every entry is flushed: its numbers
// sorted, made into a set and posted (with the program id switched to 0 meanwhile so that
// the post goes out and is not collected again).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ql::fulltext {

inline constexpr int kBulkProgramId = 37;
inline constexpr std::size_t kBulkEntries = 275;
inline constexpr std::size_t kBulkNumbers = 55;

struct BulkPostingEntry {
  std::string word;
  std::vector<std::uint32_t> documents;
  bool removal = false;
};

struct BulkPostingTable {
  std::vector<BulkPostingEntry> entries;  // at most kBulkEntries
};

// CollectBulkPosting: takes the document `document` for `word` (flush false), or flushes
// what is held (flush true, word ignored). 0, or 12 when memory ran out or a post failed
// (the table is emptied then).
int CollectBulkPosting(std::string_view word, bool removal, std::uint32_t document, bool flush);
// Whether posts of this program are collected (program id 37).
bool IsBulkPosting();

}  // namespace ql::fulltext
