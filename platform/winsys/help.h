// The help engine. There is no help viewer here: WinHelp answers that it showed what was
// asked and writes the request to the UI transcript as "help FILE COMMAND DATA", the command
// by name (context, quit, index, helponhelp, setindex, key, or its number).
#pragma once

#include <string>

#include "platform/winsys/types.h"

namespace ql::winsys {

constexpr UINT HELP_CONTEXT = 0x0001;
constexpr UINT HELP_QUIT = 0x0002;
constexpr UINT HELP_INDEX = 0x0003;
constexpr UINT HELP_HELPONHELP = 0x0004;
constexpr UINT HELP_SETINDEX = 0x0005;
constexpr UINT HELP_KEY = 0x0101;

BOOL WinHelp(HWND hwnd, const std::string& helpFile, UINT command, DWORD data);

}  // namespace ql::winsys
