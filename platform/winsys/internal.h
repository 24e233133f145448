// The layer's own state, shared by its files; not for callers.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/winsys/gdi.h"
#include "platform/winsys/types.h"
#include "platform/winsys/window.h"

namespace ql::winsys {
struct ScriptKey;
}

namespace ql::winsys::detail {

// State a built-in control keeps beside its window.
struct ControlData {
  virtual ~ControlData() = default;
};

struct DialogData;  // dialog.cpp

struct ScrollState {
  int min = 0;
  int max = 0;
  int pos = 0;
};

// What a window's drawing left in one cell of its surface besides the character: the
// colours, whether anything was drawn there at all, and the frame lines that pass through it.
constexpr std::uint8_t kEdgeTop = 1;
constexpr std::uint8_t kEdgeBottom = 2;
constexpr std::uint8_t kEdgeLeft = 4;
constexpr std::uint8_t kEdgeRight = 8;
struct CellStyle {
  COLORREF text = 0;
  COLORREF back = 0xFFFFFF;
  bool painted = false;
  std::uint8_t edges = 0;
};

struct ClassRecord {
  WNDCLASS wc;
  bool builtIn = false;
};

struct Window {
  HWND handle = 0;
  std::string className;  // as registered
  WNDPROC proc;
  std::string text;
  DWORD style = 0;
  DWORD exStyle = 0;
  RECT rect;  // screen coordinates for top-level windows, parent client ones for children
  HWND parent = 0;
  HWND owner = 0;
  std::vector<HWND> children;  // creation order
  UINT id = 0;
  HMENU menu = 0;
  HMENU systemMenu = 0;
  HINSTANCE instance = 0;
  std::vector<std::uint8_t> extra;
  std::map<std::string, std::uintptr_t> props;  // upper-case names
  std::unique_ptr<ControlData> control;
  std::shared_ptr<DialogData> dialog;
  ScrollState hscroll, vscroll;
  bool hasUpdate = false;
  bool eraseUpdate = false;
  RECT update;
  HFONT font = 0;
  bool destroying = false;
  RECT normalRect;  // the rectangle to restore after maximise or minimise
  bool hasNormalRect = false;
  std::vector<std::string> surface;
  std::vector<std::vector<CellStyle>> cellStyles;  // the same shape as surface
};

struct DeviceContext {
  HWND hwnd = 0;
  HFONT font = 0;
  HBRUSH brush = 0;
  COLORREF textColour = 0;
  COLORREF backColour = 0xFFFFFF;
  int backMode = 2;
  POINT pen;
  bool paint = false;
};

struct FontRecord {
  std::string face;
  int height = kCellHeight;
  int width = kCellWidth;
  int weight = 400;
  bool logged = false;
};

struct Timer {
  HWND hwnd = 0;
  UINT id = 0;
  UINT elapse = 0;
  std::uint64_t due = 0;
  TIMERPROC proc;
  std::uint64_t order = 0;
};

struct Hook {
  HHOOK handle = 0;
  HOOKPROC proc;
};

struct System {
  std::map<std::string, ClassRecord> classes;  // upper-case names
  std::map<HWND, std::unique_ptr<Window>> windows;
  HWND nextWindow = 0x20;
  HWND focus = 0;
  HWND active = 0;
  HWND capture = 0;
  bool appActive = false;
  std::deque<MSG> posted;
  bool quitPosted = false;
  int quitCode = 0;
  DWORD lastMessageTime = 0;
  std::map<std::pair<HWND, UINT>, Timer> timers;
  std::uint64_t timerOrder = 0;
  UINT nextTimerId = 0x100;
  std::uint8_t keys[256] = {};
  std::map<HDC, DeviceContext> dcs;
  HDC nextDc = 0x10;
  std::map<HGDIOBJ, FontRecord> fonts;
  std::map<HGDIOBJ, COLORREF> brushes;
  HGDIOBJ nextObject = 0x1000;
  std::vector<DrawEntry> drawLog;
  std::set<int> loggedMetrics;
  std::vector<Hook> hooks;
  HHOOK nextHook = 1;
  bool builtInsRegistered = false;
  int screenWidth = 0;
  int screenHeight = 0;
};

System& Sys();
Window* Find(HWND hwnd);
// Registers the built-in control classes once.
void EnsureBuiltIns();
void RegisterControlClasses();  // controls.cpp
// Client-area offsets of a window inside its rectangle, and its client size.
RECT NonClientInsets(const Window& w);
SIZE ClientSize(const Window& w);
// Screen position of a window's client origin.
POINT ClientOrigin(HWND hwnd);
// Keeps the cell surface the size of the client area.
void ResizeSurface(Window& w);
// Static texts and frames let clicks through to what lies under them.
bool IsClickThrough(const Window& w);
// The colour a brush paints (a stock brush, a solid one, or COLOR_x + 1).
COLORREF BrushColourOf(HBRUSH brush);
// Posts a key press as the keyboard makes it: the modifiers down, the key down and up, the
// modifiers up (with Alt, the WM_SYS... forms).
void PostKeyPress(HWND target, const ScriptKey& key);
// Sends WM_COMMAND with a notification from a child to its parent.
void NotifyParent(HWND child, WORD code);
// The UI script's next action, run while the program waits in GetMessage.
void RunScriptWait(const char* where);
// Transcript helpers.
std::string Rect4(const RECT& r);
void TranscriptWindowText(const Window& w);
// Timers of a destroyed window go.
void DropWindowTimers(HWND hwnd);
void ResetQueueGuards();
// The system font handle.
HFONT SystemFont();
void ResetGdi();
void ResetMenus();
void ResetDialogs();
void ResetSystemState();
// The upper-cased letter after a text's first single '&' (a control's or menu item's hot
// letter), 0 when there is none.
char MnemonicOf(const std::string& text);
// The keyboard's menu loop of a window: character 0 opens the first pop-up of its bar, ' ' the
// system menu, any other the pop-up with that hot letter.
void RunMenuKeyboard(HWND owner, WPARAM character);
// True while the caret's window shows it (ShowCaret more often than HideCaret).
bool IsCaretShown();
// The menu a window shows (for accelerators and the script's menu action).
bool IsMenuItemUsable(HMENU menu, UINT id, bool* found);

}  // namespace ql::winsys::detail
