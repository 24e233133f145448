// Menu bars built from compiled-in menu tables, as the client's screens and the viewer-control
// previewer make them. A table is a list of numbers: a command c (its item text is string
// 1745 + c, its menu id 1000 + c); kMenuPopup followed by the pop-up's string offset n (its
// title is string 1745 + n); kMenuEndPopup, which at the outermost level ends the table; and
// kMenuSeparator.
//
// Hot letters: an item whose text has no '&' gets '&', its number in the pop-up (1 to 9, then
// A onwards) and a blank in front; a title without '&' takes the first of its letters that no
// title of strings 1745 to 1760 has (an earlier title's letter included), none when all are
// taken. Texts are cut at '|'. When a pop-up closes, each item with a shortcut text is padded
// with blanks (measured in the font of the window given) to at least 8 pixels past the widest
// item of the pop-up, stopping when less than half a blank is left, and the shortcut text is
// appended.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/winsys/types.h"

namespace ql::core {

inline constexpr int kMenuPopup = -1;
inline constexpr int kMenuEndPopup = -2;
inline constexpr int kMenuSeparator = -3;
inline constexpr int kMenuItemIdBase = 1000;
inline constexpr int kMenuTextIdBase = 1745;

struct BuiltMenu {
  winsys::HMENU bar = 0;
  std::vector<winsys::HMENU> popups;  // every pop-up, nested ones included
};

// shortcutText answers the text shown after an item's menu id ("" for none); the extents are
// measured with `window`'s device context (0: the screen's, in the system font).
BuiltMenu BuildMenuFromTable(std::span<const int> table, const std::function<std::string(int menuId)>& shortcutText,
                             winsys::HWND window);

}  // namespace ql::core
