/*
 * Keeps menus and accelerator tables in one process-wide MenuState, where handles are plain
 * numbers that key its maps. A pop-up item holds only the handle of its menu, so nested menus are
 * reached by looking that handle up again. An unknown handle gives a failure value and changes
 * nothing. TranslateAccelerator joins the two halves: it matches a key message against a table,
 * asks the window's menu whether the command is usable, and sends it.
 */
#include "platform/winsys/menu.h"

#include <cstring>
#include <map>

#include "platform/winsys/ansi_text.h"
#include "platform/winsys/internal.h"
#include "platform/winsys/winuser.h"

namespace ql::winsys {

namespace {

struct MenuItem {
  UINT flags = 0;
  UINT id = 0;
  HMENU popup = 0;
  std::string text;
};

struct Menu {
  bool popup = false;
  std::vector<MenuItem> items;
};

struct MenuState {
  std::map<HMENU, Menu> menus;
  HMENU next = 0x2000;
  std::map<HACCEL, std::vector<ACCEL>> tables;
  std::map<std::string, HACCEL> named;  // upper-case names
  HACCEL nextTable = 0x3000;
  std::map<HWND, HMENU> systemMenus;
};

MenuState& State() {
  static MenuState state;
  return state;
}

// The pointer stays valid while other menus are added, because map nodes do not move, but not
// after this menu is erased or ResetMenus runs.
Menu* FindMenu(HMENU h) {
  auto it = State().menus.find(h);
  return it == State().menus.end() ? nullptr : &it->second;
}

constexpr UINT kStateBits = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_MENUBARBREAK | MF_MENUBREAK | MF_HILITE;

// The item named by id (searching pop-ups too) or by position.
MenuItem* Locate(HMENU h, UINT idOrPosition, UINT flags, HMENU* owner = nullptr) {
  Menu* m = FindMenu(h);
  if (!m) return nullptr;
  if (flags & MF_BYPOSITION) {
    if (idOrPosition >= m->items.size()) return nullptr;
    if (owner) *owner = h;
    return &m->items[idOrPosition];
  }
  // By id the search goes depth first, so a match inside an earlier pop-up wins over a later item
  // of this menu. Pop-ups and separators never match by id. The result points into a vector, so it
  // is good only until that menu's items change.
  for (MenuItem& item : m->items) {
    if (!(item.flags & MF_POPUP) && !(item.flags & MF_SEPARATOR) && item.id == idOrPosition) {
      if (owner) *owner = h;
      return &item;
    }
    if (item.flags & MF_POPUP)
      if (MenuItem* found = Locate(item.popup, idOrPosition, flags, owner)) return found;
  }
  return nullptr;
}

MenuItem MakeItem(UINT flags, std::uintptr_t idOrPopup, const std::string& text) {
  MenuItem item;
  item.flags = flags & ~(MF_BYPOSITION | MF_CHANGE | MF_APPEND | MF_DELETE | MF_REMOVE);
  if (flags & MF_POPUP)
    item.popup = static_cast<HMENU>(idOrPopup);
  else
    item.id = static_cast<UINT>(idOrPopup);
  item.text = (flags & MF_SEPARATOR) ? "" : text;
  return item;
}

// Numbers only rise until ResetMenus starts them again at 0x2000, so a handle kept across a reset
// can name a different menu.
HMENU NewMenu(bool popup) {
  MenuState& s = State();
  HMENU h = s.next++;
  s.menus[h].popup = popup;
  return h;
}

HMENU StandardSystemMenu() {
  HMENU m = NewMenu(true);
  AppendMenu(m, MF_STRING, SC_RESTORE, "&Restore");
  AppendMenu(m, MF_STRING, SC_MOVE, "&Move");
  AppendMenu(m, MF_STRING, SC_SIZE, "&Size");
  AppendMenu(m, MF_STRING, SC_MINIMIZE, "Mi&nimize");
  AppendMenu(m, MF_STRING, SC_MAXIMIZE, "Ma&ximize");
  AppendMenu(m, MF_SEPARATOR, 0, "");
  AppendMenu(m, MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
  AppendMenu(m, MF_SEPARATOR, 0, "");
  AppendMenu(m, MF_STRING, SC_TASKLIST, "S&witch To...\tCtrl+Esc");
  return m;
}

}  // namespace

namespace detail {

void ResetMenus() { State() = MenuState(); }

// A missing item and a grey one both return false, and found tells them apart.
// TranslateAccelerator holds a command back only for the grey one.
bool IsMenuItemUsable(HMENU menu, UINT id, bool* found) {
  MenuItem* item = Locate(menu, id, MF_BYCOMMAND);
  *found = item != nullptr;
  return item && !(item->flags & (MF_GRAYED | MF_DISABLED));
}

}  // namespace detail

HMENU CreateMenu() { return NewMenu(false); }
HMENU CreatePopupMenu() { return NewMenu(true); }

BOOL DestroyMenu(HMENU menu) {
  Menu* m = FindMenu(menu);
  if (!m) return 0;
  // The pop-up handles are copied out first because erasing the menu frees its items. Erasing
  // before the recursion also lets it end when a pop-up contains this menu again, since the handle
  // is then unknown.
  std::vector<HMENU> popups;
  for (const MenuItem& item : m->items)
    if (item.flags & MF_POPUP) popups.push_back(item.popup);
  State().menus.erase(menu);
  for (HMENU p : popups) DestroyMenu(p);
  return 1;
}

BOOL AppendMenu(HMENU menu, UINT flags, std::uintptr_t idOrPopup, const std::string& text) {
  Menu* m = FindMenu(menu);
  if (!m) return 0;
  m->items.push_back(MakeItem(flags, idOrPopup, text));
  return 1;
}

BOOL InsertMenu(HMENU menu, UINT position, UINT flags, std::uintptr_t idOrPopup, const std::string& text) {
  Menu* m = FindMenu(menu);
  if (!m) return 0;
  // A position past the end, or an id that is not found, appends: with three items, position 7
  // leaves the insertion point at 3.
  std::size_t at = m->items.size();
  if (flags & MF_BYPOSITION) {
    if (position < at) at = position;
  } else {
    for (std::size_t i = 0; i < m->items.size(); ++i)
      if (m->items[i].id == position && !(m->items[i].flags & MF_POPUP)) {
        at = i;
        break;
      }
  }
  m->items.insert(m->items.begin() + static_cast<std::ptrdiff_t>(at), MakeItem(flags, idOrPopup, text));
  return 1;
}

BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, std::uintptr_t idOrPopup, const std::string& text) {
  // The same flags find the old item and describe the new one, so a check mark or grey state is
  // lost unless flags carries it again.
  MenuItem* item = Locate(menu, position, flags);
  if (!item) return 0;
  *item = MakeItem(flags, idOrPopup, text);
  return 1;
}

namespace {

BOOL Drop(HMENU menu, UINT position, UINT flags, bool destroyPopup) {
  // The item may sit in a nested pop-up, so it has to be erased from the menu that Locate reports
  // as its owner, not from the one passed in.
  HMENU owner = 0;
  MenuItem* item = Locate(menu, position, flags, &owner);
  if (!item) return 0;
  Menu* m = FindMenu(owner);
  // Read before the erase, after which item no longer points at the removed entry.
  HMENU popup = (item->flags & MF_POPUP) ? item->popup : 0;
  m->items.erase(m->items.begin() + (item - m->items.data()));
  if (destroyPopup && popup) DestroyMenu(popup);
  return 1;
}

}  // namespace

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) { return Drop(menu, position, flags, true); }
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) { return Drop(menu, position, flags, false); }

int EnableMenuItem(HMENU menu, UINT idOrPosition, UINT flags) {
  MenuItem* item = Locate(menu, idOrPosition, flags);
  if (!item) return -1;
  int old = static_cast<int>(item->flags & (MF_GRAYED | MF_DISABLED));
  item->flags = (item->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  return old;
}

int CheckMenuItem(HMENU menu, UINT idOrPosition, UINT flags) {
  MenuItem* item = Locate(menu, idOrPosition, flags);
  if (!item) return -1;
  int old = static_cast<int>(item->flags & MF_CHECKED);
  item->flags = (item->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
  return old;
}

UINT GetMenuState(HMENU menu, UINT idOrPosition, UINT flags) {
  MenuItem* item = Locate(menu, idOrPosition, flags);
  if (!item) return 0xFFFFFFFFu;
  UINT state = item->flags & (kStateBits | MF_SEPARATOR | MF_POPUP);
  if (item->flags & MF_POPUP) {
    Menu* sub = FindMenu(item->popup);
    // For a pop-up the item count goes above the low byte: a grey pop-up with five items gives
    // 0x0511, which is 0x01 for grey, 0x10 for pop-up and 5 shifted left by 8.
    state = (state & 0xFF) | (static_cast<UINT>(sub ? sub->items.size() : 0) << 8);
  }
  return state;
}

std::string GetMenuString(HMENU menu, UINT idOrPosition, UINT flags) {
  MenuItem* item = Locate(menu, idOrPosition, flags);
  return item ? item->text : "";
}

int GetMenuString(HMENU menu, UINT idOrPosition, char* out, int size, UINT flags) {
  if (!out || size <= 0) return 0;
  std::string text = GetMenuString(menu, idOrPosition, flags);
  // The size counts the terminating zero: with size 5, "&Close" is cut to "&Clo" and 4 is
  // returned.
  std::size_t n = text.size() < static_cast<std::size_t>(size - 1) ? text.size() : static_cast<std::size_t>(size - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return static_cast<int>(n);
}

int GetMenuItemCount(HMENU menu) {
  Menu* m = FindMenu(menu);
  return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
  Menu* m = FindMenu(menu);
  if (!m || position < 0 || position >= static_cast<int>(m->items.size())) return 0xFFFFFFFFu;
  const MenuItem& item = m->items[static_cast<std::size_t>(position)];
  return (item.flags & MF_POPUP) ? 0xFFFFFFFFu : item.id;
}

HMENU GetSubMenu(HMENU menu, int position) {
  Menu* m = FindMenu(menu);
  if (!m || position < 0 || position >= static_cast<int>(m->items.size())) return 0;
  const MenuItem& item = m->items[static_cast<std::size_t>(position)];
  return (item.flags & MF_POPUP) ? item.popup : 0;
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
  detail::Window* w = detail::Find(hwnd);
  if (!w || (w->style & WS_CHILD)) return 0;
  // Swapping one menu for another sends no WM_SIZE; only gaining or losing the bar does. The old
  // menu is not destroyed here.
  const bool changed = (w->menu != 0) != (menu != 0);
  w->menu = menu;
  if (changed) {
    detail::ResizeSurface(*w);
    SIZE c = detail::ClientSize(*w);
    SendMessage(hwnd, WM_SIZE, IsZoomed(hwnd) ? SIZE_MAXIMIZED : SIZE_RESTORED,
                MAKELPARAM(static_cast<WORD>(c.cx), static_cast<WORD>(c.cy)));
  }
  return 1;
}

HMENU GetMenu(HWND hwnd) {
  detail::Window* w = detail::Find(hwnd);
  return w && !(w->style & WS_CHILD) ? w->menu : 0;
}

BOOL DrawMenuBar(HWND hwnd) { return detail::Find(hwnd) ? 1 : 0; }

HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
  if (!detail::Find(hwnd)) return 0;
  auto& menus = State().systemMenus;
  auto it = menus.find(hwnd);
  // Reverting throws the window's copy away and returns 0; the next call without revert builds a
  // fresh standard menu.
  if (revert) {
    if (it != menus.end()) {
      DestroyMenu(it->second);
      menus.erase(it);
    }
    return 0;
  }
  // The FindMenu test catches a handle that the program has destroyed itself but that is still
  // listed here.
  if (it != menus.end() && FindMenu(it->second)) return it->second;
  return menus[hwnd] = StandardSystemMenu();
}

BOOL IsMenu(HMENU menu) { return FindMenu(menu) ? 1 : 0; }

HACCEL CreateAcceleratorTable(const std::vector<ACCEL>& entries) {
  MenuState& s = State();
  HACCEL h = s.nextTable++;
  s.tables[h] = entries;
  return h;
}

void RegisterAccelerators(const std::string& name, const std::vector<ACCEL>& entries) {
  MenuState& s = State();
  const std::string key = AnsiUpper(name);
  auto it = s.named.find(key);
  // A name registered again keeps its handle, so code that has already loaded the table gets the
  // new entries.
  if (it != s.named.end()) {
    s.tables[it->second] = entries;
    return;
  }
  s.named[key] = CreateAcceleratorTable(entries);
}

HACCEL LoadAccelerators(HINSTANCE, const std::string& name) {
  auto it = State().named.find(AnsiUpper(name));
  return it == State().named.end() ? 0 : it->second;
}

BOOL DestroyAcceleratorTable(HACCEL table) {
  MenuState& s = State();
  for (const auto& [name, h] : s.named)
    if (h == table) return 1;  // a loaded resource stays for the program's life
  return s.tables.erase(table) ? 1 : 0;
}

int TranslateAccelerator(HWND hwnd, HACCEL table, MSG* msg) {
  if (!msg || !detail::Find(hwnd)) return 0;
  auto it = State().tables.find(table);
  if (it == State().tables.end()) return 0;
  const bool keyDown = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
  const bool character = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
  if (!keyDown && !character) return 0;
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  const bool ctrl = GetKeyState(VK_CONTROL) < 0;
  const bool alt = GetKeyState(VK_MENU) < 0 || msg->message == WM_SYSKEYDOWN || msg->message == WM_SYSCHAR;
  for (const ACCEL& a : it->second) {
    if (a.fVirt & FVIRTKEY) {
      if (!keyDown || msg->wParam != a.key) continue;
      // Modifiers must match exactly: an entry for Ctrl+S does not fire on Ctrl+Shift+S.
      if (shift != ((a.fVirt & FSHIFT) != 0) || ctrl != ((a.fVirt & FCONTROL) != 0) ||
          alt != ((a.fVirt & FALT) != 0))
        continue;
    } else {
      if (!character || msg->wParam != a.key) continue;
      // Shift and Ctrl are not compared here, since they have already shaped the character itself.
      if (((a.fVirt & FALT) != 0) != alt) continue;
    }
    HMENU menu = GetMenu(hwnd);
    if (menu) {
      // WM_INITMENU lets the program set its grey states before they are tested. A command that is
      // not in the menu at all is still sent.
      SendMessage(hwnd, WM_INITMENU, menu, 0);
      bool found = false;
      if (!detail::IsMenuItemUsable(menu, a.cmd, &found) && found) return 1;
    }
    if (a.cmd >= 0xF000) {
      // The system menu is consulted only if GetSystemMenu has already built one. The count comes
      // first because operator[] would add an empty entry.
      HMENU sys = State().systemMenus.count(hwnd) ? State().systemMenus[hwnd] : 0;
      bool found = false;
      if (sys && !detail::IsMenuItemUsable(sys, a.cmd, &found) && found) return 1;
      SendMessage(hwnd, WM_SYSCOMMAND, a.cmd, 0);
    } else {
      // The 1 in the high word marks an accelerator; a choice made in MenuLoop posts 0 there.
      SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
    }
    return 1;
  }
  return 0;
}

}  // namespace ql::winsys
