/*
 * Throws the exit code, so destructors run while the stack unwinds.
 */
#include "mailutil/program_end.h"

namespace ql::mailutil {

void EndProgram(int exitCode) { throw ProgramEnd{exitCode}; }

}  // namespace ql::mailutil
