/*
 * Searches and sorts arrays of fixed-size entries whose layout is known to the caller's compare
 * function alone. BinarySearchFar needs the ascending order that SortFarRecords produces with a
 * matching compare. Sorting is done in place as a heap sort, with one borrowed entry of work
 * space, and does not keep equal entries in their old order.
 */
#include "core/far_arrays.h"

#include <cstdint>
#include <cstring>

#include "core/fatal_error.h"
#include "core/guarded_allocator.h"

namespace ql::core {

// The key is passed to compare first and the entry second. Among several equal entries the one met
// first by halving is returned, which need not be the lowest.
const void* BinarySearchFar(const void* key, const void* array, std::size_t count,
                            std::size_t entrySize, const EntryCompare& compare) {
  // An empty array must leave here, as count - 1 would wrap round to a huge index.
  if (count == 0 || array == nullptr) return nullptr;
  const auto* base = static_cast<const std::uint8_t*>(array);
  std::size_t low = 0, high = count - 1;
  for (;;) {
    std::size_t middle = (low + high) / 2;
    const void* entry = base + middle * entrySize;
    int c = compare(key, entry);
    if (c == 0) return entry;
    if (low >= high) return nullptr;
    if (c < 0) {
      // With low 0 and high 1 the middle is 0, and middle - 1 would wrap below zero.
      if (middle == low) return nullptr;  // nothing left below
      high = middle - 1;
    } else {
      low = middle + 1;
    }
  }
}

namespace {

class HeapSorter {
 public:
  HeapSorter(void* array, std::size_t size, const EntryCompare& compare, std::uint8_t* work)
      : base_(static_cast<std::uint8_t*>(array)), size_(size), compare_(compare), work_(work) {}

  // Entries are numbered 1..count, as a heap is.
  void Sort(std::size_t count) {
    // Builds the heap from the last entry that has a child: with 5 entries it sifts down 2, then
    // 1. After that the largest entry is at 1 and each pass moves it behind the shrinking heap.
    for (std::size_t i = count / 2; i >= 1; --i) SiftDown(i, count);
    for (std::size_t last = count; last > 1; --last) {
      Swap(1, last);
      SiftDown(1, last - 1);
    }
  }

 private:
  std::uint8_t* At(std::size_t i) { return base_ + (i - 1) * size_; }
  int Compare(std::size_t a, std::size_t b) { return compare_(At(a), At(b)); }
  void Swap(std::size_t a, std::size_t b) {
    // Entries move as raw bytes, so they must be of a kind that may be copied that way.
    std::memcpy(work_, At(a), size_);
    std::memcpy(At(a), At(b), size_);
    std::memcpy(At(b), work_, size_);
  }
  void SiftDown(std::size_t root, std::size_t count) {
    for (std::size_t child; (child = 2 * root) <= count; root = child) {
      // Takes the larger child; the test against count keeps child + 1 inside the heap when there
      // is no right child.
      if (child < count && Compare(child + 1, child) > 0) ++child;
      if (Compare(root, child) >= 0) return;
      Swap(root, child);
    }
  }

  std::uint8_t* base_;
  std::size_t size_;
  const EntryCompare& compare_;
  std::uint8_t* work_;
};

}  // namespace

void SortFarRecords(void* array, std::size_t count, std::size_t entrySize,
                    const EntryCompare& compare) {
  if (count < 2 || entrySize == 0 || array == nullptr) return;
  // Alloc_block takes a 32-bit signed size, so a larger entry size would be changed by the cast
  // below.
  if (entrySize > static_cast<std::size_t>(INT32_MAX)) FatalError(kOutOfMemory);
  auto* work = static_cast<std::uint8_t*>(Alloc_block(static_cast<std::int32_t>(entrySize)));
  HeapSorter(array, entrySize, compare, work).Sort(count);
  FreeFar(work);
}

}  // namespace ql::core
