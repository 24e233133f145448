// Everything that belongs to one database session lives in one SessionGlobals, reached only
// through CurrentSession(), so that the DOS library can switch its sessions by swapping the
// whole object. The Windows programs have exactly one.
//
// Each subsystem adds its state as ONE member of a struct declared in its own header
// (one line here per subsystem, to keep merges easy).
#pragma once

#include "core/dictionary_state.h"
#include "core/engine_state.h"
#include "core/error_state.h"
#include "core/file_handle_list.h"
#include "core/session_context.h"
#include "core/request_state.h"
#include "core/string_file_state.h"
#include "dos/dos_state.h"
#include "fulltext/fulltext_state.h"
#include "storage/storage_state.h"

namespace ql::core {

struct SessionGlobals {
  ErrorState error;
  ContextState context;
  DictionaryState dictionary;
  RequestState requests;
  EngineState engine;
  FileHandleList fileHandles;
  fulltext::FullTextState fulltext;
  storage::StorageState storage;
  StringFileState strings;
  dos::DosState dos;
};

// The session in force.
SessionGlobals& CurrentSession();

// Makes `session` the one in force (the DOS session table); null puts back the process's
// own. Answers the one that was in force. The caller keeps ownership.
SessionGlobals* SwitchSession(SessionGlobals* session);

}  // namespace ql::core
