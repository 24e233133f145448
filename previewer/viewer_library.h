// Loading the viewer control's library: its directory is key LoadDir of section SCCVIEWER59
// in SCC.INI of the Windows directory, and the library is SC59VW.DLL there.
#pragma once

#include "platform/winsys/types.h"

namespace ql::previewer {

// The library's module handle, or 0 after a box that says what is missing (SCC.INI, LoadDir
// or the library file). A library that is there but does not load is fatal -22.
winsys::HINSTANCE LoadViewerLibrary();

}  // namespace ql::previewer
