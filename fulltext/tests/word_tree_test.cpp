/*
 * Runs text through the token readers into a WordTree and compares what the tree posts with the
 * words expected. FakePoster keeps added and removed words in posting order, so the tests check
 * sequence as well as content. A posted text is the word in index characters, a percent sign and
 * the section, such as KEEP%1. The usual steps are to load an old word list, collect text and then
 * post removals. Other tests push the tree to its word, memory and abort limits, or fill it with
 * InsertWord to check the walk orders.
 */
#include "fulltext/word_tree.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdio>
#include <map>

#include "core/guarded_allocator.h"
#include "core/localised_words.h"
#include "fulltext/tests/fulltext_test_support.h"
#include "fulltext/text_readers.h"

namespace ql::fulltext {
namespace {

using testing::FakeServices;
using Words = std::vector<std::string>;

// Stands in for the word index: it logs each posting and hands out record numbers, so a test can
// turn words into numbers and the tree can turn numbers back into words.
class FakePoster : public WordPoster {
 public:
  std::uint32_t PostWord(std::string_view word, std::uint32_t recordNumber, bool removal) override {
    (removal ? removed : added).emplace_back(word);
    // A caller that already knows the number gets it back, and the word is not entered in records.
    // Number 0 asks for a lookup: the first unknown word gets 1, the next 2, and a repeated word
    // keeps its number.
    if (recordNumber != 0) return recordNumber;
    auto [it, isNew] = records.try_emplace(std::string(word), nextRecord);
    if (isNew) ++nextRecord;
    return it->second;
  }
  std::optional<std::string> ReadWordText(std::uint32_t recordNumber) override {
    // The map is keyed by word, so the way back from number to word is a linear search; an unknown
    // number gives nullopt.
    for (const auto& [word, number] : records)
      if (number == recordNumber) return word;
    return std::nullopt;
  }
  Words added, removed;
  std::map<std::string, std::uint32_t> records;
  std::uint32_t nextRecord = 1;
};

class WordTreeTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::LoadTestIndexChars(); }

  // Takes the file route, where a token may reach 100 characters; Collect takes the memory route,
  // which cuts at 20. A negative section marks the text as old content.
  void CollectFile(const std::string& text, int section) {
    MemoryFile file(std::vector<std::uint8_t>(text.begin(), text.end()));
    RegionStream stream(file, services);
    TextFileTokenReader reader(stream);
    TokenBuffer token;
    token.section = section;
    tree.CollectWords(reader, token);
  }
  void Collect(const std::string& text, int section) {
    MemoryTokenReader reader(text);
    TokenBuffer token;
    token.section = section;
    tree.CollectWords(reader, token);
  }
  // The old word list of a document: WORDS records of the given words.
  std::vector<std::uint8_t> WordList(const Words& words) {
    std::vector<std::uint32_t> numbers;
    for (const auto& w : words) numbers.push_back(poster.PostWord(w, 0, false));
    // The postings made to obtain numbers must not count as results. This also forgets words
    // collected earlier, so a test builds its old list before it collects.
    poster.added.clear();
    std::sort(numbers.begin(), numbers.end());
    std::vector<std::uint8_t> set(SetLimit());
    EXPECT_EQ(BuildSetFromList(numbers, set), 0);
    return set;
  }
  Words InOrder() {
    Words out;
    tree.WalkWordTree([&](const WordTreeNode& n) { out.push_back(n.word); return 0; }, 1);
    return out;
  }

  FakeServices services;
  FakePoster poster;
  // The tree is built from services and poster, so both must be declared before it.
  WordTree tree{services, poster};
};

// KEEP is in both contents and is neither added nor removed, the second "new" posts nothing, and
// GONE is the one removal. GONE still has a node in the walk but is not part of the count of 2.
TEST_F(WordTreeTest, PostsNewWordsOnceAndRemovesOnlyWhatWentAway) {
  tree.LoadOldWordList(WordList({"KEEP%1", "GONE%1"}));
  Collect("new keep new", 1);
  EXPECT_EQ(poster.added, (Words{"NEW%1"}));
  EXPECT_EQ(tree.PostRemovals(), 0);
  EXPECT_EQ(poster.removed, (Words{"GONE%1"}));
  EXPECT_EQ(InOrder(), (Words{"GONE%1", "KEEP%1", "NEW%1"}));
  EXPECT_EQ(tree.newWordCount(), 2);
}

TEST_F(WordTreeTest, AWordOfNewContentIsNeverTurnedIntoARemoval) {
  // A changed field: the new value is met first, then the old value names the same word.
  const auto oldList = WordList({"FRESH%2"});
  Collect("shared fresh", 2);
  // Section -2 names the same words as section 2. SHARED is already there as new content, so only
  // STALE may become a removal; the old list loaded afterwards must not turn FRESH into one
  // either.
  Collect("shared stale", -2);
  tree.LoadOldWordList(oldList);
  tree.PostRemovals();
  EXPECT_EQ(poster.added, (Words{"SHARED%2", "FRESH%2"}));
  EXPECT_EQ(poster.removed, (Words{"STALE%2"}));
}

TEST_F(WordTreeTest, TokensBecomeWordTexts) {
  services.stopWords = {"THE"};
  // The 25-letter word has to come from a file: the memory reader would split it after 20 letters
  // and yield a second word, UVWXY. Here it arrives whole and is cut to 17 letters, and 12345 is
  // cut to 123.
  CollectFile("the 12345 12 abcdefghijklmnopqrstuvwxy", 1);
  Collect("oeffentlich", 12);
  // The marker replaces section 5. Its nine digits and the percent sign take 10 characters, so
  // just 10 letters of the word remain in a text of 20.
  CollectFile("%%123456789%%abcdefghijklmnopqrstuvwxy", 5);
  EXPECT_EQ(poster.added, (Words{"123%1", "12%1", "ABCDEFGHIJKLMNOPQ%1", "PUBLIC%12",
                                 "ABCDEFGHIJ%123456789"}));
  for (const auto& w : poster.added) EXPECT_LE(w.size(), WordTree::kMaxWordText);
  poster.added.clear();
  tree.Free();
  // With -1 the digits of 12345 are kept whole; with 0, set further down, the number 777 is not
  // posted at all.
  services.numericRule = -1;
  Collect("12345 x 2024", 1);
  Collect("12345", 3);  // the rule applies to document text only
  services.numericRule = 0;
  Collect("777 y", 1);
  EXPECT_EQ(poster.added, (Words{"12345%1", "X%1", "2024%1", "12345%3", "Y%1"}));
}

TEST(IndexingServicesTest, SecurityWordsTakeTheirStoredForm) {
  core::SetLocalisedStringSource([](int id) {
    return id == 3647 ? std::string("Oeffentlich") : id == 3649 ? std::string("Prive") : std::string();
  });
  BoxIndexingServices services;
  EXPECT_EQ(services.DelocaliseSecurityWord("OEFFENTLICH"), "PUBLIC");
  EXPECT_EQ(services.DelocaliseSecurityWord("PRIVE"), "PRIVATE");
  EXPECT_EQ(services.DelocaliseSecurityWord("OTHER"), "OTHER");
  // Replaces the test's source with one that answers "message" and the number, the form in which
  // the limit tests expect their errors.
  core::SetLocalisedStringSource([](int id) { return "message " + std::to_string(id); });
}

TEST_F(WordTreeTest, TheWordLimitStopsThePassOnce) {
  std::string text;
  // Five words more than the limit, all different, so that the error has several chances to be
  // raised but must appear once.
  for (int i = 0; i < WordTree::kWordLimit + 5; ++i) text += "w" + std::to_string(i) + " ";
  tree.LoadOldWordList(WordList({"OLD%1"}));
  Collect(text, 1);
  EXPECT_EQ(services.errors, (Words{"message 521"}));
  EXPECT_TRUE(tree.stopped());
  // OLD%1 has a node as well, yet the full number of new words goes out: old words do not use up
  // the limit.
  EXPECT_EQ(poster.added.size(), static_cast<std::size_t>(WordTree::kWordLimit));
  EXPECT_GT(tree.pageCount(), 1u);
  Collect("later", 1);
  EXPECT_EQ(poster.added.size(), static_cast<std::size_t>(WordTree::kWordLimit));
  // The removals of the nodes there are still go out.
  tree.PostRemovals();
  EXPECT_EQ(poster.removed, (Words{"OLD%1"}));
  tree.Free();
  EXPECT_FALSE(tree.stopped());
  EXPECT_EQ(tree.newWordCount(), 0);
}

TEST_F(WordTreeTest, MemoryRunningOutStopsThePass) {
  // Creates the first page before allocations are refused, so the failure hits the growth of the
  // tree and not its start.
  Collect("first", 1);
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "m" + std::to_string(i) + " ";
  core::RefuseNextAllocations(2);  // the probe before the second page, tried twice
  Collect(text, 1);
  EXPECT_EQ(services.errors, (Words{"message 796"}));
  EXPECT_TRUE(tree.stopped());
  EXPECT_EQ(tree.pageCount(), 1u);
  // Each posted word has a node and no node lacks its posting, even though the pass broke off
  // midway.
  EXPECT_EQ(InOrder().size(), poster.added.size());
}

TEST_F(WordTreeTest, AnOldListOfMoreThanTheLimitLoadsNothing) {
  std::vector<std::uint32_t> numbers;
  for (std::uint32_t n = 1; n <= WordTree::kWordLimit + 1; ++n) numbers.push_back(n);
  std::vector<std::uint8_t> set(SetLimit());
  ASSERT_EQ(BuildSetFromList(numbers, set), 0);
  tree.LoadOldWordList(set);
  EXPECT_EQ(tree.root(), 0u);
}

TEST_F(WordTreeTest, WalkModesAndEarlyStopLeaveTheTreeIntact) {
  // This order makes M the root with D and T below it, A and F under D, P and Z under T, and E
  // under F. Mode 0 is then pre-order, 1 in-order and 2 post-order.
  for (const char* w : {"M", "D", "T", "A", "F", "P", "Z", "E"}) tree.InsertWord(w, 0, 0);
  const std::map<int, Words> expected = {
      {0, {"M", "D", "A", "F", "E", "T", "P", "Z"}},
      {1, {"A", "D", "E", "F", "M", "P", "T", "Z"}},
      {2, {"A", "E", "F", "D", "P", "Z", "T", "M"}},
  };
  for (const auto& [mode, order] : expected) {
    Words seen;
    EXPECT_EQ(tree.WalkWordTree([&](const WordTreeNode& n) { seen.push_back(n.word); return 0; }, mode), 0);
    EXPECT_EQ(seen, order) << "mode " << mode;
  }
  Words seen;
  EXPECT_EQ(tree.WalkWordTree([&](const WordTreeNode& n) {
              seen.push_back(n.word);
              // A non-zero answer of the visitor ends the walk at once and becomes its result: F
              // is seen, M is not.
              return n.word == "F" ? 7 : 0;
            }, 1), 7);
  EXPECT_EQ(seen, (Words{"A", "D", "E", "F"}));
  EXPECT_EQ(InOrder(), expected.at(1));
  // An abort cuts the walk short, and the tree is whole afterwards.
  services.abortAfterPumps = services.pumps + 5;
  EXPECT_EQ(tree.WalkWordTree([](const WordTreeNode&) { return 0; }, 2), -1);
  services.aborted = false;
  services.abortAfterPumps = 0;
  EXPECT_EQ(InOrder(), expected.at(1));
  EXPECT_EQ(tree.FindWord("E") != 0, true);
}

TEST_F(WordTreeTest, AbortEndsCollection) {
  services.abortAfterPumps = 2;
  Collect("one two three four", 1);
  EXPECT_EQ(poster.added, (Words{"ONE%1", "TWO%1"}));
}

struct DeepWalk {
  WordTree* tree;
  Words seen;
  int result = 0;
};

void* WalkOnSmallStack(void* arg) {
  auto* job = static_cast<DeepWalk*>(arg);
  // The outcome is stored in the job and checked by the test after the join, so no expectation
  // runs on this thread.
  job->result = job->tree->WalkWordTree(
      [job](const WordTreeNode& n) { job->seen.push_back(n.word); return 0; }, 2);
  return nullptr;
}

TEST_F(WordTreeTest, TheWalkNeedsNoStackOnADegenerateTree) {
  // Sorted input makes a chain 16,000 nodes deep.
  Words sorted;
  char buffer[16];
  for (int i = 0; i < WordTree::kWordLimit; ++i) {
    // The padding to five digits makes text order equal number order, W00000%1 to W15999%1, so
    // each word becomes the right child of the one before.
    std::snprintf(buffer, sizeof buffer, "W%05d%%1", i);
    sorted.emplace_back(buffer);
  }
  for (const auto& w : sorted) tree.InsertWord(w, 0, 0);
  ASSERT_EQ(tree.newWordCount(), WordTree::kWordLimit);

  DeepWalk job{&tree, {}, 0};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // 128 KiB over 16,000 levels leaves about 8 bytes a level, too little for even a small call
  // frame, so a recursive walk would overflow.
  pthread_attr_setstacksize(&attr, 128 * 1024);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, WalkOnSmallStack, &job), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_EQ(job.result, 0);
  Words reversed(sorted.rbegin(), sorted.rend());
  EXPECT_EQ(job.seen, reversed);  // post-order of a right chain: deepest first
  EXPECT_EQ(InOrder(), sorted);
}

}  // namespace
}  // namespace ql::fulltext
