// Key insertion and deletion of an index file, with their rebalancing: an overflowing node
// first fills a neighbour under the same parent and only then splits; an underflowing node
// merges with a neighbour or takes entries from it. The file format and the node I/O are in
// index_file.cpp.

#include <cstring>

#include "core/engine_codes.h"
#include "core/index_file.h"

namespace ql::core {

// ---- Insert -----------------------------------------------------------------------------

int IndexFile::Insert(SavedPosition& cursor, const std::uint8_t* key, std::uint32_t record,
                      bool unique) {
  if (handle_ < 0) return -1;
  BeginChange();
  const auto keyBefore = cursor.key;
  TakeKey(cursor, key);
  tracked_ = &cursor;
  if (header_.root == 0) {
    IndexNode leaf;
    const std::uint32_t n = AllocateNode(leaf);
    leaf.InsertEntry(1, key, record);
    cursor.node = n;
    cursor.entry = 1;
    WriteNode(n, leaf);
    header_.root = header_.firstLeaf = header_.lastLeaf = n;
    EndChange();
    return 0;
  }
  bool upperEqual = false;
  Position p = DescendToLeaf(key, &upperEqual);
  IndexNode leaf;
  ReadNode(p.node, leaf);
  const bool equalInLeaf = p.entry <= leaf.Count() && Compare(leaf.Key(p.entry), key) == 0;
  const bool equalSeparator = p.entry > leaf.Count() && upperEqual;
  if (unique && (equalInLeaf || equalSeparator)) {
    cursor.key = keyBefore;  // refused: the cursor stays as it was
    EndChange();
    return -1;
  }
  // An equal separator comes first in key order: the new entry goes right after it.
  if (equalSeparator) p = {leaf.Next(), 1};
  InsertUpwards(cursor, p.node, p.entry, key, record);
  EndChange();
  return 0;
}

void IndexFile::InsertUpwards(SavedPosition& cursor, std::uint32_t n, std::uint32_t pos,
                              const std::uint8_t* key, std::uint32_t pointer) {
  std::uint8_t entryKey[kIndexKeyLengthLimit];
  std::memcpy(entryKey, key, keyLength_);
  for (int depth = 0; depth < kIndexMaxDepth; ++depth) {
    IndexNode node;
    ReadNode(n, node);
    node.InsertEntry(pos, entryKey, pointer);
    if (!node.IsInner()) {
      cursor.node = n;
      cursor.entry = static_cast<std::uint16_t>(pos);
    }
    if (node.Count() <= maxEntries_) {
      WriteNode(n, node);
      return;
    }
    // Overflow: fill a neighbour under the same parent before splitting.
    if (node.Prev() != 0) {
      IndexNode left;
      ReadNode(node.Prev(), left);
      if (left.Parent() == node.Parent() && left.Count() < maxEntries_) {
        const std::uint32_t leftNo = node.Prev();
        Redistribute(leftNo, left, n, node);
        WriteNode(leftNo, left);
        WriteNode(n, node);
        return;
      }
    }
    if (node.Next() != 0) {
      IndexNode right;
      ReadNode(node.Next(), right);
      if (right.Parent() == node.Parent() && right.Count() < maxEntries_) {
        const std::uint32_t rightNo = node.Next();
        Redistribute(n, node, rightNo, right);
        WriteNode(n, node);
        WriteNode(rightNo, right);
        return;
      }
    }
    // Split. Ascending inserts at the end of the index leave the old last leaf nearly full.
    const std::uint32_t count = node.Count();
    const bool lastLeaf = !node.IsInner() && n == header_.lastLeaf;
    const std::uint32_t keep = lastLeaf ? maxEntries_ - 1u : (maxEntries_ + 1u) / 2;
    IndexNode fresh;
    const std::uint32_t freshNo = AllocateNode(fresh);
    fresh.SetInner(node.IsInner());
    fresh.SetField18(node.Pointer(keep + 1));
    std::memcpy(entryKey, node.Key(keep + 1), keyLength_);
    fresh.AppendEntries(node, keep + 2, count - keep - 1);
    fresh.SetPrev(n);
    fresh.SetNext(node.Next());
    if (node.Next() != 0) {
      IndexNode oldNext;
      ReadNode(node.Next(), oldNext);
      oldNext.SetPrev(freshNo);
      WriteNode(node.Next(), oldNext);
    }
    node.SetNext(freshNo);
    if (lastLeaf) header_.lastLeaf = freshNo;
    node.RemoveEntries(keep + 1, count - keep);
    if (cursor.node == n && cursor.entry > keep) {
      cursor.node = freshNo;
      cursor.entry = static_cast<std::uint16_t>(cursor.entry - (keep + 1));
    }
    std::uint32_t parentNo = node.Parent();
    const bool rootSplit = parentNo == 0;
    IndexNode root;
    if (rootSplit) {
      parentNo = AllocateNode(root);
      node.SetParent(parentNo);
    }
    fresh.SetParent(parentNo);
    WriteNode(freshNo, fresh);
    if (fresh.IsInner()) SetParentOfChildren(fresh, 0, fresh.Count(), freshNo);
    WriteNode(n, node);
    if (rootSplit) {
      root.SetInner(true);
      root.SetField18(n);
      root.InsertEntry(1, entryKey, freshNo);
      WriteNode(parentNo, root);
      header_.root = parentNo;
      return;
    }
    IndexNode parent;
    ReadNode(parentNo, parent);
    pos = SeparatorIndexOf(parent, n) + 1;
    pointer = freshNo;
    n = parentNo;
  }
  Fail(kErrIndexBusy);
}

// Evens out two neighbours under one parent by rotating entries through their separator.
// Writes the parent; the caller writes both siblings.
void IndexFile::Redistribute(std::uint32_t leftNo, IndexNode& left, std::uint32_t rightNo,
                             IndexNode& right) {
  const std::uint32_t a = left.Count();
  const std::uint32_t b = right.Count();
  const std::uint32_t d = (a + b) / 2;
  if (d == a) return;
  const std::uint32_t parentNo = left.Parent();
  IndexNode parent;
  ReadNode(parentNo, parent);
  const std::uint32_t s = SeparatorIndexOf(parent, rightNo);
  if (s == 0) Fail(kErrIndexBusy);
  SavedPosition* cursor = tracked_;
  if (d > a) {
    const std::uint32_t m = d - a;  // entries that end up in the left node
    left.InsertEntry(a + 1, parent.Key(s), right.Field18());
    left.AppendEntries(right, 1, m - 1);
    parent.SetKey(s, right.Key(m));
    right.SetField18(right.Pointer(m));
    right.RemoveEntries(1, m);
    if (left.IsInner()) SetParentOfChildren(left, a + 1, a + m, leftNo);
    if (cursor != nullptr && cursor->node == rightNo) {
      if (cursor->entry < m) {
        cursor->node = leftNo;
        cursor->entry = static_cast<std::uint16_t>(cursor->entry + a + 1);
      } else {
        cursor->entry = static_cast<std::uint16_t>(cursor->entry - m);
      }
    }
  } else {
    const std::uint32_t m = a - d;  // entries that end up in the right node
    const std::uint32_t newField18 = left.Pointer(d + 1);
    right.InsertEntry(1, parent.Key(s), right.Field18());
    right.PrependEntries(left, d + 2, m - 1);
    right.SetField18(newField18);
    parent.SetKey(s, left.Key(d + 1));
    left.RemoveEntries(d + 1, m);
    if (right.IsInner()) SetParentOfChildren(right, 0, m - 1, rightNo);
    if (cursor != nullptr && cursor->node == rightNo) {
      cursor->entry = static_cast<std::uint16_t>(cursor->entry + m);
    } else if (cursor != nullptr && cursor->node == leftNo && cursor->entry > d) {
      cursor->node = rightNo;
      cursor->entry = static_cast<std::uint16_t>(cursor->entry - (d + 1));
    }
  }
  WriteNode(parentNo, parent);
}

// ---- Delete -----------------------------------------------------------------------------

int IndexFile::Delete(SavedPosition& cursor, const std::uint8_t* key, std::uint32_t record) {
  if (handle_ < 0) return -1;
  BeginChange();
  tracked_ = &cursor;
  if (header_.root == 0) {
    EndChange();
    return 0;
  }
  bool exact = false;
  const Position found = Refind(key, record, &exact);
  if (!exact) {
    EndChange();
    return 0;
  }
  const std::uint32_t leafNo = found.node;
  IndexNode leaf;
  ReadNode(leafNo, leaf);
  std::uint32_t removeAt = found.entry;
  const bool replacedSeparator = found.entry == 0;
  if (replacedSeparator) {
    // The key is a separator: the smallest key of its right subtree takes its place.
    if (leaf.Count() == 0) Fail(kErrIndexBusy);
    std::uint8_t ignored[kIndexKeyLengthLimit];
    std::uint32_t holderNo = 0;
    std::uint32_t holderEntry = 0;
    if (!SeparatorBefore(leafNo, ignored, &holderNo, &holderEntry)) Fail(kErrIndexBusy);
    IndexNode holder;
    ReadNode(holderNo, holder);
    holder.SetKey(holderEntry, leaf.Key(1));
    WriteNode(holderNo, holder);
    leaf.SetField18(leaf.Pointer(1));
    removeAt = 1;
  }
  leaf.RemoveEntry(removeAt);
  if (replacedSeparator) {
    // The entry before a separator is the last of the previous leaf; the rebalancing below
    // carries the cursor along wherever that entry moves.
    IndexNode prev;
    ReadNode(leaf.Prev(), prev);
    cursor.node = leaf.Prev();
    cursor.entry = static_cast<std::uint16_t>(prev.Count());
  } else {
    cursor.node = leafNo;
    cursor.entry = static_cast<std::uint16_t>(removeAt - 1);
  }

  std::uint32_t currentNo = leafNo;
  IndexNode current = leaf;
  for (int depth = 0; depth < kIndexMaxDepth * 2; ++depth) {
    if (current.Count() > maxEntries_ / 2u || currentNo == header_.root) break;
    const std::uint32_t parentNo = current.Parent();
    if (current.Next() != 0) {
      IndexNode next;
      ReadNode(current.Next(), next);
      if (next.Parent() == parentNo && next.Count() + current.Count() < maxEntries_) {
        Merge(currentNo, current, current.Next(), next);
        currentNo = parentNo;
        ReadNode(currentNo, current);
        continue;
      }
    }
    if (current.Prev() != 0) {
      IndexNode prev;
      ReadNode(current.Prev(), prev);
      if (prev.Parent() == parentNo) {
        const std::uint32_t prevNo = current.Prev();
        if (prev.Count() + current.Count() >= maxEntries_) {
          Redistribute(prevNo, prev, currentNo, current);
          WriteNode(prevNo, prev);
          break;
        }
        Merge(prevNo, prev, currentNo, current);
        currentNo = parentNo;
        ReadNode(currentNo, current);
        continue;
      }
    }
    if (current.Next() == 0) Fail(kErrIndexBusy);
    const std::uint32_t nextNo = current.Next();
    IndexNode next;
    ReadNode(nextNo, next);
    if (next.Parent() != parentNo) Fail(kErrIndexBusy);
    Redistribute(currentNo, current, nextNo, next);
    WriteNode(nextNo, next);
    break;
  }
  if (currentNo == header_.root && current.Count() == 0) {
    header_.root = current.Field18();
    if (header_.root == 0) header_.firstLeaf = header_.lastLeaf = 0;
    FreeNode(currentNo, current);
  } else {
    WriteNode(currentNo, current);
  }

  if (header_.root == 0) {
    cursor.node = 0;
    cursor.entry = 0;
  } else {
    SetCursor(cursor, {cursor.node, cursor.entry}, true);
  }
  EndChange();
  return 0;
}

// Moves the right node R into its left neighbour L through their separator, frees R and
// removes the separator from the parent. Writes L, R, the node after R and the parent.
void IndexFile::Merge(std::uint32_t leftNo, IndexNode& left, std::uint32_t rightNo,
                      IndexNode& right) {
  const std::uint32_t parentNo = left.Parent();
  IndexNode parent;
  ReadNode(parentNo, parent);
  const std::uint32_t s = SeparatorIndexOf(parent, rightNo);
  if (s == 0) Fail(kErrIndexBusy);
  const std::uint32_t a = left.Count();
  const std::uint32_t b = right.Count();
  left.InsertEntry(a + 1, parent.Key(s), right.Field18());
  left.AppendEntries(right, 1, b);
  if (left.IsInner()) SetParentOfChildren(left, a + 1, a + 1 + b, leftNo);
  left.SetNext(right.Next());
  if (right.Next() != 0) {
    IndexNode after;
    ReadNode(right.Next(), after);
    after.SetPrev(leftNo);
    WriteNode(right.Next(), after);
  }
  if (rightNo == header_.lastLeaf) header_.lastLeaf = leftNo;
  SavedPosition* cursor = tracked_;
  if (cursor != nullptr && cursor->node == rightNo) {
    cursor->node = leftNo;
    cursor->entry = static_cast<std::uint16_t>(cursor->entry + a + 1);
  }
  parent.RemoveEntry(s);
  // An emptied root is about to be replaced by its only child.
  if (parent.Count() == 0 && parentNo == header_.root) left.SetParent(0);
  WriteNode(leftNo, left);
  right.Clear();
  right.SetKeyLength(keyLength_);
  FreeNode(rightNo, right);
  WriteNode(parentNo, parent);
}

}  // namespace ql::core
