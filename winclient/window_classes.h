// The classes of the client's windows, registered by the client program once at start:
// "QuilsysScreenClass" (SCREENWNDPROC), "QuilsysSubClass" and "QuilsysLookupClass"
// (SUBWNDPROC), "QuilsysSub2Class" (SUBWNDPROC; the status line and the next/previous bar,
// with extra words for the bar's six bitmaps) and "QuilsysBitmapClass" (BITMAPWNDPROC). The
// frame's class is the program's own, with FrameWndProc.
#pragma once

#include "platform/winsys/types.h"

namespace ql::winclient {

// Answers false when a class could not be registered.
bool RegisterClientClasses(winsys::HINSTANCE instance);

}  // namespace ql::winclient
