// Reads a whole index file from the host disk and checks every structural rule of the tree:
// header, key order, counts, parent links, sibling chains per level, the entry-0 rule, the
// zeroed tails and the free list. Gives the entries in key order for the model comparison.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/index_file.h"
#include "core/index_node.h"

namespace ql::core::testing {

// Equality covers key and record, so whole entry lists can be compared and duplicates of one key
// stay distinct.
struct IndexEntry {
  std::string key;
  std::uint32_t record;
  bool operator==(const IndexEntry&) const = default;
};

// The constructor takes a snapshot of the file, so changes made later need a new checker. Check
// walks the tree from the root, collecting entries, levels and reached nodes, and then tests the
// sibling links and the free list against what the walk found. Entries and Depth have content only
// after Check has run.
class IndexChecker {
 public:
  explicit IndexChecker(const std::filesystem::path& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    std::error_code ec;
    bytes_.resize(std::filesystem::file_size(hostPath, ec));
    in.read(reinterpret_cast<char*>(bytes_.data()), static_cast<std::streamsize>(bytes_.size()));
  }

  // Empty when the tree is sound; otherwise what is wrong.
  std::string Check() {
    errors_.str("");
    entries_.clear();
    levels_.clear();
    reachable_.clear();
    // Problems that would make further reading meaningless return at once; the others are
    // collected, so one run can report several.
    if (bytes_.size() < kIndexBlockSize) return "file shorter than one block";
    header_ = IndexHeader::Decode(Block(0));
    K_ = header_.keyLength;
    if (K_ < 1 || K_ > 25) return "bad key length";
    if (header_.maxEntries != MaxEntriesForKeyLength(K_)) Error("M does not match K");
    if (header_.busy != 0) Error("update-in-progress flag set");
    for (std::uint32_t i = kIndexHeaderSize; i < kIndexBlockSize; ++i) {
      if (Block(0)[i] != 0) {
        Error("header block tail not zero");
        break;
      }
    }
    // nextNode counts the header block too: with nextNode 4 the file needs 4 blocks, for the
    // header and nodes 1 to 3. Walk and CheckFreeList accept numbers below nextNode, so this comes
    // before both.
    if (bytes_.size() < std::size_t(header_.nextNode) * kIndexBlockSize) {
      Error("file shorter than its nodes");
      return errors_.str();
    }
    if (header_.root == 0) {
      if (header_.firstLeaf != 0 || header_.lastLeaf != 0) Error("empty tree with leaves");
    } else {
      // -1 means that no leaf has been met yet; the first one sets the depth that the others must
      // share.
      int leafDepth = -1;
      Walk(header_.root, 0, 0, leafDepth);
      CheckChains();
    }
    CheckFreeList();
    return errors_.str();
  }

  const std::vector<IndexEntry>& Entries() const { return entries_; }
  std::uint32_t Depth() const { return static_cast<std::uint32_t>(levels_.size()); }

 private:
  const std::uint8_t* Block(std::uint32_t n) const { return bytes_.data() + n * kIndexBlockSize; }

  IndexNode Node(std::uint32_t n) const {
    IndexNode node(K_);
    std::memcpy(node.Bytes(), Block(n), kIndexBlockSize);
    return node;
  }

  void Error(const std::string& what) { errors_ << what << "; "; }

  std::uint32_t LeftmostLeaf(std::uint32_t n) const {
    // The step limit ends the descent even when damaged pointers form a circle; 0 then stands for
    // no leaf found.
    for (int i = 0; i < 64; ++i) {
      IndexNode node = Node(n);
      if (!node.IsInner()) return n;
      n = node.Field18();
    }
    return 0;
  }

  void Emit(const std::uint8_t* key, std::uint32_t record) {
    std::string k(reinterpret_cast<const char*>(key), K_);
    // Equal neighbours pass, because an index may hold duplicate keys.
    if (!entries_.empty() && entries_.back().key > k) Error("keys out of order");
    entries_.push_back({k, record});
  }

  // Visits the leftmost child, then each separator followed by the child to its right. That order
  // emits the keys ascending and lists every level from left to right, which CheckChains relies
  // on.
  void Walk(std::uint32_t n, std::uint32_t parent, int depth, int& leafDepth) {
    if (n == 0 || n >= header_.nextNode) {
      Error("pointer to node " + std::to_string(n) + " out of range");
      return;
    }
    // Marked before descending, so a circle or a child with two parents is reported instead of
    // being walked again.
    if (!reachable_.insert(n).second) {
      Error("node " + std::to_string(n) + " reached twice");
      return;
    }
    IndexNode node = Node(n);
    if (node.Parent() != parent) Error("node " + std::to_string(n) + " has a wrong parent");
    const std::uint32_t c = node.Count();
    if (c > header_.maxEntries) Error("node over M");
    if (c == 0 && n != header_.root) Error("empty non-root node");
    // Each entry takes K key bytes and a 4-byte pointer: with K 4 and one entry, the zeros must
    // begin 8 bytes after the entries offset.
    for (std::uint32_t i = kNodeEntriesOffset + c * (K_ + 4); i < kIndexBlockSize; ++i) {
      if (Block(n)[i] != 0) {
        Error("node " + std::to_string(n) + " tail not zero");
        break;
      }
    }
    if (levels_.size() <= std::size_t(depth)) levels_.resize(depth + 1);
    levels_[depth].push_back(n);
    if (!node.IsInner()) {
      if (leafDepth < 0) leafDepth = depth;
      if (leafDepth != depth) Error("leaves at different depths");
      // Field 18 of a leaf holds the record of the separator to its left, and the leftmost leaf
      // has no such separator.
      if (levels_[depth].size() == 1 && node.Field18() != 0) Error("first leaf has entry 0");
      for (std::uint32_t i = 1; i <= c; ++i) Emit(node.Key(i), node.Pointer(i));
      return;
    }
    Walk(node.Field18(), n, depth + 1, leafDepth);
    for (std::uint32_t i = 1; i <= c; ++i) {
      // Entry-0 rule: the separator's record is field 18 of the leftmost leaf to its right.
      const std::uint32_t leaf = LeftmostLeaf(node.Pointer(i));
      // With K 4 and keys 1 to 254 inserted in order, separator 253 points to leaf 2, whose field
      // 18 holds the record of key 253.
      Emit(node.Key(i), leaf ? Node(leaf).Field18() : 0);
      Walk(node.Pointer(i), n, depth + 1, leafDepth);
    }
  }

  void CheckChains() {
    for (std::size_t d = 0; d < levels_.size(); ++d) {
      const auto& level = levels_[d];
      for (std::size_t i = 0; i < level.size(); ++i) {
        IndexNode node = Node(level[i]);
        // The outer nodes of a level must have 0 as their outward link.
        const std::uint32_t prev = i == 0 ? 0 : level[i - 1];
        const std::uint32_t next = i + 1 == level.size() ? 0 : level[i + 1];
        if (node.Prev() != prev || node.Next() != next) {
          Error("sibling links of node " + std::to_string(level[i]));
        }
      }
    }
    const auto& leaves = levels_.back();
    if (header_.firstLeaf != leaves.front()) Error("header first leaf");
    if (header_.lastLeaf != leaves.back()) Error("header last leaf");
  }

  void CheckFreeList() {
    std::set<std::uint32_t> freed;
    for (std::uint32_t n = header_.freeHead; n != 0;) {
      if (n >= header_.nextNode || reachable_.count(n) || !freed.insert(n).second) {
        Error("free list broken at " + std::to_string(n));
        return;
      }
      // Free nodes are chained through their parent field.
      n = Node(n).Parent();
    }
    // Nodes are numbered from 1, so nextNode 4 means 3 nodes: a root and two leaves in the tree,
    // for example, with none free.
    if (freed.size() + reachable_.size() != header_.nextNode - 1) {
      Error("nodes lost: neither in the tree nor free");
    }
  }

  std::vector<std::uint8_t> bytes_;
  IndexHeader header_;
  std::uint32_t K_ = 1;
  std::ostringstream errors_;
  std::vector<IndexEntry> entries_;
  std::vector<std::vector<std::uint32_t>> levels_;
  std::set<std::uint32_t> reachable_;
};

}  // namespace ql::core::testing
