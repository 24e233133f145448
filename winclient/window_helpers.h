// Helpers of the window layer around the text windows: the frame's size from the settings,
// centring, bitmaps, the field pop-up and the list-window hook.
#pragma once

#include "platform/winsys/bitmap.h"
#include "platform/winsys/types.h"

namespace ql::winclient {

struct TextWindow;

// Sets the frame from setting 0 (WindowSize: "Maximized", "Minimized" or "(x,y,width,height)")
// once per run, unless setting 14 (ResizeWin) is "no"; a minimised frame, or one already set,
// is only restored when asked.
void ApplyWindowSize(bool restore);
// Centred across the screen and at a third of the height left over.
void CentreWindow(winsys::HWND window);
// x 0 centres the bitmap within 640 less two frame widths; -1 for x or y means 0.
void DrawBitmap(winsys::HWND window, int x, int y, winsys::HBITMAP bitmap);
// n scaled by the screen height against 480 (never above n).
int ScaleToScreenHeight(int n);
// Destroys the open field pop-up's two windows, under the busy cursor, and frees its record.
void CloseFieldPopup();
// The lookup list loses its button bar: the list-window hook is attached again without it.
void ResetListWindowHook(TextWindow* window);

}  // namespace ql::winclient
