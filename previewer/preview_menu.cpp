// The menu table: kOpenPopup is followed by the popup's string number counted from 1745;
// kClosePopup ends a popup, and at the outermost level the table; kSeparator is a separator
// line; any other value is a command.
//
//   string 1754: 86 hand back, 96 print, 112 print set-up, 144 exit
//   string 1751: 170 copy, 187 select all
//   string 1752: 153 find, 186 find next
//   string 1753: 166 help index, 173 help on help, 165 about
#include "previewer/preview_menu.h"

#include <string>

#include "core/menu_tables.h"
#include "platform/winsys/winsys.h"

namespace ql::previewer {

using namespace winsys;

namespace {

constexpr int kOpenPopup = core::kMenuPopup;
constexpr int kClosePopup = core::kMenuEndPopup;
constexpr int kSeparator = core::kMenuSeparator;

constexpr int kMenuTable[] = {
    kOpenPopup, 9, 86, kSeparator, 96, 112, kSeparator, 144, kClosePopup,
    kOpenPopup, 6, 170, 187, kClosePopup,
    kOpenPopup, 7, 153, 186, kClosePopup,
    kOpenPopup, 8, 166, 173, kSeparator, 165, kClosePopup,
    kClosePopup,
};

struct AcceleratorText {
  int menuId;
  const char* text;
};
constexpr AcceleratorText kAcceleratorTexts[] = {
    {1086, "Ctrl+O"}, {1153, "Ctrl+S"}, {1186, "Ctrl+N"}, {1170, "Ctrl+Ins"}};

std::string AcceleratorTextOf(int menuId) {
  for (const AcceleratorText& a : kAcceleratorTexts)
    if (a.menuId == menuId) return a.text;
  return "";
}

}  // namespace

HMENU BuildPreviewMenu(HWND window) { return core::BuildMenuFromTable(kMenuTable, AcceleratorTextOf, window).bar; }

}  // namespace ql::previewer
