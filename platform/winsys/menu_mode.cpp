// The keyboard's way through a window's menu bar: Alt and a pop-up's hot letter (or F10)
// opens the pop-up, an item's hot letter or Enter chooses it, Up and Down move, Left and Right
// go to the neighbouring pop-up, Esc closes. The loop takes the program's messages while the
// menu is open (the UI script's keys arrive there) and sends the owner WM_ENTERIDLE
// (MSGF_MENU) whenever it would wait and after each key it does not use. A chosen item is
// posted as WM_COMMAND (WM_SYSCOMMAND for a system-menu item); a grey one beeps.
#include <cctype>
#include <string>
#include <vector>

#include "platform/winsys/ansi_text.h"
#include "platform/winsys/internal.h"
#include "platform/winsys/menu.h"
#include "platform/winsys/message_box.h"
#include "platform/winsys/message_queue.h"
#include "platform/winsys/ui_script.h"
#include "platform/winsys/winuser.h"

namespace ql::winsys::detail {
namespace {

// The first item with the letter wins, so a duplicate hot letter further down cannot be reached by
// letter.
int FindByLetter(HMENU menu, char letter) {
  const char wanted = AnsiUpperChar(letter);
  for (int i = 0; i < GetMenuItemCount(menu); ++i)
    if (MnemonicOf(GetMenuString(menu, static_cast<UINT>(i), MF_BYPOSITION)) == wanted) return i;
  return -1;
}

bool IsSeparator(HMENU menu, int i) { return GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR; }

// State of one run of the menu loop, set up and driven by RunMenuKeyboard. The last entry of open
// is the pop-up that keys act on, so open must hold something before Current is used. For the
// system menu, bar is that menu itself and also the first entry of open.
struct MenuLoop {
  HWND owner = 0;
  HMENU bar = 0;
  bool system = false;
  int barIndex = 0;
  std::vector<HMENU> open;  // the bar's pop-up, then nested ones
  int selected = -1;
  bool done = false;

  HMENU Current() const { return open.back(); }

  void Select(int index) {
    selected = index;
    if (index < 0) return;
    const UINT state = GetMenuState(Current(), static_cast<UINT>(index), MF_BYPOSITION);
    HMENU sub = GetSubMenu(Current(), index);
    // WM_MENUSELECT names a pop-up by its position and a plain item by its id. The 0xFF mask below
    // drops the item count that GetMenuState packs above the low byte for a pop-up.
    const UINT item = sub ? static_cast<UINT>(index) : GetMenuItemID(Current(), index);
    SendMessage(owner, WM_MENUSELECT, MAKEWPARAM(static_cast<WORD>(item), static_cast<WORD>((state & 0xFF) | (sub ? MF_POPUP : 0) | MF_HILITE)),
                static_cast<LPARAM>(Current()));
  }

  void SelectFirst() {
    for (int i = 0; i < GetMenuItemCount(Current()); ++i)
      if (!IsSeparator(Current(), i)) return Select(i);
    selected = -1;
  }

  void OpenPopup(HMENU popup, int index, HMENU parent) {
    // The pop-up is pushed first and its first item selected last: WM_INITMENUPOPUP gives the
    // program the chance to add or grey items before SelectFirst looks at them.
    open.push_back(popup);
    SendMessage(owner, WM_INITMENUPOPUP, popup, MAKELPARAM(static_cast<WORD>(index), system ? 1 : 0));
    SendMessage(owner, WM_MENUSELECT, MAKEWPARAM(static_cast<WORD>(index), MF_POPUP | MF_HILITE), static_cast<LPARAM>(parent));
    WriteTranscript("menu popup " + QuoteUiText(system ? std::string("system") : GetMenuString(parent, static_cast<UINT>(index), MF_BYPOSITION)));
    SelectFirst();
  }

  void OpenBarPopup(int index) {
    open.clear();
    barIndex = index;
    OpenPopup(GetSubMenu(bar, index), index, bar);
  }

  void Choose(int index) {
    if (index < 0) return;
    if (HMENU sub = GetSubMenu(Current(), index)) {
      OpenPopup(sub, index, Current());
      return;
    }
    if (IsSeparator(Current(), index)) return;
    const UINT id = GetMenuItemID(Current(), index);
    const UINT state = GetMenuState(Current(), static_cast<UINT>(index), MF_BYPOSITION);
    // A grey item leaves done false, so the menu stays open.
    if (state & (MF_GRAYED | MF_DISABLED)) {
      WriteTranscript("menu grey " + std::to_string(id));
      MessageBeep(0);
      return;
    }
    WriteTranscript("menu choose " + std::to_string(id));
    // The command is posted, not sent, so the program handles it after this loop has ended and the
    // menu is closed.
    if (id >= SC_SIZE) PostMessage(owner, WM_SYSCOMMAND, id, 0);
    else PostMessage(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
    done = true;
  }

  void Move(int step) {
    const int count = GetMenuItemCount(Current());
    if (count == 0) return;
    int i = selected;
    for (int tries = 0; tries < count; ++tries) {
      // Adding count keeps the remainder from going negative: from item 0 of 5, Up gives (0 - 1 +
      // 5) % 5 = 4. The limit on tries ends the search when there is nothing to stop at.
      i = (i + step + count) % count;
      if (!IsSeparator(Current(), i)) return Select(i);
    }
  }

  void Idle() { SendMessage(owner, WM_ENTERIDLE, MSGF_MENU, static_cast<LPARAM>(owner)); }

  void Key(const MSG& m) {
    switch (m.wParam) {
      case VK_ESCAPE:
        // In a nested pop-up Esc goes back one level, and the selection starts again from the top
        // there.
        if (open.size() > 1) open.pop_back(), SelectFirst();
        else done = true;
        return;
      case VK_MENU:
      case VK_F10:
        done = true;
        return;
      case VK_UP: Move(-1); return;
      case VK_DOWN: Move(1); return;
      case VK_LEFT:
      case VK_RIGHT: {
        if (m.wParam == VK_LEFT && open.size() > 1) {
          open.pop_back();
          SelectFirst();
          return;
        }
        if (system) return;
        const int count = GetMenuItemCount(bar);
        // Left adds count - 1, which is one step back with wrapping: from 0 of 4, (0 + 3) % 4 = 3.
        if (count > 0) OpenBarPopup((barIndex + (m.wParam == VK_RIGHT ? 1 : count - 1)) % count);
        return;
      }
      case VK_RETURN: Choose(selected); return;
      default: {
        // TranslateMessage queues the WM_CHAR of a letter key, which the loop then takes to
        // Character. The keys handled above skip this, so Enter does not arrive a second time as a
        // character and beep.
        TranslateMessage(&m);
        Idle();
        return;
      }
    }
  }

  void Character(char c) {
    const int index = FindByLetter(Current(), c);
    if (index < 0) {
      MessageBeep(0);
      return;
    }
    Choose(index);
  }
};

}  // namespace

void RunMenuKeyboard(HWND owner, WPARAM character) {
  MenuLoop loop;
  loop.owner = owner;
  const bool system = character == ' ';
  loop.system = system;
  loop.bar = system ? GetSystemMenu(owner, 0) : GetMenu(owner);
  if (loop.bar == 0) {
    MessageBeep(0);
    return;
  }
  SendMessage(owner, WM_INITMENU, loop.bar, 0);
  if (system) {
    loop.open.push_back(loop.bar);
    WriteTranscript("menu popup \"system\"");
    loop.SelectFirst();
  } else {
    // The letter is looked up after WM_INITMENU, so changes the program makes to the bar there
    // count.
    const int index = character == 0 ? 0 : FindByLetter(loop.bar, static_cast<char>(character));
    if (index < 0 || GetSubMenu(loop.bar, index) == 0) {
      MessageBeep(0);
      return;
    }
    loop.OpenBarPopup(index);
  }
  while (!loop.done) {
    MSG m;
    if (!PeekMessage(&m, 0, 0, 0, PM_NOREMOVE)) loop.Idle();
    if (!GetMessage(&m, 0, 0, 0)) {
      // GetMessage has taken WM_QUIT off the queue, so it is posted again with its exit code for
      // the program's own loop to end on.
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    switch (m.message) {
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
        loop.Key(m);
        break;
      case WM_CHAR:
      case WM_SYSCHAR:
        loop.Character(static_cast<char>(m.wParam));
        break;
      case WM_KEYUP:
      case WM_SYSKEYUP:
        break;
      default:
        DispatchMessage(&m);
        break;
    }
  }
  // Flags of 0xFFFF with no menu handle tell the owner that the menu has closed.
  SendMessage(owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
  WriteTranscript("menu close");
}

}  // namespace ql::winsys::detail
