// The Windows client's forms of the text-window hooks whose signature differs from the
// layer's own calls (a program binds the others, ShowTextWindow, SetTextWindowCursor, the
// geometry, key, prompt and rights hooks, to the layer's functions of the same name).
#pragma once

#include "winclient/text_window.h"

namespace ql::winclient::forms {

// A text window with a caption; the attribute becomes the window's colour mode.
TextWindow* CreateTextWindow(int column, int row, int height, int width, int type, const char* title, int attribute);
// The caller formatted the text; it is written cut at the window's width.
void PrintWindowFormatted(TextWindow* window, const char* text);
// Written at the cursor of the current window.
void WriteWindowText(const char* text);

}  // namespace ql::winclient::forms
