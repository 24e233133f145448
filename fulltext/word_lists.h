// The three lists of the dataset directory that steer word extraction, loaded into the
// session's FullTextState (a second load replaces them):
//
//   stop.lst      words not indexed, separated by line feed, carriage return, tab or blank;
//                 a byte 0 or 26 ends the list. At most 255 words of at most 17 characters
//                 (a longer word is cut at 17, its 18th character dropped and the rest starts
//                 a new word), upper-cased and kept in collating order.
//   ichar.lst     one line per mapped byte: the byte, a blank, one or two output characters
//                 (neither blank nor tab). Lines of 1 or 2 characters are ignored; at most 10
//                 bytes of a line are looked at; a final byte 26 is dropped.
//   numindex.lst  "ALL" (numbers indexed whole, rule -1) or a decimal n (a document token
//                 whose first n characters are digits is cut to them), above 20 read as 20;
//                 missing: 3.
//
// Each list is read from its first 1,024 bytes (numindex.lst: 10). A word or line that the
// limit cuts through is dropped rather than kept in a shortened form.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fulltext/index_chars.h"

namespace ql::fulltext {

inline constexpr std::size_t kListReadLimit = 1024;
inline constexpr std::size_t kNumericListReadLimit = 10;
inline constexpr std::size_t kMaxStopWords = 255;
inline constexpr std::size_t kMaxStopWordLength = 17;
inline constexpr int kDefaultNumericRule = 3;
inline constexpr int kNumbersWhole = -1;

struct StopWordList {
  std::vector<std::string> words;  // collating order
  bool Contains(std::string_view word) const;
};

// The list's text: `bytes` is what was read, `cut` tells that the file went on beyond it.
// `cutWords` counts the words cut at 17 characters (each one is reported by the loader).
StopWordList ParseStopList(std::span<const std::uint8_t> bytes, bool cut, int* cutWords = nullptr);
// false on a malformed line (the table is then incomplete and must not be used).
bool ParseIndexCharList(std::span<const std::uint8_t> bytes, bool cut, IndexCharTable& table);
// nullopt text: the file is missing.
int ParseNumericRule(std::optional<std::string_view> text);

// Reads a file of the dataset directory: at most `limit` bytes, nullopt when it is missing.
using ListFileReader =
    std::function<std::optional<std::vector<std::uint8_t>>(std::string_view name, std::size_t limit)>;

// LoadIndexingTables: (re)loads the three lists into the session; a missing stop.lst or
// ichar.lst, or a malformed ichar.lst, is fatal (-22). Answers 0. The first form reads
// through the connection (ReadDataFile).
int LoadIndexingTables();
int LoadIndexingTables(const ListFileReader& read);

// The session's numeric rule and stop test (what word collection asks).
int SessionNumericRule();
bool IsSessionStopWord(std::string_view word);

}  // namespace ql::fulltext
