// The program's main routine and its main window: a plain window of class "MendQLClass",
// disabled while RunRebuild does the whole job, then destroyed; the message loop that
// follows ends at once on the quit message its destruction posts.
#pragma once

#include "platform/winsys/types.h"

namespace ql::rebuild {

// Answers the exit code: RunRebuild's (0, or 1 after a failure), 144 after a fatal error, or
// 3 when a UI script left a question unanswered.
int RebuildMain(winsys::HINSTANCE instance, winsys::HINSTANCE previous, int argc, char** argv,
                int show);

winsys::LRESULT MAINWNDPROC(winsys::HWND window, winsys::UINT message, winsys::WPARAM wParam,
                            winsys::LPARAM lParam);

}  // namespace ql::rebuild
