/*
 * Keeps one pointer to the session in force; it starts at the process's own session and is never
 * null.
 */
#include "core/session_globals.h"

namespace ql::core {

namespace {
SessionGlobals g_processSession;
SessionGlobals* g_current = &g_processSession;
}  // namespace

SessionGlobals& CurrentSession() { return *g_current; }

SessionGlobals* SwitchSession(SessionGlobals* session) {
  SessionGlobals* previous = g_current;
  g_current = session != nullptr ? session : &g_processSession;
  return previous;
}

}  // namespace ql::core
