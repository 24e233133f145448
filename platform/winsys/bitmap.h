// Bitmaps and the help engine of the old platform.
//
// Bitmaps are resources of the program: it registers each name with its size, and
// LoadBitmap answers a handle of that name (0 for an unknown name), freed with DeleteObject.
// Drawing one is a draw-log entry and a transcript line "paint HWND X,Y bitmap NAME".
//
// WinHelp opens a help file at a topic: a transcript line "help FILE COMMAND DATA".
#pragma once

#include <string>

#include "platform/winsys/gdi.h"
#include "platform/winsys/types.h"

namespace ql::winsys {

using HBITMAP = HGDIOBJ;

void RegisterBitmapResource(const std::string& name, int width, int height);
HBITMAP LoadBitmap(HINSTANCE instance, const std::string& name);
BOOL GetBitmapSize(HBITMAP bitmap, SIZE* size);
std::string BitmapName(HBITMAP bitmap);
BOOL DrawBitmap(HDC hdc, int x, int y, HBITMAP bitmap);

constexpr UINT HELP_CONTEXT = 0x0001;
constexpr UINT HELP_QUIT = 0x0002;
constexpr UINT HELP_INDEX = 0x0003;
constexpr UINT HELP_HELPONHELP = 0x0004;
BOOL WinHelp(HWND owner, const std::string& file, UINT command, DWORD data);

}  // namespace ql::winsys
