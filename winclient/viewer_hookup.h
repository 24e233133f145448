// Handing one file to the viewer control without starting the previewer: the viewer library
// (SC59VW.DLL in the directory of key LoadDir, section SCCVIEWER59 of SCC.INI in the Windows
// directory) is loaded for the moment, a hidden viewer window takes the file and acts on it
// with the frame window as its owner (message 2049, as the viewer-control previewer's
// command 96 does), and the library is unloaded again.
#pragma once

#include <string>

#include "platform/winsys/types.h"

namespace ql::winclient {

void RunViewerOnFile(const std::string& path);

// The viewer library's module handle (32 or above); a library that cannot be loaded
// (SCC.INI or LoadDir missing too) ends the run with fatal error -22.
winsys::HINSTANCE LoadClientViewer();

}  // namespace ql::winclient
