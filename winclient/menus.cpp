/*
 * Builds the frame's menu bar from number tables and keeps it in step with the program state.
 * BuildMenuBar discards the old menus, picks a table by ProgramState and stores the new handles in
 * the shared window layer, where DestroyMenus finds them later. While menus are in use,
 * EnableMenuPopup greys items by command availability and ShowMenuSelection puts their help text
 * in the status line.
 */
#include "winclient/menus.h"

#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/menu_tables.h"
#include "core/string_files.h"
#include "platform/winsys/ansi_text.h"
#include "platform/winsys/gdi.h"
#include "platform/winsys/menu.h"
#include "platform/winsys/winuser.h"
#include "winclient/client_state.h"
#include "winclient/commands.h"
#include "winclient/status_line.h"
#include "winclient/window_layer.h"

namespace ql::winclient {
namespace {

using namespace winsys;

// Menu tables in the form of core/menu_tables.h.
constexpr int kPopup = core::kMenuPopup;
constexpr int kEndPopup = core::kMenuEndPopup;
constexpr int kSeparator = core::kMenuSeparator;
constexpr int kPopupStrings = 16;

// Pop-ups nest like brackets: the number after kPopup belongs to it, and kEndPopup closes the
// innermost one still open. Pop-up 3 thus holds 4 and 5, and pop-up 1 holds 10 and 8, so the two
// ends finishing the table close 8, then 1.
std::vector<int> CommonPopups() {
  std::vector<int> t = {kPopup, 6, 169, 170, 171, kEndPopup,
                        kPopup, 3, kPopup, 4, 21, 42, 43, 60, kEndPopup, kPopup, 5};
  for (int c = 44; c <= 59; ++c) t.push_back(c);
  for (int c : {kEndPopup, 19, 23, 22, 20, 24, 35, 36, 30, 41, 62, kEndPopup,
                kPopup, 7, 153, 87, 154, kEndPopup,
                kPopup, 2, 89, 97, 95, kEndPopup,
                kPopup, 1, 91, 92, 27, 31, 17, 33, 26, 80, 32, kEndPopup, kPopup, 10})
    t.push_back(c);
  for (int c = 98; c <= 105; ++c) t.push_back(c);
  for (int c : {kEndPopup, kPopup, 8, 166, kSeparator, 168, 173, kSeparator, 165, kEndPopup, kEndPopup}) t.push_back(c);
  return t;
}

const std::vector<int>& ProfileMenuTable() {
  static const std::vector<int> table = [] {
    std::vector<int> t = {kPopup, 9, 145, 146, 148, 147, kSeparator, 86, 156, 85, 84, kSeparator,
                          161, 38, 90, 162, 163, kSeparator, 82, 83, 81, kSeparator,
                          kPopup, 11, 106, 107, 108, kSeparator, 116, kSeparator, 115, kEndPopup,
                          kSeparator, 144, kEndPopup};
    const std::vector<int> rest = CommonPopups();
    t.insert(t.end(), rest.begin(), rest.end());
    return t;
  }();
  return table;
}

const std::vector<int>& OtherMenuTable() {
  static const std::vector<int> table = [] {
    std::vector<int> t = {kPopup, 9, 145, 146, 148, 147, kSeparator, 155, 81, kSeparator, 16, kEndPopup};
    const std::vector<int> rest = CommonPopups();
    t.insert(t.end(), rest.begin(), rest.end());
    return t;
  }();
  return table;
}

// Shortcut texts shown after the items of these menu ids.
const std::map<int, int>& AcceleratorTexts() {
  static const std::map<int, int> texts = {{1156, 2587}, {1086, 2588}, {1161, 2589}, {1038, 2590},
                                           {1153, 2591}, {1154, 2592}, {1169, 2593}, {1170, 2594},
                                           {1171, 2595}, {1085, 2596}, {1145, 2597}, {1087, 2581}};
  return texts;
}

// Handed to the table builder as a callback; an id without an entry gives an empty text.
std::string ShortcutText(int menuId) {
  const auto it = AcceleratorTexts().find(menuId);
  return it == AcceleratorTexts().end() ? "" : core::StringText(it->second);
}

std::string WithoutAmpersand(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Drops a single ampersand but keeps one of a pair: "&File" becomes "File" and "A&&B" becomes
    // "A&B".
    if (text[i] == '&' && i + 1 < text.size() && text[i + 1] != '&') continue;
    out += text[i];
  }
  return out;
}

}  // namespace

// "E&xit" gives X and "Open" gives O; a null or empty text gives 0.
char HotLetterOf(const char* text) {
  if (text == nullptr || text[0] == '\0') return 0;
  const char* amp = std::strchr(text, '&');
  if (amp != nullptr && amp[1] != '\0') return AnsiUpperChar(amp[1]);
  return AnsiUpperChar(text[0]);
}

void DestroyMenus() {
  WindowLayer& layer = Layer();
  for (HMENU m : layer.popups) DestroyMenu(m);
  layer.popups.clear();
  if (layer.menuBar != 0) {
    // The bar comes off the frame before it is destroyed, so the window is not left with a dead
    // handle.
    if (layer.frame != 0 && GetMenu(layer.frame) == layer.menuBar) SetMenu(layer.frame, 0);
    DestroyMenu(layer.menuBar);
    layer.menuBar = 0;
  }
}

HMENU BuildMenuBar(HWND) {
  // Runs before the state test, so a call in state 17 or 27 still removes the old bar.
  DestroyMenus();
  const int state = ProgramState();
  if (state == 17 || state == 27) return 0;
  const std::vector<int>& table = state == 16 ? ProfileMenuTable() : OtherMenuTable();
  const core::BuiltMenu built = core::BuildMenuFromTable(table, ShortcutText, 0);
  WindowLayer& layer = Layer();
  layer.menuBar = built.bar;
  layer.popups = built.popups;
  return built.bar;
}

void EnableMenuPopup(HMENU menu, UINT) {
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    if (HMENU sub = GetSubMenu(menu, i)) {
      // An entry that opens a pop-up has no command id, so it is addressed by position.
      EnableMenuItem(menu, static_cast<UINT>(i), MF_BYPOSITION | MF_ENABLED);
      EnableMenuPopup(sub, 0);
      continue;
    }
    const UINT id = GetMenuItemID(menu, i);
    // Separators have no id in this range and are skipped.
    if (id < 1000 || id > 1255) continue;
    const bool allowed = IsCommandAllowed(static_cast<int>(id) - kMenuIdBase);
    EnableMenuItem(menu, id, MF_BYCOMMAND | (allowed ? MF_ENABLED : MF_GRAYED));
  }
}

void ShowMenuSelection(HMENU menu, UINT item, UINT flags) {
  // Flags of 0xFFFF mean the menu was closed, which ends in the empty text below. With MF_POPUP,
  // item is a position rather than an id.
  if (flags != 0xFFFF && (flags & MF_POPUP)) {
    const std::string title = WithoutAmpersand(GetMenuString(menu, item, MF_BYPOSITION));
    for (int n = 0; n < kPopupStrings; ++n) {
      const std::string candidate = WithoutAmpersand(core::StringText(kMenuTextBase + n));
      // The menu's title need only be the start of a candidate, ignoring case; the first match
      // wins, and its offset n also selects the help text.
      if (!title.empty() && candidate.size() >= title.size() && EqualsNoCase(candidate.substr(0, title.size()), title)) {
        SetStatusHelp(core::StringText(kCommandHelpTextBase + n).c_str());
        return;
      }
    }
  } else if (flags != 0xFFFF && item >= 1000 && item <= 1255) {
    // Item 1156, for example, shows string 1201.
    SetStatusHelp(core::StringText(static_cast<int>(item) + 45).c_str());
    return;
  }
  SetStatusHelp("");
}

}  // namespace ql::winclient
