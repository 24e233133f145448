// The menu loop on the terminal: a window's menu bar or system menu opened by F10, Alt with
// a letter, Alt+Space or a click, walked with the arrows, chosen with Enter, a letter or a
// click. The loop reads the terminal itself, as the old menu loop took the input for itself;
// a chosen item reaches the window as WM_COMMAND or WM_SYSCOMMAND.
#include <algorithm>

#include "platform/winsys/ansi_text.h"
#include "platform/winsys/internal.h"
#include "platform/winsys/menu.h"
#include "platform/winsys/message_queue.h"
#include "platform/winsys/terminal_display.h"
#include "platform/winsys/terminal_screen.h"
#include "platform/winsys/winuser.h"

namespace ql::winsys::detail {

namespace {

// What GetMenuState answers for a position that holds no item.
constexpr UINT kNoItem = 0xFFFFFFFFu;

bool Usable(HMENU menu, int i) {
  const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
  return state != kNoItem && !(state & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR));
}

// Greyed and disabled items count here: the highlight may rest on them, and Activate then refuses
// them through Usable.
bool Selectable(HMENU menu, int i) {
  const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
  return state != kNoItem && !(state & MF_SEPARATOR);
}

// The first item with the letter wins, greyed or not; -1 when none has it. The typed letter is
// upper-cased before the comparison, the stored mnemonic is not.
int FindMnemonic(HMENU menu, char letter) {
  for (int i = 0; i < std::max(0, GetMenuItemCount(menu)); ++i) {
    char mnemonic = 0;
    MenuItemLabel(GetMenuString(menu, static_cast<UINT>(i), MF_BYPOSITION), &mnemonic);
    if (mnemonic && mnemonic == AnsiUpperChar(letter)) return i;
  }
  return -1;
}

// One run of the menu. The handlers change overlay_ and done_, and Run redraws from overlay_
// before each wait. overlay_.popups is a stack with the innermost pop-up last; when it is empty,
// the keys act on the bar itself.
class MenuLoop {
 public:
  MenuLoop(HWND window, bool systemMenu) : window_(window), system_(systemMenu) {
    overlay_.window = window;
    root_ = system_ ? GetSystemMenu(window, 0) : GetMenu(window);
  }

  // WM_INITMENU goes out before anything is counted or laid out, so the window can still change
  // its menu. The item is clamped to the bar, and an empty bar gives 0. For a system menu, item
  // and open are ignored.
  void Run(int item, bool open) {
    if (!root_) return;
    SendMessage(window_, WM_INITMENU, root_, 0);
    if (system_) {
      int col = 0, row = 0;
      SystemBoxPlace(window_, &col, &row);
      OpenPopup(root_, col, row + 1, -1);
    } else {
      overlay_.barItem = std::clamp(item, 0, std::max(0, GetMenuItemCount(root_) - 1));
      if (open) OpenBarPopup();
    }
    // The window may be destroyed by its own handlers while the menu is open, so it is checked
    // again on each pass and before the last drawing.
    while (!done_ && IsWindow(window_)) {
      DrawTerminalScreen(&overlay_);
      TerminalEvent e;
      if (!TakeTerminalEvent(&e, -1)) continue;
      if (e.kind == TerminalEvent::Kind::Key) Key(e.key);
      else if (e.kind == TerminalEvent::Kind::Character) Letter(e.character);
      else if (e.kind == TerminalEvent::Kind::Mouse) Mouse(e);
      else FollowTerminalSize();
    }
    // Drawn without the overlay, which takes the menu off the screen.
    if (IsWindow(window_)) DrawTerminalScreen();
  }

 private:
  // index is the item's position in the parent menu, or -1 for the system menu itself, which gets
  // no WM_INITMENUPOPUP. That message is sent before the first selectable item is sought, so
  // changes the window makes in answer to it count.
  void OpenPopup(HMENU menu, int col, int row, int index) {
    if (index >= 0) SendMessage(window_, WM_INITMENUPOPUP, menu, index);
    MenuOverlay::Popup p;
    p.menu = menu;
    p.col = col;
    p.row = row;
    for (int i = 0; i < std::max(0, GetMenuItemCount(menu)) && p.selected < 0; ++i)
      if (Selectable(menu, i)) p.selected = i;
    overlay_.popups.push_back(p);
  }

  // Replaces whatever is open with the pop-up of the current bar item. An item without a submenu
  // leaves the stack empty, so the bar stays active with nothing below it.
  void OpenBarPopup() {
    overlay_.popups.clear();
    HMENU sub = GetSubMenu(root_, overlay_.barItem);
    int row = 0, left = 0;
    if (!sub || !MenuBarPlace(window_, &row, &left)) return;
    const std::vector<MenuBarItem> items = LayOutMenuBar(root_, left);
    OpenPopup(sub, items[static_cast<std::size_t>(overlay_.barItem)].col, row + 1, overlay_.barItem);
  }

  void MoveBar(int step) {
    const int n = GetMenuItemCount(root_);
    if (system_ || n <= 0) return;
    const bool wasOpen = !overlay_.popups.empty();
    // The second addition of n keeps the result in range for a negative step: from item 0 of 3,
    // step -1 gives (-1 + 3) % 3 = 2.
    overlay_.barItem = ((overlay_.barItem + step) % n + n) % n;
    overlay_.popups.clear();
    if (wasOpen) OpenBarPopup();
  }

  // Needs an open pop-up. Tries up to n positions, wrapping at both ends and passing over
  // separators.
  void MoveSelection(int step) {
    MenuOverlay::Popup& p = overlay_.popups.back();
    const int n = GetMenuItemCount(p.menu);
    for (int k = 1; k <= n; ++k) {
      // With nothing selected, Down counts from -1 and so tries item 0 first, while Up counts from
      // 0 and tries the last item first.
      const int i = (((p.selected < 0 ? (step > 0 ? -1 : 0) : p.selected) + step * k) % n + n) % n;
      if (Selectable(p.menu, i)) {
        p.selected = i;
        return;
      }
    }
  }

  // Acts on item i of the innermost pop-up (or of the bar when none is open).
  void Activate(HMENU menu, int i) {
    if (HMENU sub = GetSubMenu(menu, i)) {
      if (menu == root_ && !system_) {
        overlay_.barItem = i;
        OpenBarPopup();
      } else {
        // The place is worked out from p before OpenPopup adds to the vector, which may move its
        // elements; p must not be used after that call. The submenu opens level with its item,
        // which lies i + 1 rows below the top of the parent.
        const MenuOverlay::Popup& p = overlay_.popups.back();
        OpenPopup(sub, p.col + MenuPopupWidth(p.menu) - 1, p.row + 1 + i, i);
      }
      return;
    }
    // A refused item rings the bell and leaves the menu open.
    if (!Usable(menu, i)) {
      RingBell();
      return;
    }
    const UINT id = GetMenuItemID(menu, i);
    done_ = true;
    // Posted rather than sent, so the command waits in the queue until this loop has ended and the
    // window's own message loop takes it.
    if (system_)
      PostMessage(window_, WM_SYSCOMMAND, static_cast<WPARAM>(id), 0);
    else
      PostMessage(window_, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
  }

  void Key(const ScriptKey& k) {
    const bool popup = !overlay_.popups.empty();
    if (k.alt && k.vk == VK_F4) {
      // Alt leaves the menu; the key goes on to the window, which closes.
      done_ = true;
      PostKeyPress(GetFocus() ? GetFocus() : window_, k);
      return;
    }
    switch (k.vk) {
      case VK_ESCAPE:
        // Esc goes back one level. From a bar's last pop-up it returns to the bar, and a second
        // Esc ends the loop; a system menu has no bar to return to, so its first level ends at
        // once.
        if (popup && (overlay_.popups.size() > 1 || !system_)) {
          overlay_.popups.pop_back();
          if (overlay_.popups.empty() && system_) done_ = true;
        } else {
          done_ = true;
        }
        return;
      case VK_F10:
      case VK_MENU:
        done_ = true;
        return;
      case VK_LEFT:
      case VK_RIGHT:
        // Inside a nested pop-up, Left goes back to the parent and Right opens the selected item's
        // submenu; at the outer level both move along the bar.
        if (overlay_.popups.size() > 1) {
          if (k.vk == VK_LEFT) overlay_.popups.pop_back();
          else if (GetSubMenu(overlay_.popups.back().menu, overlay_.popups.back().selected))
            Activate(overlay_.popups.back().menu, overlay_.popups.back().selected);
          return;
        }
        MoveBar(k.vk == VK_LEFT ? -1 : 1);
        return;
      case VK_UP:
      case VK_DOWN:
        if (popup) MoveSelection(k.vk == VK_UP ? -1 : 1);
        else if (!system_) OpenBarPopup();
        return;
      case VK_RETURN:
        if (popup && overlay_.popups.back().selected >= 0)
          Activate(overlay_.popups.back().menu, overlay_.popups.back().selected);
        else if (!popup && !system_)
          Activate(root_, overlay_.barItem);
        return;
      default:
        // The virtual key codes of letters equal their capitals, so they can go through the same
        // path as typed characters.
        if (k.vk >= 'A' && k.vk <= 'Z') Letter(static_cast<char32_t>(k.vk));
        return;
    }
  }

  void Letter(char32_t c) {
    if (c > 0xFF) return;
    HMENU menu = overlay_.popups.empty() ? root_ : overlay_.popups.back().menu;
    const int i = FindMnemonic(menu, static_cast<char>(c));
    if (i < 0) {
      RingBell();
      return;
    }
    // Selected first, so the highlight is on the item if it opens a submenu or is refused.
    if (!overlay_.popups.empty()) overlay_.popups.back().selected = i;
    Activate(menu, i);
  }

  void Mouse(const TerminalEvent& e) {
    if (e.button != TerminalEvent::Button::Left) return;
    // The hit is looked up in the image last shown, because that is what the user clicked on. For
    // the bar, hit.x is the item; for a pop-up, hit.x is its depth in the stack and hit.y the
    // item.
    const ScreenImage& image = LastTerminalImage();
    const CellHit hit = image.Inside(e.col, e.row) ? image.HitAt(e.col, e.row) : CellHit{};
    if (hit.hwnd == window_ && hit.area == HitArea::MenuBar && hit.x >= 0 && !system_) {
      // The bar acts on the press; the release of the same click must not act again.
      if (!e.pressed) return;
      overlay_.barItem = hit.x;
      Activate(root_, hit.x);
      return;
    }
    if (hit.hwnd == window_ && hit.area == HitArea::MenuItem && hit.x < static_cast<int>(overlay_.popups.size())) {
      if (hit.y < 0) return;
      // Closes the pop-ups deeper than the one clicked.
      overlay_.popups.resize(static_cast<std::size_t>(hit.x) + 1);
      overlay_.popups.back().selected = hit.y;
      // A submenu opens on the press already, but a command waits for the release, so the button
      // can be pressed on one item and let go on another.
      if (!e.pressed || GetSubMenu(overlay_.popups.back().menu, hit.y)) Activate(overlay_.popups.back().menu, hit.y);
      return;
    }
    if (e.pressed) done_ = true;  // a click elsewhere closes the menu
  }

  HWND window_;
  bool system_;
  // Null when the window has no such menu; Run then returns at once.
  HMENU root_ = 0;
  MenuOverlay overlay_;
  bool done_ = false;
};

// Climbs from a child window to the first ancestor without WS_CHILD; 0 for an unknown handle.
HWND TopLevelOf(HWND hwnd) {
  Window* w = Find(hwnd);
  while (w && (w->style & WS_CHILD) && Find(w->parent)) w = Find(w->parent);
  return w ? w->handle : 0;
}

}  // namespace

// Returns once the menu is closed.
void RunTerminalMenu(HWND window, bool systemMenu, int item, bool open) {
  MenuLoop(window, systemMenu).Run(item, open);
}

// True means the key was used up by a menu, which has already been closed again; false leaves the
// key to the caller.
bool OpenMenuFromKey(HWND hwnd, UINT msg, WPARAM wParam) {
  if (!TerminalMode()) return false;
  const HWND top = TopLevelOf(hwnd);
  Window* w = Find(top);
  if (!w || !IsWindowEnabled(top)) return false;
  // WS_CAPTION is made of two bits, so both must be present; a plain non-zero test would also
  // accept a window with just a border.
  const bool hasSystemMenu = (w->style & WS_SYSMENU) && (w->style & WS_CAPTION) == WS_CAPTION;
  if (msg == WM_SYSKEYDOWN && wParam == VK_F10) {
    // F10 selects the bar's first item without opening it; a window without a bar opens its system
    // menu instead.
    if (w->menu) RunTerminalMenu(top, false, 0, false);
    else if (hasSystemMenu) RunTerminalMenu(top, true, 0, true);
    else return false;
    return true;
  }
  if (msg != WM_SYSCHAR) return false;
  if (wParam == ' ') {
    if (!hasSystemMenu) return false;
    RunTerminalMenu(top, true, 0, true);
    return true;
  }
  if (!w->menu || wParam > 0xFF) return false;
  const int i = FindMnemonic(w->menu, static_cast<char>(wParam));
  if (i < 0) return false;
  RunTerminalMenu(top, false, i, true);
  return true;
}

}  // namespace ql::winsys::detail
