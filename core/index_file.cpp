// B+tree index files.
//
// File format. Block n occupies bytes n x 2048 .. n x 2048 + 2047; block 0 is the header
// block, nodes are blocks 1 and up. A new file is 2048 zero bytes with the header written
// over its start. All numbers little-endian.
//
// Header, the first 26 bytes of block 0 (the rest of the block is zero):
//   0  u32  root node, 0 = empty tree
//   4  u16  key length K (1..25)
//   6  u16  maximum entries per node M = 2026 / (K + 4)
//   8  u32  free-node list head, 0 = none
//  12  u32  next new node number (1 in a new file)
//  16  u16  update-in-progress flag: 1 on disk while an insert or delete runs
//  18  u32  first leaf (smallest keys), 0 when empty
//  22  u32  last leaf, 0 when empty
//
// Node, one block:
//   0  u16  inner flag: 0 leaf, 1 inner node
//   2  u16  change counter, raised by one on every write of the node (wraps)
//   4  u32  parent node, 0 for the root; in a freed node the next free node
//   8  u32  previous node of the same level, 0 = none
//  12  u32  next node of the same level, 0 = none
//  16  u16  entry count c
//  18  u32  inner node: leftmost child; leaf: record number of its entry 0 (0 in the first)
//  22  c x (K + 4) entries: K key bytes, then a u32 (leaf: record; inner node: child)
// The bytes after the last entry are zero. In memory a node has room for M + 1 entries while
// an insert overflows it; only 2048 bytes are ever written.
//
// Placement. Inner entry i (k_i, c_i): the leftmost child holds keys below k_1, c_i the keys
// from k_i up to k_(i+1). Every key is stored once: a separator has no leaf entry of its own;
// its record sits in field 18 of the leftmost leaf of its right subtree and counts as that
// leaf's entry 0. So every leaf but the first begins, in key order, with an entry 0 whose key
// is the separator before it. Each level is chained in key order through prev/next, across
// parents. Freed nodes (a merge zeroes them first) are chained through field 4; nodes are
// never given back to the end of the file.
//
// Locking. Every operation, reading ones included, holds the lock of bytes 0..25. Inserts and
// deletes write the flag as 1 when they take the lock and 0 when they release it, so a
// process that dies in between leaves the index marked damaged (-111 for every later use).
// A record's change of all its keys holds the lock (and the flag) across its operations.

#include "core/index_file.h"

#include <cstring>

#include "core/engine_codes.h"
#include "core/engine_io.h"
#include "core/engine_report.h"
#include "core/region_lock.h"

namespace ql::core {
namespace {

int MemoryCompare(const std::uint8_t* a, const std::uint8_t* b, std::size_t length) {
  return std::memcmp(a, b, length);
}

}  // namespace

IndexFile::IndexFile(int handle, int table, KeyCompare compare)
    : handle_(handle), table_(table), compare_(compare ? compare : MemoryCompare) {}

bool IndexFile::WriteEmptyFile(int handle, std::uint32_t keyLength) {
  std::uint8_t block[kIndexBlockSize] = {};
  IndexHeader header;
  header.keyLength = static_cast<std::uint16_t>(keyLength);
  header.maxEntries = MaxEntriesForKeyLength(keyLength);
  header.Encode(block);
  return WriteAtRetrying(handle, 0, block, kIndexBlockSize) == kIndexBlockSize;
}

// ---- Header lock ------------------------------------------------------------------------

void IndexFile::LockHeader(bool changeToFollow) {
  LockRegion(handle_, 0, kIndexHeaderSize);
  locked_ = true;
  ForgetCachedNodes();
  ReadHeaderBytes();
  header_ = IndexHeader::Decode(headerBytes_);
  if (header_.busy != 0) Fail(kErrIndexBusy);
  // A header whose key length and entry limit disagree is not one this engine wrote.
  if (header_.keyLength < 1 || header_.keyLength > kIndexKeyLengthLimit ||
      header_.maxEntries != MaxEntriesForKeyLength(header_.keyLength) || header_.nextNode < 1) {
    Fail(kErrIndexBusy);
  }
  keyLength_ = header_.keyLength;
  maxEntries_ = header_.maxEntries;
  if (changeToFollow) {
    header_.busy = 1;
    WriteHeaderBytes();
  }
}

void IndexFile::UnlockHeaderWriting() {
  header_.busy = 0;
  WriteHeaderBytes();
  UnlockHeaderReadOnly();
}

void IndexFile::UnlockHeaderReadOnly() {
  locked_ = false;
  tracked_ = nullptr;
  UnlockRegion(handle_, 0, kIndexHeaderSize);
}

void IndexFile::BeginRead() {
  if (!held_) LockHeader(false);
}

void IndexFile::EndRead() {
  if (held_) {
    tracked_ = nullptr;
  } else {
    UnlockHeaderReadOnly();
  }
}

void IndexFile::BeginChange() {
  if (held_) {
    // A change under a hold is only safe once the mark is on disk.
    if (!marked_) Fail(kErrIndexBusy);
  } else {
    LockHeader(true);
  }
}

void IndexFile::EndChange() {
  if (held_) {
    tracked_ = nullptr;
  } else {
    UnlockHeaderWriting();
  }
}

void IndexFile::Hold() {
  LockHeader(false);
  held_ = true;
  marked_ = false;
}

void IndexFile::MarkChanging() {
  if (!held_) Fail(kErrIndexBusy);
  if (marked_) return;
  header_.busy = 1;
  WriteHeaderBytes();
  marked_ = true;
}

void IndexFile::Release() {
  if (!held_) return;
  const bool marked = marked_;
  held_ = marked_ = false;
  if (marked) {
    UnlockHeaderWriting();
  } else {
    UnlockHeaderReadOnly();
  }
}

void IndexFile::Abandon() noexcept {
  tracked_ = nullptr;
  held_ = marked_ = false;
  if (!locked_) return;
  locked_ = false;
  ReleaseRegionQuietly(handle_, 0, kIndexHeaderSize);
}

void IndexFile::ReadHeaderBytes() {
  if (ReadAtRetrying(handle_, 0, headerBytes_, kIndexHeaderSize) != kIndexHeaderSize) {
    Fail(kErrShortIo);
  }
}

void IndexFile::WriteHeaderBytes() {
  header_.Encode(headerBytes_);
  if (WriteAtRetrying(handle_, 0, headerBytes_, kIndexHeaderSize) != kIndexHeaderSize) {
    Fail(kErrShortIo);
  }
}

void IndexFile::Fail(int code) {
  tracked_ = nullptr;
  held_ = marked_ = false;
  if (locked_) {
    locked_ = false;
    UnlockRegion(handle_, 0, kIndexHeaderSize);
  }
  ReportEngineFailure(code, code == kErrIndexBusy ? table_ : -1);
}

// ---- Node I/O ---------------------------------------------------------------------------

IndexFile::CachedNode* IndexFile::FindCached(std::uint32_t n) {
  for (CachedNode& c : cache_) {
    if (c.number == n) {
      c.lastUse = ++cacheClock_;
      return &c;
    }
  }
  return nullptr;
}

void IndexFile::Remember(std::uint32_t n, const IndexNode& node) {
  CachedNode* slot = FindCached(n);
  if (slot == nullptr) {
    if (cache_.size() < kCachedNodes) {
      if (cache_.capacity() == 0) cache_.reserve(kCachedNodes);
      slot = &cache_.emplace_back();
    } else {
      slot = &cache_.front();
      for (CachedNode& c : cache_) {
        if (c.number == 0 || c.lastUse < slot->lastUse) slot = &c;
      }
    }
    slot->number = n;
    slot->lastUse = ++cacheClock_;
  }
  slot->node = node;
}

void IndexFile::ForgetCachedNodes() {
  for (CachedNode& c : cache_) c.number = 0;
}

void IndexFile::ReadNode(std::uint32_t n, IndexNode& node) {
  if (n == 0 || n >= header_.nextNode) Fail(kErrIndexBusy);
  if (const CachedNode* cached = FindCached(n)) {
    node = cached->node;
    return;
  }
  // The read fills the block; only the overflow room behind it is cleared.
  std::memset(node.Bytes() + kIndexBlockSize, 0, kNodeBufferSize - kIndexBlockSize);
  node.SetKeyLength(keyLength_);
  if (ReadAtRetrying(handle_, n * kIndexBlockSize, node.Bytes(), kIndexBlockSize) !=
      kIndexBlockSize) {
    Fail(kErrShortIo);
  }
  if (!node.CountFitsBlock() || node.Count() > maxEntries_) Fail(kErrIndexBusy);
  Remember(n, node);
}

void IndexFile::WriteNode(std::uint32_t n, IndexNode& node) {
  node.SetCounter(static_cast<std::uint16_t>(node.Counter() + 1));
  // A node read or written under the present lock was found free of other handles' locks
  // then; the header lock keeps them off it since.
  const auto write = FindCached(n) != nullptr ? WriteFoundFreeRetrying : WriteAtRetrying;
  if (write(handle_, n * kIndexBlockSize, node.Bytes(), kIndexBlockSize) != kIndexBlockSize) {
    Fail(kErrShortIo);
  }
  Remember(n, node);
  if (tracked_ != nullptr && tracked_->node == n) tracked_->changeCounter = node.Counter();
}

std::uint32_t IndexFile::AllocateNode(IndexNode& fresh) {
  std::uint32_t n;
  std::uint16_t counter = 0;
  if (header_.freeHead != 0 && header_.freeHead < header_.nextNode) {
    n = header_.freeHead;
    ReadNode(n, fresh);
    header_.freeHead = fresh.Parent();
    // A reused node keeps counting, so that an old cursor on it sees a change.
    counter = fresh.Counter();
  } else {
    n = header_.nextNode++;
  }
  fresh.Clear();
  fresh.SetKeyLength(keyLength_);
  fresh.SetCounter(counter);
  return n;
}

void IndexFile::FreeNode(std::uint32_t n, IndexNode& node) {
  node.SetParent(header_.freeHead);
  header_.freeHead = n;
  WriteNode(n, node);
}

void IndexFile::SetParentOfChildren(const IndexNode& node, std::uint32_t first,
                                    std::uint32_t last, std::uint32_t parent) {
  for (std::uint32_t i = first; i <= last; ++i) {
    const std::uint32_t childNo = node.PointerOrField18(i);
    IndexNode child;
    ReadNode(childNo, child);
    child.SetParent(parent);
    WriteNode(childNo, child);
  }
}

// ---- Search helpers ---------------------------------------------------------------------

int IndexFile::Compare(const std::uint8_t* a, const std::uint8_t* b) const {
  return compare_(a, b, keyLength_);
}

std::uint32_t IndexFile::LowerBoundInNode(const IndexNode& node,
                                          const std::uint8_t* key) const {
  std::uint32_t low = 1;
  std::uint32_t high = node.Count() + 1;
  while (low < high) {
    const std::uint32_t middle = low + (high - low) / 2;
    if (Compare(node.Key(middle), key) < 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

std::uint32_t IndexFile::SeparatorIndexOf(const IndexNode& parent, std::uint32_t child) {
  if (parent.Field18() == child) return 0;
  for (std::uint32_t i = 1; i <= parent.Count(); ++i) {
    if (parent.Pointer(i) == child) return i;
  }
  Fail(kErrIndexBusy);
}

IndexFile::Position IndexFile::DescendToLeaf(const std::uint8_t* key, bool* upperIsEqual) {
  std::uint32_t n = header_.root;
  bool upperEqual = false;
  for (int depth = 0; depth < kIndexMaxDepth; ++depth) {
    IndexNode node;
    ReadNode(n, node);
    const std::uint32_t pos = LowerBoundInNode(node, key);
    if (!node.IsInner()) {
      if (upperIsEqual != nullptr) *upperIsEqual = upperEqual;
      return {n, pos};
    }
    if (pos <= node.Count()) upperEqual = Compare(node.Key(pos), key) == 0;
    n = node.PointerOrField18(pos - 1);
  }
  Fail(kErrIndexBusy);
}

IndexFile::Position IndexFile::Normalise(Position p) {
  if (p.node == 0) return p;
  IndexNode leaf;
  ReadNode(p.node, leaf);
  if (p.entry <= leaf.Count()) return p;
  if (leaf.Next() == 0) return {};
  return {leaf.Next(), 0};
}

bool IndexFile::SeparatorBefore(std::uint32_t leaf, std::uint8_t* key, std::uint32_t* holder,
                                std::uint32_t* holderEntry) {
  std::uint32_t child = leaf;
  IndexNode node;
  ReadNode(child, node);
  for (int depth = 0; depth < kIndexMaxDepth; ++depth) {
    const std::uint32_t parentNo = node.Parent();
    if (parentNo == 0) {
      std::memset(key, 0, keyLength_);
      return false;
    }
    IndexNode parent;
    ReadNode(parentNo, parent);
    const std::uint32_t i = SeparatorIndexOf(parent, child);
    if (i > 0) {
      std::memcpy(key, parent.Key(i), keyLength_);
      if (holder != nullptr) *holder = parentNo;
      if (holderEntry != nullptr) *holderEntry = i;
      return true;
    }
    child = parentNo;
    node = parent;
  }
  Fail(kErrIndexBusy);
}

void IndexFile::EntryAt(Position p, std::uint8_t* key, std::uint32_t* record) {
  IndexNode leaf;
  ReadNode(p.node, leaf);
  if (p.entry == 0) {
    if (record != nullptr) *record = leaf.Field18();
    SeparatorBefore(p.node, key, nullptr, nullptr);
    return;
  }
  if (record != nullptr) *record = leaf.Pointer(p.entry);
  std::memcpy(key, leaf.Key(p.entry), keyLength_);
}

std::uint32_t IndexFile::RecordAt(Position p) {
  IndexNode leaf;
  ReadNode(p.node, leaf);
  return leaf.PointerOrField18(p.entry);
}

IndexFile::Position IndexFile::Advance(Position p) {
  IndexNode leaf;
  ReadNode(p.node, leaf);
  if (p.entry < leaf.Count()) return {p.node, p.entry + 1};
  if (leaf.Next() == 0) return {};
  return {leaf.Next(), 0};
}

IndexFile::Position IndexFile::Refind(const std::uint8_t* key, std::uint32_t record,
                                      bool* exact) {
  *exact = false;
  if (header_.root == 0) return {};
  const Position first = Normalise(DescendToLeaf(key, nullptr));
  std::uint8_t entryKey[kIndexKeyLengthLimit];
  for (Position p = first; p.node != 0; p = Advance(p)) {
    std::uint32_t entryRecord = 0;
    EntryAt(p, entryKey, &entryRecord);
    if (Compare(entryKey, key) != 0) break;
    if (entryRecord == record) {
      *exact = true;
      return p;
    }
  }
  // A search for a missing key leaves the cursor on the first greater entry, whose record
  // the client then holds: the cursor still stands on that entry.
  if (first.node != 0 && RecordAt(first) == record) *exact = true;
  return first;
}

void IndexFile::SetCursor(SavedPosition& cursor, Position p, bool takeKey) {
  IndexNode leaf;
  ReadNode(p.node, leaf);
  cursor.node = p.node;
  cursor.entry = static_cast<std::uint16_t>(p.entry);
  cursor.changeCounter = leaf.Counter();
  if (takeKey) {
    cursor.key.fill(0);
    EntryAt(p, cursor.key.data(), nullptr);
  }
}

void IndexFile::TakeKey(SavedPosition& cursor, const std::uint8_t* key) const {
  // The key may be the cursor's own saved key.
  std::array<std::uint8_t, kSavedKeyBytes> copy{};
  std::memcpy(copy.data(), key, keyLength_);
  cursor.key = copy;
}

bool IndexFile::CursorIsCurrent(const SavedPosition& cursor, IndexNode& leaf) {
  if (cursor.node == 0 || cursor.node >= header_.nextNode) return false;
  ReadNode(cursor.node, leaf);
  return !leaf.IsInner() && leaf.Counter() == cursor.changeCounter &&
         cursor.entry <= leaf.Count() + 1;
}

// Where a cursor stands now. Before the first key it stays there (entry 0 of the first leaf
// means that whatever the leaf holds now); any other cursor whose leaf changed is found again
// by its key and record. Its entry number counted the leaf as it was then, so it says nothing
// about the leaf now: a cursor past the last key is past the end only when no key follows
// its saved key (the search then finds no position).
IndexFile::Position IndexFile::Reestablish(const SavedPosition& cursor,
                                           std::uint32_t currentRecord, bool* onEntry) {
  *onEntry = true;
  IndexNode leaf;
  if (CursorIsCurrent(cursor, leaf)) return {cursor.node, cursor.entry};
  if (cursor.node == header_.firstLeaf && cursor.entry == 0) return {cursor.node, 0};
  bool exact = false;
  const Position p = Refind(cursor.key.data(), currentRecord, &exact);
  *onEntry = exact;
  return p;
}

IndexFile::Position IndexFile::PastLastEntry() {
  IndexNode leaf;
  ReadNode(header_.lastLeaf, leaf);
  return {header_.lastLeaf, leaf.Count() + 1};
}

// ---- Reading operations -----------------------------------------------------------------

std::int64_t IndexFile::Search(SavedPosition& cursor, const std::uint8_t* key) {
  BeginRead();
  TakeKey(cursor, key);
  if (header_.root == 0) {
    cursor.node = 0;
    cursor.entry = 0;
    EndRead();
    return 0;
  }
  bool upperEqual = false;
  const Position leafPos = DescendToLeaf(key, &upperEqual);
  IndexNode leaf;
  ReadNode(leafPos.node, leaf);
  const bool found = leafPos.entry <= leaf.Count()
                         ? Compare(leaf.Key(leafPos.entry), key) == 0
                         : upperEqual;
  const Position p = Normalise(leafPos);
  if (p.node == 0) {
    cursor.node = 0;
    cursor.entry = 0;
    EndRead();
    return 0;
  }
  SetCursor(cursor, p, false);
  const std::int64_t record = RecordAt(p);
  EndRead();
  return found ? record : -record;
}

// A step in an index without keys: the cursor stands nowhere and nothing is answered.
std::uint32_t IndexFile::LeaveEmptyIndex(SavedPosition& cursor) {
  cursor.node = 0;
  cursor.entry = 0;
  UnlockHeaderWriting();
  return 0;
}

std::uint32_t IndexFile::First(SavedPosition& cursor) {
  LockHeader(false);
  if (header_.root == 0) return LeaveEmptyIndex(cursor);
  const Position p = Normalise({header_.firstLeaf, 1});
  if (p.node == 0) {
    UnlockHeaderWriting();
    return 0;
  }
  SetCursor(cursor, p, true);
  const std::uint32_t record = RecordAt(p);
  UnlockHeaderReadOnly();
  return record;
}

std::uint32_t IndexFile::Last(SavedPosition& cursor) {
  LockHeader(false);
  if (header_.root == 0) return LeaveEmptyIndex(cursor);
  return StepBackFrom(cursor, PastLastEntry());
}

std::uint32_t IndexFile::Next(SavedPosition& cursor, std::uint32_t currentRecord) {
  if (cursor.node == 0) return First(cursor);
  LockHeader(false);
  if (header_.root == 0) return LeaveEmptyIndex(cursor);
  bool onEntry = true;
  Position p = Reestablish(cursor, currentRecord, &onEntry);
  if (p.node == 0) {
    // Every key is below the saved one: the cursor goes past the end.
    p = PastLastEntry();
    SetCursor(cursor, p, false);
    UnlockHeaderWriting();
    return 0;
  }
  if (onEntry) {
    IndexNode leaf;
    ReadNode(p.node, leaf);
    if (p.entry < leaf.Count()) {
      ++p.entry;
    } else if (leaf.Next() == 0) {
      SetCursor(cursor, {p.node, leaf.Count() + 1}, false);
      UnlockHeaderWriting();
      return 0;
    } else {
      p = {leaf.Next(), 0};
    }
  }
  // Not on an entry: the saved key is gone and p is the first greater entry itself.
  SetCursor(cursor, p, true);
  const std::uint32_t record = RecordAt(p);
  UnlockHeaderReadOnly();
  return record;
}

std::uint32_t IndexFile::Previous(SavedPosition& cursor, std::uint32_t currentRecord) {
  if (cursor.node == 0) return Last(cursor);
  LockHeader(false);
  if (header_.root == 0) return LeaveEmptyIndex(cursor);
  bool onEntry = true;
  Position p = Reestablish(cursor, currentRecord, &onEntry);
  if (p.node == 0) p = PastLastEntry();
  return StepBackFrom(cursor, p);
}

bool IndexFile::StepBack(SavedPosition& cursor, Position p) {
  IndexNode leaf;
  ReadNode(p.node, leaf);
  if (p.entry == 0 || (p.entry == 1 && leaf.Prev() == 0)) {
    if (leaf.Prev() == 0) {
      SetCursor(cursor, {p.node, 0}, false);
      return false;
    }
    IndexNode prev;
    ReadNode(leaf.Prev(), prev);
    p = {leaf.Prev(), prev.Count()};
  } else {
    --p.entry;
  }
  SetCursor(cursor, p, true);
  return true;
}

std::uint32_t IndexFile::StepBackFrom(SavedPosition& cursor, Position p) {
  if (!StepBack(cursor, p)) {
    UnlockHeaderWriting();
    return 0;
  }
  const std::uint32_t record = RecordAt({cursor.node, cursor.entry});
  UnlockHeaderReadOnly();
  return record;
}

}  // namespace ql::core
