// Held copies of document-number sets: the term search keeps its accumulators and results as
// copies that stay listed until they are freed, so a session can tell what it still holds.
// The list belongs to the session (FullTextState).
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <utility>

#include "core/guarded_allocator.h"
#include "fulltext/document_set.h"

namespace ql::fulltext {

// One held copy: a far block of the guarded allocator, freed with its node.
class HeldSet {
 public:
  HeldSet(std::uint8_t* block, std::uint32_t size) : block_(block), size_(size) {}
  ~HeldSet() {
    if (block_) core::FreeFar(block_);
  }
  HeldSet(HeldSet&& other) noexcept
      : block_(std::exchange(other.block_, nullptr)), size_(other.size_) {}
  HeldSet(const HeldSet&) = delete;
  HeldSet& operator=(const HeldSet&) = delete;
  HeldSet& operator=(HeldSet&&) = delete;

  std::uint8_t* data() const { return block_; }
  std::uint32_t size() const { return size_; }

 private:
  std::uint8_t* block_;
  std::uint32_t size_;
};

// Newest first.
using HeldSetList = std::list<HeldSet>;

// A new block of exactly GetSetSize bytes holding a copy of the set, listed as held. Answers
// an empty span for a null set or one that claims more than its block, and when memory runs
// out (then with the out-of-memory message in LastErrorText, which is emptied first).
SetBuffer AllocSetCopy(SetBytes set);
// Unlists and frees a copy made by AllocSetCopy; any other pointer, or null, is ignored.
void FreeSetCopy(const std::uint8_t* copy);
// Copies the session holds.
std::size_t HeldSetCount();

}  // namespace ql::fulltext
