// The frame's menu bar, built from compiled-in menu tables (core/menu_tables.h: hot letters,
// item numbers, shortcut texts): the profile screen's (state 16) and the one of every other
// state; states 17 and 27 have none. The shortcut texts are strings 2581 to 2597.
#pragma once

#include "platform/winsys/types.h"

namespace ql::winclient {

// Destroys the previous bar's pop-ups and answers the new bar (0 for states 17 and 27).
winsys::HMENU BuildMenuBar(winsys::HWND window);
void DestroyMenus();
// A pop-up of the bar is opening: its items 1000..1255 are enabled or greyed by the
// availability of their commands, nested pop-ups enabled.
void EnableMenuPopup(winsys::HMENU menu, winsys::UINT flags);
// The description of a menu selection for the status line (WM_MENUSELECT): a pop-up title is
// matched with the titles of strings 1745..1760, an item gives string id + 45.
void ShowMenuSelection(winsys::HMENU menu, winsys::UINT item, winsys::UINT flags);

// The upper-cased character after the first '&' of a text, or its first character.
char HotLetterOf(const char* text);

}  // namespace ql::winclient
