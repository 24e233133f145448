/*
 * Returns the current session's dictionary member by reference, so writes reach it.
 */
#include "core/dictionary_state.h"

#include "core/session_globals.h"

namespace ql::core {

DictionaryState& CurrentDictionaryState() { return CurrentSession().dictionary; }

}  // namespace ql::core
