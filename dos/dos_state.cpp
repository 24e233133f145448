/*
 * Answers the DOS part of the core's current session globals.
 */
#include "dos/dos_state.h"

#include "core/session_globals.h"

namespace ql::dos {

DosState& CurrentDosState() { return core::CurrentSession().dos; }

}  // namespace ql::dos
