// The full-text state of one database session (a member of core::SessionGlobals): the held
// set copies and the loaded index-character table.
#pragma once

#include "fulltext/held_sets.h"
#include "fulltext/index_chars.h"

namespace ql::fulltext {

struct FullTextState {
  HeldSetList heldSets;
  IndexCharTable indexChars;
};

// The state of the session in force.
FullTextState& FullText();

}  // namespace ql::fulltext
