// Window classes and windows: creation, geometry, parent and owner links, show, enable,
// focus and activation, texts, extra words and properties, and the message calls.
//
// Geometry. A top-level window's rectangle is in screen coordinates, a child's in its
// parent's client coordinates. The client area is the rectangle less the frame (4 pixels a
// side for a thick or dialog frame, 1 for a border), the caption (SM_CYCAPTION - 1), a menu
// bar (SM_CYMENU) and the scroll bars the style asks for.
//
// Message parameters are packed as in the 32-bit form, the same for every program:
// WM_COMMAND wParam = MAKEWPARAM(id, notification), lParam = the control (0 for menus and
// accelerators; an accelerator's notification is 1); WM_HSCROLL/WM_VSCROLL wParam =
// MAKEWPARAM(code, position), lParam = the scroll bar control or 0; WM_ACTIVATE wParam =
// MAKEWPARAM(state, minimised), lParam = the other window.
//
// Every window created, destroyed, shown, hidden, enabled, disabled, moved or given a text
// is written to the UI transcript (password edits show asterisks).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/winsys/types.h"

namespace ql::winsys {

struct WNDCLASS {
  UINT style = 0;
  WNDPROC lpfnWndProc;
  int cbClsExtra = 0;
  int cbWndExtra = 0;
  HINSTANCE hInstance = 0;
  HICON hIcon = 0;
  HCURSOR hCursor = 0;
  HBRUSH hbrBackground = 0;
  std::string lpszMenuName;
  std::string lpszClassName;
};

struct CREATESTRUCT {
  LPARAM lpCreateParams = 0;
  HINSTANCE hInstance = 0;
  HMENU hMenu = 0;
  HWND hwndParent = 0;
  int cy = 0;
  int cx = 0;
  int y = 0;
  int x = 0;
  DWORD style = 0;
  std::string lpszName;
  std::string lpszClass;
};

struct MINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
};

// The instance handle of the running program (what WinMain receives).
HINSTANCE GetProgramInstance();

// Classes: names are matched without regard to case. A second registration of a name fails.
ATOM RegisterClass(const WNDCLASS& wc);
BOOL UnregisterClass(const std::string& name, HINSTANCE instance);
BOOL GetClassInfo(HINSTANCE instance, const std::string& name, WNDCLASS* out);

// For a child, menuOrId is the control id. Answers 0 when the class is unknown or WM_CREATE
// answers -1. createParam arrives in CREATESTRUCT::lpCreateParams.
HWND CreateWindow(const std::string& className, const std::string& title, DWORD style, int x, int y,
                  int width, int height, HWND parent, HMENU menuOrId, HINSTANCE instance,
                  LPARAM createParam = 0);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);

// Message calls.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProc(const WNDPROC& proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Subclassing: installs proc and answers the procedure it replaced (call it on with
// CallWindowProc). The same as SetWindowLong(GWL_WNDPROC) of the old platform.
WNDPROC SubclassWindow(HWND hwnd, WNDPROC proc);
WNDPROC GetWindowProc(HWND hwnd);

// Texts (through WM_SETTEXT and WM_GETTEXT, so subclasses see them).
BOOL SetWindowText(HWND hwnd, const std::string& text);
std::string GetWindowText(HWND hwnd);
int GetWindowText(HWND hwnd, char* out, int size);
int GetWindowTextLength(HWND hwnd);
std::string GetClassName(HWND hwnd);

// Geometry.
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL GetWindowRect(HWND hwnd, RECT* rect);   // screen coordinates
BOOL GetClientRect(HWND hwnd, RECT* rect);   // 0, 0, client width, client height
void ClientToScreen(HWND hwnd, POINT* pt);
void ScreenToClient(HWND hwnd, POINT* pt);
void MapWindowPoints(HWND from, HWND to, POINT* points, int count);
HWND WindowFromPoint(POINT screenPoint);
HWND ChildWindowFromPoint(HWND parent, POINT clientPoint);
// A top-level window's rectangle for its client size.
BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL hasMenu);

// Show, enable, focus, activation.
BOOL ShowWindow(HWND hwnd, int command);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);
HWND SetFocus(HWND hwnd);
HWND GetFocus();
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
BOOL BringWindowToTop(HWND hwnd);
HWND SetCapture(HWND hwnd);
void ReleaseCapture();
HWND GetCapture();

// Relations.
HWND GetParent(HWND hwnd);  // the parent of a child, the owner of a pop-up
HWND SetParent(HWND child, HWND newParent);
HWND GetWindow(HWND hwnd, UINT relation);
HWND GetTopWindow(HWND hwnd);
BOOL IsChild(HWND parent, HWND hwnd);
HWND GetDesktopWindow();
HWND FindWindow(const std::string& className, const std::string& title);  // empty: any
std::vector<HWND> ChildWindows(HWND parent);  // direct children, in creation order
std::vector<HWND> TopLevelWindows();
using WNDENUMPROC = std::function<BOOL(HWND, LPARAM)>;
BOOL EnumWindows(const WNDENUMPROC& proc, LPARAM lParam);
BOOL EnumChildWindows(HWND parent, const WNDENUMPROC& proc, LPARAM lParam);  // all descendants
BOOL EnumTaskWindows(HINSTANCE task, const WNDENUMPROC& proc, LPARAM lParam);

// Extra words (offsets into cbWndExtra bytes) and the named words (GWL_STYLE, GWW_ID ...).
WORD GetWindowWord(HWND hwnd, int offset);
WORD SetWindowWord(HWND hwnd, int offset, WORD value);
std::intptr_t GetWindowLong(HWND hwnd, int offset);
std::intptr_t SetWindowLong(HWND hwnd, int offset, std::intptr_t value);

// Properties, by name without regard to case.
BOOL SetProp(HWND hwnd, const std::string& name, std::uintptr_t value);
std::uintptr_t GetProp(HWND hwnd, const std::string& name);
std::uintptr_t RemoveProp(HWND hwnd, const std::string& name);

// Keyboard state as of the last key message taken from the queue (high bit: down).
std::int16_t GetKeyState(int vk);
std::int16_t GetAsyncKeyState(int vk);

// Message filter hooks (WH_MSGFILTER): called by the modal loops of dialogs with code
// MSGF_DIALOGBOX and lParam the MSG; a non-zero answer eats the message.
using HHOOK = std::uint32_t;
using HOOKPROC = std::function<LRESULT(int code, WPARAM wParam, LPARAM lParam)>;
constexpr int WH_MSGFILTER = -1;
constexpr int MSGF_DIALOGBOX = 0;
constexpr int MSGF_MESSAGEBOX = 1;
constexpr int MSGF_MENU = 2;  // WM_ENTERIDLE of the keyboard's menu loop
HHOOK SetWindowsHookEx(int kind, HOOKPROC proc, HINSTANCE instance, DWORD task);
BOOL UnhookWindowsHookEx(HHOOK hook);
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);
// Runs the filter hooks for msg; true when one of them ate it.
bool CallMsgFilter(MSG* msg, int code);

// Back to a fresh layer: every window, class, timer, menu and queued message goes. For tests.
void ResetWindowSystem();

}  // namespace ql::winsys
