// Binary search and sorting of arrays of fixed-size entries (the arrays may exceed 64 KB).
// compare answers negative, 0 or positive.
#pragma once

#include <cstddef>
#include <functional>

namespace ql::core {

using EntryCompare = std::function<int(const void* a, const void* b)>;

// An entry for which compare(key, entry) is 0 in an array sorted by compare, or null.
const void* BinarySearchFar(const void* key, const void* array, std::size_t count,
                            std::size_t entrySize, const EntryCompare& compare);

// Sorts in place in ascending order (heap sort; equal entries keep no particular order).
// The one work entry comes from the guarded allocator: refused memory is fatal -2.
void SortFarRecords(void* array, std::size_t count, std::size_t entrySize,
                    const EntryCompare& compare);

}  // namespace ql::core
