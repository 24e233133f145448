// The client's current program state (a number the client interface sets as it moves
// between screens; 153 is the state in which listed confirmations are not asked) and the
// windows that own the system's boxes. One per process.
#pragma once

#include "core/hooks.h"

namespace ql::core {

int CurrentProgramState();
void SetProgramState(int state);

// The program's main window (owner of the retry/cancel box) and the current screen window
// (owner of yes/no questions); 0 when there is none.
HookWindow MainWindow();
void SetMainWindow(HookWindow window);
HookWindow CurrentScreenWindow();
void SetCurrentScreenWindow(HookWindow window);

}  // namespace ql::core
