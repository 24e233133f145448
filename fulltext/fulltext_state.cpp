/*
 * Finds the state afresh at each call, so it follows the session in force.
 */
#include "fulltext/fulltext_state.h"

#include "core/session_globals.h"

namespace ql::fulltext {

FullTextState& FullText() { return core::CurrentSession().fulltext; }

}  // namespace ql::fulltext
