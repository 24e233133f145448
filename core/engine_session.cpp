/*
 * Gives access by reference to the current session's engine state and file-handle list, so changes
 * land in that session.
 */
#include "core/engine_state.h"
#include "core/file_handle_list.h"
#include "core/session_globals.h"

namespace ql::core {

EngineState& CurrentEngineState() { return CurrentSession().engine; }

FileHandleList& CurrentFileHandleList() { return CurrentSession().fileHandles; }

}  // namespace ql::core
