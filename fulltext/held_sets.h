// Held copies of document-number sets: the term search keeps its accumulators and results as
// copies that stay listed until they are freed, so a session can tell what it still holds.
// The list belongs to the session (FullTextState).
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <vector>

#include "fulltext/document_set.h"

namespace ql::fulltext {

// Newest first.
using HeldSetList = std::list<std::vector<std::uint8_t>>;

// A new block of exactly GetSetSize bytes holding a copy of the set, listed as held. Answers
// an empty span for a null set or one that claims more than its block, and when memory runs
// out (then with the out-of-memory message in LastErrorText, which is emptied first).
SetBuffer AllocSetCopy(SetBytes set);
// Unlists and frees a copy made by AllocSetCopy; any other pointer, or null, is ignored.
void FreeSetCopy(const std::uint8_t* copy);
// Copies the session holds.
std::size_t HeldSetCount();

}  // namespace ql::fulltext
