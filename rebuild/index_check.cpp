/*
 * Checks an index file by reading alone: first the header, then the whole tree from the root in
 * key order, then the chain of leaves against the leaves that the walk met. Each stage relies on
 * the one before it, since the header's limits bound the node numbers and the walk collects the
 * leaves. The first fault found is kept in problem_ and ends the check.
 */
#include "rebuild/index_check.h"

#include <cstring>
#include <set>
#include <vector>

#include "core/engine_io.h"
#include "core/index_file.h"
#include "core/index_node.h"
#include "platform/dosfs/dosfs.h"

namespace ql::rebuild {
namespace {

using core::IndexHeader;
using core::IndexNode;
using core::kIndexBlockSize;

class TreeCheck {
 public:
  TreeCheck(int handle, std::uint32_t keyLength) : handle_(handle), keyLength_(keyLength) {}

  std::string Run() {
    const long long length = dosfs::FileLength(handle_);
    if (length < kIndexBlockSize) return "the file is shorter than its header block";
    std::uint8_t bytes[core::kIndexHeaderSize] = {};
    if (core::ReadAtRetrying(handle_, 0, bytes, sizeof bytes) != long(sizeof bytes))
      return "the header cannot be read";
    header_ = IndexHeader::Decode(bytes);
    if (header_.keyLength != keyLength_) return "the key length is not the table's";
    if (header_.maxEntries != core::MaxEntriesForKeyLength(keyLength_))
      return "the entry limit does not match the key length";
    if (header_.busy != 0) return "an update was left in progress";
    // Block 0 is the header and nextNode is the first number not in use, so the file must hold
    // nextNode blocks: a value of 5 needs the header and nodes 1 to 4. The product is taken in 64
    // bits so that a damaged number cannot wrap round and pass.
    if (header_.nextNode < 1 || std::uint64_t(header_.nextNode) * kIndexBlockSize >
                                    static_cast<std::uint64_t>(length))
      return "the file is shorter than its nodes";
    if (header_.root >= header_.nextNode || header_.firstLeaf >= header_.nextNode ||
        header_.lastLeaf >= header_.nextNode || header_.freeHead >= header_.nextNode)
      return "the header names a node beyond the file";
    // In an empty index the root, first leaf and last leaf are all 0; a mixture is a fault.
    const bool empty = header_.root == 0;
    if (empty != (header_.firstLeaf == 0) || empty != (header_.lastLeaf == 0))
      return "the header's root and leaves disagree";
    if (empty) return "";
    if (!Walk(header_.root, 0, 0)) return problem_;
    return CheckLeafChain();
  }

 private:
  bool Fail(const std::string& what) {
    if (problem_.empty()) problem_ = what;
    return false;
  }

  bool ReadNode(std::uint32_t n, IndexNode& node) {
    node.SetKeyLength(keyLength_);
    node.Clear();
    if (core::ReadAtRetrying(handle_, n * kIndexBlockSize, node.Bytes(), kIndexBlockSize) !=
        long(kIndexBlockSize))
      return Fail("node " + std::to_string(n) + " cannot be read");
    return true;
  }

  // Keys in order: each key is at least the one met before it in key order.
  bool Emit(const std::uint8_t* key) {
    const std::vector<std::uint8_t> k(key, key + keyLength_);
    if (!last_.empty() && std::memcmp(last_.data(), k.data(), keyLength_) > 0)
      return Fail("keys out of order");
    last_ = k;
    return true;
  }

  // Visits the subtree of node n in key order. The checks on depth, range and repeated nodes come
  // before the read, so a damaged pointer or a loop ends the walk instead of running on.
  bool Walk(std::uint32_t n, std::uint32_t parent, int depth) {
    if (depth > core::kIndexMaxDepth) return Fail("the tree is deeper than any the engine makes");
    if (n == 0 || n >= header_.nextNode) return Fail("a pointer names no node");
    if (!seen_.insert(n).second) return Fail("node " + std::to_string(n) + " is reached twice");
    IndexNode node;
    if (!ReadNode(n, node)) return false;
    // Must pass before any key is touched, because the loops below trust the count.
    if (!node.CountFitsBlock() || node.Count() > header_.maxEntries)
      return Fail("node " + std::to_string(n) + " holds more entries than it can");
    if (node.Count() == 0 && n != header_.root) return Fail("node " + std::to_string(n) + " is empty");
    if (node.Parent() != parent) return Fail("node " + std::to_string(n) + " names a wrong parent");
    if (!node.IsInner()) {
      // The first leaf reached sets the depth that all later ones must have.
      if (leafDepth_ < 0) leafDepth_ = depth;
      if (depth != leafDepth_) return Fail("the leaves are not all at one depth");
      leaves_.push_back(n);
      for (std::uint32_t i = 1; i <= node.Count(); ++i)
        if (!Emit(node.Key(i))) return false;
      return true;
    }
    // Field18 is the child before the first key. With two keys the order is that child, key 1, its
    // child, key 2, its child.
    if (!Walk(node.Field18(), n, depth + 1)) return false;
    for (std::uint32_t i = 1; i <= node.Count(); ++i) {
      if (!Emit(node.Key(i)) || !Walk(node.Pointer(i), n, depth + 1)) return false;
    }
    return true;
  }

  // Called only after a successful walk, which has met at least one leaf, so front and back exist.
  std::string CheckLeafChain() {
    if (leaves_.front() != header_.firstLeaf || leaves_.back() != header_.lastLeaf)
      return "the header's first or last leaf is not the tree's";
    std::uint32_t previous = 0;
    for (std::size_t i = 0; i < leaves_.size(); ++i) {
      IndexNode leaf;
      if (!ReadNode(leaves_[i], leaf)) return problem_;
      // If the walk met leaves 4, 2 and 7, leaf 2 must name 4 before it and 7 after it; the outer
      // ends must be 0.
      const std::uint32_t next = i + 1 < leaves_.size() ? leaves_[i + 1] : 0;
      if (leaf.Prev() != previous || leaf.Next() != next) return "the leaves are not chained in key order";
      previous = leaves_[i];
    }
    return "";
  }

  int handle_;
  std::uint32_t keyLength_;
  IndexHeader header_;
  std::set<std::uint32_t> seen_;
  std::vector<std::uint32_t> leaves_;
  std::vector<std::uint8_t> last_;
  int leafDepth_ = -1;
  std::string problem_;
};

}  // namespace

std::string IndexFileProblem(int handle, std::uint32_t keyLength) {
  return TreeCheck(handle, keyLength).Run();
}

}  // namespace ql::rebuild
