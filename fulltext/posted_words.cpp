/*
 * Runs the ordinary word collection over a text, but hands the tree a poster that notes each word
 * in memory instead of storing it.
 */
#include "fulltext/posted_words.h"

#include <algorithm>

#include "fulltext/profile_indexing.h"
#include "fulltext/request_word_poster.h"
#include "fulltext/text_readers.h"
#include "fulltext/word_tree.h"

namespace ql::fulltext {
namespace {

constexpr int kSecuritySection = 12;

// Takes the words a pass would post instead of posting them.
class WordRecorder final : public WordPoster {
 public:
  std::uint32_t PostWord(std::string_view word, std::uint32_t, bool removal) override {
    // Removals are ignored, and the linear search keeps the order of first meeting, which a sorted
    // set would lose.
    if (!removal && std::find(words.begin(), words.end(), word) == words.end())
      words.emplace_back(word);
    return 1;
  }
  std::optional<std::string> ReadWordText(std::uint32_t) override { return std::nullopt; }
  std::vector<std::string> words;
};

}  // namespace

std::vector<std::string> PostedWords(std::string_view text, int section) {
  SessionIndexingServices services;
  WordRecorder recorder;
  WordTree tree(services, recorder);
  MemoryTokenReader reader(text);
  TokenBuffer token;
  token.section = section;
  tree.CollectWords(reader, token);
  // The recorder holds its own copies of the words, so the list outlives the tree and can be moved
  // out.
  tree.Free();
  return std::move(recorder.words);
}

std::vector<std::string> PostedSecurityListWords(std::string_view storedList) {
  return PostedWords(SecurityTextToIndex(storedList), kSecuritySection);
}

}  // namespace ql::fulltext
