// The word tree of one indexing pass (one profile field, one document): the words of the
// source are collected into a binary tree ordered by the collating compare; every new word is
// posted as it is met, and at the end of the pass a walk posts the removal of every old word
// that did not come again. So an update costs one post per word that changed.
//
// Nodes live in pages of 32,123 bytes (at most 255), addressed by 32-bit handles
// (page << 16 | offset; page 0 starts at offset 4 so that no node has the handle 0). A node,
// packed, at a multiple of 4:
//
//   0  u32   left child handle (0 none)       8  u32   WORDS record number (0 unknown)
//   4  u32   right child handle (0 none)     12  byte  removal flag: 1 old content only, 0 new
//  13  ...   word text ("WORD%section"), zero-terminated
//
// At most 16,000 words of new content are taken in a pass; the 16,001st reports message 521
// once and the pass takes no more words. The tree is not thread-safe; one pass uses it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fulltext/document_set.h"
#include "fulltext/indexing_services.h"
#include "fulltext/token_reader.h"

namespace ql::fulltext {

// Where the words of a pass go: the posting of one word for the current document, and the
// WORDS records a document's old word list names. Connected to WORDS and ps.kdt by the
// posting layer; tests use a fake.
class WordPoster {
 public:
  virtual ~WordPoster() = default;
  // PostWordSet: adds the current document to the posting of `word` (removal false) or
  // removes it. `recordNumber` is the word's WORDS record when known (0 otherwise). Answers
  // the WORDS record number of the reply, 0 when the post failed (the poster reports it).
  virtual std::uint32_t PostWord(std::string_view word, std::uint32_t recordNumber,
                                 bool removal) = 0;
  // The word text of WORDS record `recordNumber`, or nullopt when it cannot be read.
  virtual std::optional<std::string> ReadWordText(std::uint32_t recordNumber) = 0;
  // The WORDS record an earlier post of `word` answered in this session, 0 when none is
  // known; a pass sends it with the word's next post.
  virtual std::uint32_t KnownRecord(std::string_view /*word*/) { return 0; }
};

using WordNodeHandle = std::uint32_t;

struct WordTreeNode {
  WordNodeHandle left = 0;
  WordNodeHandle right = 0;
  std::uint32_t recordNumber = 0;
  std::uint8_t removalFlag = 0;
  std::string word;
};

class WordTree {
 public:
  static constexpr std::size_t kPageSize = 32123;
  static constexpr std::size_t kMaxPages = 255;
  static constexpr int kWordLimit = 16000;
  static constexpr std::size_t kMaxWordText = 20;
  static constexpr std::size_t kMaxWordLength = 17;

  WordTree(IndexingServices& services, WordPoster& poster);
  ~WordTree();
  WordTree(const WordTree&) = delete;
  WordTree& operator=(const WordTree&) = delete;

  // CollectWords: runs the reader to its end (or an abort) and takes its words: stop words
  // are skipped, numbers of section 1 cut by the numeric rule, security words of section 12
  // put into stored form, the token cut to 17 characters and "%section" appended (the word
  // text never passes 20 characters). A negative section collects old content (flag 1).
  void CollectWords(TokenReader& reader, TokenBuffer& token);
  // Adds a word or changes its flag. An old word met in new content becomes new content; a
  // word of new content stays new whatever old content names it.
  void InsertWord(std::string_view word, std::uint8_t removalFlag, std::uint32_t recordNumber);
  // The handle of the node holding `word`, or 0; remembers the last node visited.
  WordNodeHandle FindWord(std::string_view word);
  // A new node (posted at once when it is new content), or 0 when the pass is stopped.
  WordNodeHandle AllocTreeNode(std::string_view word, std::uint8_t removalFlag,
                               std::uint32_t recordNumber);
  // The node's fields; handle must be one this tree gave out.
  WordTreeNode GetTreeNode(WordNodeHandle handle) const;
  // LoadOldWordList: takes the words of a document's old word list (a set of WORDS record
  // numbers) as old content. A set of more than 16,000 members loads nothing.
  void LoadOldWordList(SetBytes wordList);

  // Visits every node once without recursion and without memory that grows with the depth:
  // child links are reversed on the way down and restored on the way up. Mode 0 visits a node
  // when first reached, 1 after its left subtree, 2 after its right subtree. A nonzero visit
  // result ends the visits and is answered; an abort answers -1. The tree is intact after.
  using Visit = std::function<int(const WordTreeNode&)>;
  int WalkWordTree(const Visit& visit, int mode);
  // The end of a pass: posts the removal of every node still flagged as old content.
  int PostRemovals();
  // FreeWordTree: frees the pages and resets the counters and the stop flag.
  void Free();

  WordNodeHandle root() const { return root_; }
  int newWordCount() const { return newWords_; }
  bool stopped() const { return stopped_; }
  // Stopped because memory ran out (not at the word limit): the pass is incomplete.
  bool outOfMemory() const { return outOfMemory_; }
  std::size_t pageCount() const { return pages_.size(); }

 private:
  std::uint8_t* NodeAt(WordNodeHandle handle) const;
  WordNodeHandle Left(WordNodeHandle h) const;
  WordNodeHandle Right(WordNodeHandle h) const;
  void SetLeft(WordNodeHandle h, WordNodeHandle v);
  void SetRight(WordNodeHandle h, WordNodeHandle v);
  std::uint8_t& Flags(WordNodeHandle h) const;
  const char* Text(WordNodeHandle h) const;
  bool CountNewWord();
  std::string MakeWordText(std::string token, int section) const;

  IndexingServices& services_;
  WordPoster& poster_;
  struct FreePage {
    void operator()(std::uint8_t* page) const;
  };
  std::vector<std::unique_ptr<std::uint8_t, FreePage>> pages_;
  std::size_t offset_ = 0;  // next free byte of the last page
  WordNodeHandle root_ = 0;
  WordNodeHandle parent_ = 0;
  int newWords_ = 0;
  bool stopped_ = false;
  bool outOfMemory_ = false;
};

}  // namespace ql::fulltext
