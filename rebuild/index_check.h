// A check of an index file that reports what is wrong instead of ending the run as the
// engine does: the rebuild tool uses it to find an index that must be built again before
// the engine is let near it. The file format is described in core/index_file.cpp.
#pragma once

#include <cstdint>
#include <string>

namespace ql::rebuild {

// Empty when the index file on `handle` (an open dosfs handle) is a sound tree of keys of
// `keyLength` bytes: a header the engine accepts (key length, entry limit, no update in
// progress, nodes inside the file), every node reached once at the right depth with a count
// its block holds and its parent named, keys in order, and the leaves chained in that order
// from the first leaf to the last. Otherwise a short description of the first fault.
std::string IndexFileProblem(int handle, std::uint32_t keyLength);

}  // namespace ql::rebuild
