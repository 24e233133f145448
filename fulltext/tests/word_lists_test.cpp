/*
 * Checks how the stop list, index-character list and number rule are parsed, then how they act
 * together on a document. The parser tests pass bytes straight in, with a flag telling whether the
 * read limit cut them. LoadedLists instead feeds named lists to LoadIndexingTables, which fills
 * the shared state, and then runs a text through the token reader and WordTree into a recording
 * poster. Load must therefore come before Index.
 */
#include "fulltext/word_lists.h"

#include <gtest/gtest.h>

#include <map>

#include "fulltext/fulltext_state.h"
#include "fulltext/request_word_poster.h"
#include "fulltext/tests/fulltext_test_support.h"
#include "fulltext/text_readers.h"

namespace ql::fulltext {
namespace {

using Words = std::vector<std::string>;

std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(StopList, WordsAreUpperCasedSortedCutAndCounted) {
  // The byte 0x1A ends the list, so the text behind it gives no word.
  EXPECT_EQ((Words{"AND", "OF", "THE"}), ParseStopList(Bytes("the\r\nof and\x1a" "ignored"), false).words);
  int cuts = 0;
  // 20 letters: the first 17, the 18th dropped, the last two a word of their own.
  const StopWordList cut = ParseStopList(Bytes("abcdefghijklmnopqrst"), false, &cuts);
  EXPECT_EQ((Words{"ABCDEFGHIJKLMNOPQ", "ST"}), cut.words);
  EXPECT_EQ(1, cuts);
  std::string many;
  // Only the first 255 of the 300 words are kept, W1000 to W1254, which makes W1255 the first one
  // left out.
  for (int i = 0; i < 300; ++i) many += "W" + std::to_string(1000 + i) + " ";
  const StopWordList full = ParseStopList(Bytes(many), false);
  ASSERT_EQ(255u, full.words.size());
  EXPECT_EQ("W1000", full.words.front());
  EXPECT_EQ("W1254", full.words.back());
  EXPECT_TRUE(full.Contains("W1100"));
  EXPECT_FALSE(full.Contains("W1255"));
}

TEST(StopList, AWordCutByTheReadLimitIsDropped) {
  // The file went on beyond the bytes read: "ANDROID" must not become the stop word "AND".
  EXPECT_EQ((Words{"OF"}), ParseStopList(Bytes("of and"), true).words);
  // The line end proves that AND is complete, so it stays although the read was cut.
  EXPECT_EQ((Words{"AND", "OF"}), ParseStopList(Bytes("of and\n"), true).words);
}

TEST(IndexCharList, LinesMapOneOrTwoCharactersAndMalformedLinesFail) {
  IndexCharTable table;
  // A line needs one character, one space and then one or two characters. The line xy has no space
  // in second place, yet it is passed over without failing the list.
  ASSERT_TRUE(ParseIndexCharList(Bytes("a A\r\n\xdf SS\nxy\n\x1a"), false, table));
  EXPECT_EQ((std::array<std::uint8_t, 2>{'A', 0}), table.entries['a']);
  EXPECT_EQ((std::array<std::uint8_t, 2>{'S', 'S'}), table.entries[0xDF]);
  EXPECT_EQ((std::array<std::uint8_t, 2>{0, 0}), table.entries['x']);
  for (const char* bad : {"a  A\n", "aXA\n", "a A B\n", "a \tA\n"})
    EXPECT_FALSE(ParseIndexCharList(Bytes(bad), false, table)) << bad;
  // A line cut by the read limit is dropped, not read as a one-character mapping.
  ASSERT_TRUE(ParseIndexCharList(Bytes("a A\n\xdf S"), true, table));
  // This entry held SS after the first parse, so the zeros also show that an old mapping does not
  // outlive later parses.
  EXPECT_EQ((std::array<std::uint8_t, 2>{0, 0}), table.entries[0xDF]);
}

// A missing list gives 3. ALL in either case, with or without a line end, and negative numbers
// give -1, meaning no cut; larger values are capped, so 25 becomes 20.
TEST(NumericRule, MissingAllNumbersAndLimits) {
  const std::map<std::string, int> cases{{"ALL", -1}, {"all\r\n", -1}, {"25", 20}, {"5", 5},
                                         {"0", 0},    {"-4", -1},      {"20", 20}};
  EXPECT_EQ(3, ParseNumericRule(std::nullopt));
  for (const auto& [text, rule] : cases) EXPECT_EQ(rule, ParseNumericRule(text)) << text;
}

// Loads lists from memory and collects a text into a recording poster.
class LoadedLists : public ::testing::Test {
 protected:
  // Writes calls down as text, with + for a posting and - for a removal, so that whole lists can
  // be compared.
  struct Recorder : WordPoster {
    std::uint32_t PostWord(std::string_view word, std::uint32_t, bool removal) override {
      posted.push_back(std::string(removal ? "-" : "+") + std::string(word));
      return 1;
    }
    std::optional<std::string> ReadWordText(std::uint32_t) override { return std::nullopt; }
    Words posted;
  };

  // The files_ map outlives a call, so passing no number rule does not remove one from an earlier
  // Load. The test uses that case first for this reason.
  void Load(std::optional<std::string> numindex) {
    files_["stop.lst"] = "THE\nand\n";
    std::string ichar;
    for (char c = 'a'; c <= 'z'; ++c) ichar += std::string{c, ' ', static_cast<char>(c - 32)} + "\n";
    for (char c = 'A'; c <= 'Z'; ++c) ichar += std::string{c, ' ', c} + "\n";
    for (char c = '0'; c <= '9'; ++c) ichar += std::string{c, ' ', c} + "\n";
    files_["ichar.lst"] = ichar;
    if (numindex) files_["numindex.lst"] = *numindex;
    // The callback plays the file reader: an unknown name gives no value, and a known one gives at
    // most limit bytes.
    ASSERT_EQ(0, LoadIndexingTables([this](std::string_view name, std::size_t limit)
                                        -> std::optional<std::vector<std::uint8_t>> {
      const auto it = files_.find(std::string(name));
      if (it == files_.end()) return std::nullopt;
      return Bytes(it->second.substr(0, limit));
    }));
  }
  Words Index(const std::string& text) {
    SessionIndexingServices services;
    Recorder recorder;
    WordTree tree(services, recorder);
    MemoryFile file(Bytes(text));
    RegionStream stream(file, services);
    TextFileTokenReader reader(stream);
    TokenBuffer token;
    token.section = 1;
    tree.CollectWords(reader, token);
    tree.PostRemovals();
    // Sorting frees the expected lists from the order in which the tree posts.
    std::sort(recorder.posted.begin(), recorder.posted.end());
    return recorder.posted;
  }

  std::map<std::string, std::string> files_;
};

TEST_F(LoadedLists, ADocumentTextPostsItsWordsByTheStopListAndTheNumberRule) {
  const std::string text = "The quick 12345 fox %%5%% jumps ]] over 42 and";
  Load(std::nullopt);
  EXPECT_EQ(3, FullText().numericRule);
  // THE and AND are stop words, and rule 3 cuts 12345 to 123 while 42 fits. The suffix is the
  // section: 5 for JUMPS, and 1 again after ]].
  EXPECT_EQ((Words{"+123%1", "+42%1", "+FOX%1", "+JUMPS%5", "+OVER%1", "+QUICK%1"}), Index(text));
  Load("ALL");
  EXPECT_EQ((Words{"+12345%1", "+42%1", "+FOX%1", "+JUMPS%5", "+OVER%1", "+QUICK%1"}), Index(text));
  // Rule 0 indexes no numbers; it never posts the empty word "%1".
  Load("0");
  EXPECT_EQ((Words{"+FOX%1", "+JUMPS%5", "+OVER%1", "+QUICK%1"}), Index(text));
}

}  // namespace
}  // namespace ql::fulltext
