#include "fulltext/word_tree.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "core/byte_order.h"
#include "core/collation.h"
#include "core/guarded_allocator.h"
#include "fulltext/fulltext_messages.h"

namespace ql::fulltext {

namespace {
constexpr std::size_t kNodeHeader = 13;
constexpr std::size_t kFirstOffset = 4;
constexpr std::int32_t kPageProbe = 64890;
constexpr std::uint8_t kRemovalBit = 0x01;
// Set on a node while the walk is in its right subtree (its right link then points up).
constexpr std::uint8_t kWalkRightBit = 0x80;
}  // namespace

void WordTree::FreePage::operator()(std::uint8_t* page) const { core::FreeFar(page); }

WordTree::WordTree(IndexingServices& services, WordPoster& poster)
    : services_(services), poster_(poster) {}

WordTree::~WordTree() = default;

std::uint8_t* WordTree::NodeAt(WordNodeHandle handle) const {
  return pages_[handle >> 16].get() + (handle & 0xFFFF);
}
WordNodeHandle WordTree::Left(WordNodeHandle h) const { return core::GetLe32(NodeAt(h)); }
WordNodeHandle WordTree::Right(WordNodeHandle h) const { return core::GetLe32(NodeAt(h) + 4); }
void WordTree::SetLeft(WordNodeHandle h, WordNodeHandle v) { core::PutLe32(NodeAt(h), v); }
void WordTree::SetRight(WordNodeHandle h, WordNodeHandle v) { core::PutLe32(NodeAt(h) + 4, v); }
std::uint8_t& WordTree::Flags(WordNodeHandle h) const { return NodeAt(h)[12]; }
const char* WordTree::Text(WordNodeHandle h) const {
  return reinterpret_cast<const char*>(NodeAt(h) + kNodeHeader);
}

WordTreeNode WordTree::GetTreeNode(WordNodeHandle handle) const {
  const std::uint8_t* p = NodeAt(handle);
  WordTreeNode node;
  node.left = core::GetLe32(p);
  node.right = core::GetLe32(p + 4);
  node.recordNumber = core::GetLe32(p + 8);
  node.removalFlag = p[12] & kRemovalBit;
  node.word = Text(handle);
  return node;
}

// Counts a word of new content; past the limit the pass stops, once.
bool WordTree::CountNewWord() {
  if (newWords_ >= kWordLimit) {
    if (!stopped_) services_.ReportIndexingError(MessageText(message::kWordLimit));
    stopped_ = true;
    return false;
  }
  ++newWords_;
  return true;
}

WordNodeHandle WordTree::FindWord(std::string_view word) {
  const std::string key(word);
  parent_ = 0;
  WordNodeHandle h = root_;
  while (h != 0) {
    parent_ = h;
    const int c = core::CollateCompare(key.c_str(), Text(h));
    if (c == 0) return h;
    h = c < 0 ? Left(h) : Right(h);
  }
  return 0;
}

WordNodeHandle WordTree::AllocTreeNode(std::string_view word, std::uint8_t removalFlag,
                                       std::uint32_t recordNumber) {
  if (stopped_) return 0;
  if (removalFlag == 0 && !CountNewWord()) return 0;
  word = word.substr(0, std::min(word.size(), kMaxWordText));
  const std::size_t size = kNodeHeader + word.size() + 1;
  if (pages_.empty() || offset_ + size > kPageSize) {
    // A page is taken only while twice its size could be had, so that the rest of the
    // indexing keeps room to work.
    std::unique_ptr<std::uint8_t, FreePage> page;
    if (pages_.size() < kMaxPages) {
      if (void* probe = core::Alloc_block(-kPageProbe)) {
        core::FreeFar(probe);
        page.reset(static_cast<std::uint8_t*>(core::Alloc_block(-static_cast<std::int32_t>(kPageSize))));
      }
    }
    if (!page) {
      services_.ReportIndexingError(MessageText(message::kOutOfMemory));
      stopped_ = true;
      outOfMemory_ = true;
      return 0;
    }
    offset_ = pages_.empty() ? kFirstOffset : 0;
    pages_.push_back(std::move(page));
  }
  // A node of new content is posted at once; the reply names its WORDS record.
  if (removalFlag == 0) {
    if (recordNumber == 0) recordNumber = poster_.KnownRecord(word);
    recordNumber = poster_.PostWord(word, recordNumber, false);
  }
  const WordNodeHandle handle =
      static_cast<WordNodeHandle>(((pages_.size() - 1) << 16) | offset_);
  std::uint8_t* p = NodeAt(handle);
  core::PutLe32(p, 0);
  core::PutLe32(p + 4, 0);
  core::PutLe32(p + 8, recordNumber);
  p[12] = removalFlag ? kRemovalBit : 0;
  std::memcpy(p + kNodeHeader, word.data(), word.size());
  p[kNodeHeader + word.size()] = 0;
  offset_ = (offset_ + size + 3) & ~std::size_t{3};
  return handle;
}

void WordTree::InsertWord(std::string_view word, std::uint8_t removalFlag,
                          std::uint32_t recordNumber) {
  if (stopped_) return;
  const WordNodeHandle found = FindWord(word);
  if (found != 0) {
    // Only old content becomes new: a word of the new content is never removed because an
    // old value or an old word list names it as well.
    if ((Flags(found) & kRemovalBit) && removalFlag == 0) {
      CountNewWord();
      Flags(found) &= static_cast<std::uint8_t>(~kRemovalBit);
    }
    return;
  }
  const WordNodeHandle parent = parent_;
  const WordNodeHandle node = AllocTreeNode(word, removalFlag, recordNumber);
  if (node == 0) return;
  if (parent == 0) {
    root_ = node;
  } else if (core::CollateCompare(Text(node), Text(parent)) < 0) {
    SetLeft(parent, node);
  } else {
    SetRight(parent, node);
  }
}

std::string WordTree::MakeWordText(std::string token, int section) const {
  const std::string suffix = "%" + std::to_string(std::abs(section));
  // 17 characters of the word, fewer when a long section number needs the room.
  const std::size_t room = kMaxWordText > suffix.size() ? kMaxWordText - suffix.size() : 0;
  token.resize(std::min({token.size(), kMaxWordLength, room}));
  return token + suffix;
}

void WordTree::CollectWords(TokenReader& reader, TokenBuffer& token) {
  while (!services_.Aborted()) {
    if (reader.ReadToken(token) < 0) break;
    if (token.text.empty()) continue;
    if (services_.IsStopWord(token.text)) continue;
    std::string text = token.text;
    const int section = token.section;
    if (std::abs(section) == 1 && std::isdigit(static_cast<unsigned char>(text[0]))) {
      const int rule = services_.NumericRule();
      if (rule >= 0 && text.size() >= static_cast<std::size_t>(rule) &&
          std::all_of(text.begin(), text.begin() + rule,
                      [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
        text.resize(static_cast<std::size_t>(rule));
      }
      // Rule 0 indexes no numbers: nothing is left of the token.
      if (text.empty()) continue;
    }
    if (std::abs(section) == 12) text = services_.DelocaliseSecurityWord(text);
    if (text.empty()) continue;
    InsertWord(MakeWordText(std::move(text), section), section < 0 ? 1 : 0, 0);
    services_.PumpIndexing();
  }
}

void WordTree::LoadOldWordList(SetBytes wordList) {
  if (IsEmptySet(wordList)) return;
  std::vector<std::uint32_t> records(kWordLimit);
  const long count = ExpandSetToList(wordList, records);
  if (count <= 0) return;
  for (long i = 0; i < count && !services_.Aborted(); ++i) {
    if (const auto word = poster_.ReadWordText(records[static_cast<std::size_t>(i)]))
      InsertWord(*word, 1, records[static_cast<std::size_t>(i)]);
    services_.PumpIndexing();
  }
}

int WordTree::WalkWordTree(const Visit& visit, int mode) {
  // Deutsch-Schorr-Waite: `up` is the parent of `cur`, reached through the reversed link of
  // `up` (its left link, or its right one while kWalkRightBit is set).
  WordNodeHandle up = 0;
  WordNodeHandle cur = root_;
  int result = 0;
  bool visiting = true;
  auto call = [&](WordNodeHandle h, int when) {
    if (!visiting || when != mode) return;
    const int r = visit(GetTreeNode(h));
    if (r != 0) {
      result = r;
      visiting = false;
    }
  };
  bool descending = true;
  while (true) {
    services_.PumpIndexing();
    if (visiting && services_.Aborted()) {
      result = -1;
      visiting = false;
    }
    if (descending) {
      if (cur != 0 && visiting) {
        call(cur, 0);
        const WordNodeHandle left = Left(cur);
        SetLeft(cur, up);
        up = cur;
        cur = left;
        continue;
      }
      descending = false;
    }
    // Up one level, restoring the link that was reversed on the way down.
    if (up == 0) break;
    if (Flags(up) & kWalkRightBit) {
      const WordNodeHandle next = Right(up);
      SetRight(up, cur);
      Flags(up) &= static_cast<std::uint8_t>(~kWalkRightBit);
      call(up, 2);
      cur = up;
      up = next;
      continue;
    }
    const WordNodeHandle next = Left(up);
    SetLeft(up, cur);
    call(up, 1);
    if (!visiting) {
      cur = up;
      up = next;
      continue;
    }
    // Down the right subtree, its link now pointing up.
    const WordNodeHandle right = Right(up);
    SetRight(up, next);
    Flags(up) |= kWalkRightBit;
    cur = right;
    descending = true;
  }
  return result;
}

int WordTree::PostRemovals() {
  return WalkWordTree(
      [this](const WordTreeNode& node) {
        if (node.removalFlag) poster_.PostWord(node.word, node.recordNumber, true);
        return 0;
      },
      2);
}

void WordTree::Free() {
  pages_.clear();
  offset_ = 0;
  root_ = 0;
  parent_ = 0;
  newWords_ = 0;
  stopped_ = false;
  outOfMemory_ = false;
}

}  // namespace ql::fulltext
