// Menus (bars, pop-ups, items by id or position, grey and check states, the system menu)
// and accelerator tables. The keyboard reaches a window's menu bar through DefWindowProc: Alt
// and a pop-up's hot letter, or F10, runs the menu loop of menu_mode.cpp (transcript lines
// "menu popup TITLE", "menu choose ID", "menu grey ID", "menu close").
//
// Accelerator tables are built in code and registered by name (matched without regard to
// case) for LoadAccelerators. TranslateAccelerator turns a matching key-down (virtual-key
// entries: WM_KEYDOWN or WM_SYSKEYDOWN with the Shift, Ctrl and Alt state of the entry) or
// character (other entries: WM_CHAR) into WM_COMMAND (MAKEWPARAM(cmd, 1), 0) sent to the
// window, or WM_SYSCOMMAND for a system-menu command; a command whose item in the window's
// menu is grey or disabled is not sent (the key is still taken).
#pragma once

#include <string>
#include <vector>

#include "platform/winsys/types.h"

namespace ql::winsys {

HMENU CreateMenu();
HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU menu);
BOOL AppendMenu(HMENU menu, UINT flags, std::uintptr_t idOrPopup, const std::string& text);
BOOL InsertMenu(HMENU menu, UINT position, UINT flags, std::uintptr_t idOrPopup, const std::string& text);
BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, std::uintptr_t idOrPopup, const std::string& text);
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
// Answer the previous state (MF_GRAYED | MF_DISABLED, or MF_CHECKED), or -1 without the item.
int EnableMenuItem(HMENU menu, UINT idOrPosition, UINT flags);
int CheckMenuItem(HMENU menu, UINT idOrPosition, UINT flags);
UINT GetMenuState(HMENU menu, UINT idOrPosition, UINT flags);  // 0xFFFFFFFF without the item
int GetMenuString(HMENU menu, UINT idOrPosition, char* out, int size, UINT flags);
std::string GetMenuString(HMENU menu, UINT idOrPosition, UINT flags);
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int position);  // 0xFFFFFFFF for a pop-up or no item
HMENU GetSubMenu(HMENU menu, int position);
BOOL SetMenu(HWND hwnd, HMENU menu);
HMENU GetMenu(HWND hwnd);
BOOL DrawMenuBar(HWND hwnd);
// The window's own system menu (Restore, Move, Size, Minimize, Maximize, Close, Switch To);
// revert != 0 restores the standard one.
HMENU GetSystemMenu(HWND hwnd, BOOL revert);
BOOL IsMenu(HMENU menu);

struct ACCEL {
  WORD fVirt = 0;  // FVIRTKEY, FSHIFT, FCONTROL, FALT, FNOINVERT
  WORD key = 0;
  WORD cmd = 0;
};
HACCEL CreateAcceleratorTable(const std::vector<ACCEL>& entries);
void RegisterAccelerators(const std::string& name, const std::vector<ACCEL>& entries);
HACCEL LoadAccelerators(HINSTANCE instance, const std::string& name);  // 0 when unknown
BOOL DestroyAcceleratorTable(HACCEL table);
int TranslateAccelerator(HWND hwnd, HACCEL table, MSG* msg);

}  // namespace ql::winsys
