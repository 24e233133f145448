// What the terminal display's own files share; not for the rest of the layer.
#pragma once

#include "platform/winsys/screen_image.h"
#include "platform/winsys/terminal_io.h"

namespace ql::winsys::detail {

// Composes the desktop (with an open menu on top) and shows it (terminal_display.cpp).
void DrawTerminalScreen(const MenuOverlay* menu = nullptr);
// The image last shown: what the mouse acts on.
const ScreenImage& LastTerminalImage();
// The next terminal event, those read ahead first; false when none came within timeoutMs.
bool TakeTerminalEvent(TerminalEvent* event, int timeoutMs);
// Sends WM_PAINT to the built-in controls that wait for it.
void PaintPendingControls();

// Keys, characters, clicks, the wheel and size changes as Windows messages (terminal_input.cpp).
void DeliverTerminalEvent(const TerminalEvent& event);
// The screen follows the terminal's new size; sizable and maximised windows follow it.
void FollowTerminalSize();

// The menu loop of a top-level window's bar (item: the one to select; open: show its pop-up)
// or of its system menu; a chosen item arrives as WM_COMMAND or WM_SYSCOMMAND (terminal_menu.cpp).
void RunTerminalMenu(HWND window, bool systemMenu, int item, bool open);

}  // namespace ql::winsys::detail
