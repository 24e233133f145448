/*
 * Turns three small text files into the session's stop words, byte mapping and numeric rule. A
 * loader obtains the bytes through a reader function, hands them to one parser per list and stores
 * the results in the shared FullTextState, from which the two session queries at the end answer.
 * The parsers touch no session state, so they can run on bytes from any source.
 */
#include "fulltext/word_lists.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/char_case.h"
#include "core/client_requests.h"
#include "core/collation.h"
#include "core/fatal_error.h"
#include "core/hooks.h"
#include "core/session_context.h"
#include "fulltext/fulltext_messages.h"
#include "fulltext/fulltext_state.h"

namespace ql::fulltext {

namespace {

bool IsListSeparator(std::uint8_t c) { return c == '\n' || c == '\r' || c == '\t' || c == ' '; }
bool EndsList(std::uint8_t c) { return c == 0 || c == 26; }

// When the file went on beyond the bytes read, the last word or line is incomplete: the
// bytes are shortened to the last separator.
std::span<const std::uint8_t> DropCutTail(std::span<const std::uint8_t> bytes, bool cut,
                                          bool (*separator)(std::uint8_t)) {
  if (!cut) return bytes;
  // A cut text without a single separator or end byte shrinks to nothing.
  std::size_t end = bytes.size();
  while (end > 0 && !separator(bytes[end - 1]) && !EndsList(bytes[end - 1])) --end;
  return bytes.first(end);
}

bool IsLineEnd(std::uint8_t c) { return c == '\n' || c == '\r'; }

}  // namespace

bool StopWordList::Contains(std::string_view word) const {
  const std::string key(word);
  return std::binary_search(words.begin(), words.end(), key,
                            [](const std::string& a, const std::string& b) {
                              // Must stay the same comparison as the sort in ParseStopList, or the
                              // binary search misses words. The key is compared as passed, without
                              // upper-casing.
                              return core::CollateCompare(a.c_str(), b.c_str()) < 0;
                            });
}

StopWordList ParseStopList(std::span<const std::uint8_t> bytes, bool cut, int* cutWords) {
  bytes = DropCutTail(bytes, cut, IsListSeparator);
  StopWordList list;
  std::string word;
  int cuts = 0;
  auto finish = [&] {
    if (!word.empty() && list.words.size() < kMaxStopWords) list.words.push_back(word);
    word.clear();
  };
  for (std::uint8_t c : bytes) {
    if (EndsList(c) || list.words.size() >= kMaxStopWords) break;
    if (IsListSeparator(c)) {
      finish();
      continue;
    }
    // Separators are tested first, so a word of exactly 17 characters is not counted as cut. A run
    // of 40 characters gives characters 1-17, 19-35 and 37-40, with two cuts counted.
    if (word.size() >= kMaxStopWordLength) {
      // The 18th character ends the word and is dropped; what follows is a word of its own.
      ++cuts;
      finish();
      continue;
    }
    word.push_back(static_cast<char>(core::UpperChar(c)));
  }
  // Stores a last word that no separator follows.
  finish();
  std::sort(list.words.begin(), list.words.end(), [](const std::string& a, const std::string& b) {
    return core::CollateCompare(a.c_str(), b.c_str()) < 0;
  });
  if (cutWords) *cutWords = cuts;
  return list;
}

bool ParseIndexCharList(std::span<const std::uint8_t> bytes, bool cut, IndexCharTable& table) {
  // Left in place, a 26 directly after a last line "a b" would be taken as the second output
  // character of a.
  if (!bytes.empty() && bytes.back() == 26) bytes = bytes.first(bytes.size() - 1);
  bytes = DropCutTail(bytes, cut, IsLineEnd);
  table.Clear();
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = start;
    while (end < bytes.size() && !IsLineEnd(bytes[end])) ++end;
    const auto line = bytes.subspan(start, std::min<std::size_t>(end - start, 10));
    start = end + 1;
    // Also passes over the empty line found between the two bytes of a CR LF pair.
    if (line.size() <= 2) continue;
    auto isBlank = [](std::uint8_t c) { return c == ' ' || c == '\t'; };
    // "a b" maps a to b and "a bc" maps it to b and c. A trailing blank, as in "a b ", makes the
    // line malformed and ends the parse.
    if (line.size() > 4 || line[1] != ' ' || isBlank(line[2]) ||
        (line.size() == 4 && isBlank(line[3])))
      return false;
    table.Set(line[0], line[2], line.size() == 4 ? line[3] : 0);
  }
  return true;
}

int ParseNumericRule(std::optional<std::string_view> text) {
  if (!text) return kDefaultNumericRule;
  std::string value(text->substr(0, std::min(text->size(), kNumericListReadLimit)));
  value.erase(std::find(value.begin(), value.end(), '\0'), value.end());
  while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) value.pop_back();
  if (core::CollateCompareNoCase(value.c_str(), "ALL") == 0) return kNumbersWhole;
  // Text that starts with no number gives 0, not the default 3, which is kept for a missing file.
  // "7 x" gives 7 and "25" gives 20.
  const long n = std::strtol(value.c_str(), nullptr, 10);
  // A negative number cuts no token before its start: numbers stay whole.
  if (n < 0) return kNumbersWhole;
  return static_cast<int>(std::min<long>(n, 20));
}

int LoadIndexingTables(const ListFileReader& read) {
  FullTextState& state = FullText();

  // The one byte asked for beyond the limit shows whether the file goes on: 1,024 bytes are a
  // whole list, 1,025 a cut one.
  const auto stop = read("stop.lst", kListReadLimit + 1);
  if (!stop) core::FatalError(-22, MessageText(578) + ": -1");
  const bool stopCut = stop->size() > kListReadLimit;
  int cuts = 0;
  state.stopWords = ParseStopList(std::span(*stop).first(std::min(stop->size(), kListReadLimit)),
                                  stopCut, &cuts);
  for (int i = 0; i < cuts; ++i) core::hooks::ShowErrorBox(MessageText(834).c_str(), 2);

  const auto ichar = read("ichar.lst", kListReadLimit + 1);
  if (!ichar) core::FatalError(-22, MessageText(611) + ": -1");
  IndexCharTable table;
  if (!ParseIndexCharList(std::span(*ichar).first(std::min(ichar->size(), kListReadLimit)),
                          ichar->size() > kListReadLimit, table))
    core::FatalError(-22, MessageText(586) + " : ichar.lst");
  state.indexChars = table;

  // Read without an extra byte, so a longer text is simply shortened to 10 bytes.
  const auto numbers = read("numindex.lst", kNumericListReadLimit);
  std::optional<std::string_view> text;
  if (numbers) text = std::string_view(reinterpret_cast<const char*>(numbers->data()), numbers->size());
  state.numericRule = ParseNumericRule(text);
  // The context's copy is refreshed only when a context exists; the rule lies between -1 and 20
  // and fits the 16-bit word.
  if (core::ContextExists())
    core::SetContextWord(core::kCtxNumberWordLength, static_cast<std::int16_t>(state.numericRule));
  state.tablesLoaded = true;
  return 0;
}

int LoadIndexingTables() {
  return LoadIndexingTables([](std::string_view name, std::size_t limit)
                                -> std::optional<std::vector<std::uint8_t>> {
    std::vector<std::uint8_t> buffer(limit, 0);
    const long got = core::ReadDataFile(name, buffer);
    if (got < 0 || got > static_cast<long>(limit)) return std::nullopt;
    // The size must be the count actually read: at full buffer size, every stop.lst and ichar.lst
    // would look cut.
    buffer.resize(static_cast<std::size_t>(got));
    return buffer;
  });
}

// Neither query triggers a load, so LoadIndexingTables has to run first for the files to count.
int SessionNumericRule() { return FullText().numericRule; }
bool IsSessionStopWord(std::string_view word) { return FullText().stopWords.Contains(word); }

}  // namespace ql::fulltext
