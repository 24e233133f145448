// Bitmap resources. A program registers the bitmaps it carries by number and size, as its
// resource file held them; LoadBitmap answers a handle for one of them (0 for a number the
// program does not carry) and DrawBitmap puts it on a window at x, y: a draw-log entry of
// kind Bitmap (its text the number) and a transcript line "bitmap HWND X,Y NUMBER". A cell
// surface holds text only, so the cells under a bitmap stay as they are.
#pragma once

#include <cstdint>

#include "platform/winsys/gdi.h"
#include "platform/winsys/types.h"

namespace ql::winsys {

using HBITMAP = std::uint32_t;

void RegisterBitmap(int number, int width, int height);
HBITMAP LoadBitmap(HINSTANCE instance, int number);
// The bitmap's size; 0 x 0 for an unknown handle.
SIZE GetBitmapSize(HBITMAP bitmap);
BOOL DrawBitmap(HDC hdc, HBITMAP bitmap, int x, int y);

}  // namespace ql::winsys
