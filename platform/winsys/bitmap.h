// Bitmap resources. A program registers the bitmaps it carries by number (or by name) and
// size, as its resource file held them; LoadBitmap answers a handle for one of them (0 for one
// the program does not carry) and DrawBitmap puts it on a window at x, y: a draw-log entry of
// kind Bitmap (its text the number or name) and a transcript line "bitmap HWND X,Y NUMBER"
// (a named one: "bitmap HWND X,Y "NAME""). A cell surface holds text only, so the cells under
// a bitmap stay as they are. Handles stand for the resource itself: DeleteObject of one is
// harmless.
#pragma once

#include <cstdint>
#include <string>

#include "platform/winsys/gdi.h"
#include "platform/winsys/types.h"

namespace ql::winsys {

using HBITMAP = std::uint32_t;

void RegisterBitmap(int number, int width, int height);
HBITMAP LoadBitmap(HINSTANCE instance, int number);
// Named resources (matched without regard to case).
void RegisterBitmap(const std::string& name, int width, int height);
HBITMAP LoadBitmap(HINSTANCE instance, const std::string& name);
// The bitmap's size; 0 x 0 for an unknown handle.
SIZE GetBitmapSize(HBITMAP bitmap);
BOOL DrawBitmap(HDC hdc, HBITMAP bitmap, int x, int y);

}  // namespace ql::winsys
