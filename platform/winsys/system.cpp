/*
 * Keeps the caret, cursor, icon and clipboard state of the process in one static SystemState,
 * built on first use. The calls read or change that record and touch no real desktop; SetCursor
 * also writes a transcript line when the shape changes. Clipboard contents can be read or changed
 * only between OpenClipboard and CloseClipboard, and the owner moves only when EmptyClipboard
 * runs. Named cursors and icons take handles from two running counters, so a name keeps its handle
 * until ResetSystemState.
 */
#include "platform/winsys/system.h"

#include <map>

#include "platform/winsys/ansi_text.h"
#include "platform/winsys/internal.h"
#include "platform/winsys/ui_script.h"
#include "platform/winsys/winuser.h"

namespace ql::winsys {

namespace {

struct SystemState {
  HWND caretWindow = 0;
  POINT caretPos;
  SIZE caretSize;
  int caretShown = 0;
  HCURSOR cursor = static_cast<HCURSOR>(IDC_ARROW);
  int cursorCount = 0;
  POINT cursorPos;
  std::map<std::string, HCURSOR> namedCursors;  // upper-case names
  std::map<HCURSOR, std::string> cursorNames;
  // Must stay apart from the stock IDC_ numbers, because CursorName tests those before it looks a
  // handle up.
  HCURSOR nextCursor = 0x9000;
  std::map<std::string, HICON> namedIcons;
  HICON nextIcon = 0xA000;
  bool clipboardOpen = false;
  HWND clipboardOwner = 0;
  // Becomes clipboardOwner only in EmptyClipboard, so opening the clipboard just to read leaves
  // the owner as it was.
  HWND clipboardOpener = 0;
  std::map<UINT, std::string> clipboard;
};

SystemState& State() {
  static SystemState state;
  return state;
}

}  // namespace

namespace detail {
// The handle counters start over too, so a handle kept from before the reset can come up again for
// another name.
void ResetSystemState() { State() = SystemState(); }
// The count starts at 0, so one ShowCaret shows a new caret; after two HideCaret calls (-2) it
// takes three.
bool IsCaretShown() { return State().caretWindow != 0 && State().caretShown > 0; }
}  // namespace detail

BOOL CreateCaret(HWND hwnd, UINT, int width, int height) {
  SystemState& s = State();
  s.caretWindow = hwnd;
  s.caretSize = SIZE{width, height};
  s.caretPos = POINT{};
  s.caretShown = 0;
  return 1;
}

BOOL DestroyCaret() {
  State().caretWindow = 0;
  State().caretShown = 0;
  return 1;
}

BOOL SetCaretPos(int x, int y) {
  State().caretPos = POINT{x, y};
  return 1;
}

BOOL GetCaretPos(POINT* pt) {
  if (pt) *pt = State().caretPos;
  return 1;
}

BOOL ShowCaret(HWND hwnd) {
  SystemState& s = State();
  // A zero hwnd means whichever window has the caret; another window's handle is refused and the
  // count stays as it is.
  if (hwnd && hwnd != s.caretWindow) return 0;
  ++s.caretShown;
  return 1;
}

BOOL HideCaret(HWND hwnd) {
  SystemState& s = State();
  if (hwnd && hwnd != s.caretWindow) return 0;
  --s.caretShown;
  return 1;
}

HWND GetCaretWindow() { return State().caretWindow; }

HCURSOR LoadCursor(HINSTANCE, std::uintptr_t stockId) {
  if (stockId >= IDC_ARROW && stockId <= IDC_UPARROW) return static_cast<HCURSOR>(stockId);
  return 0;
}

HCURSOR LoadCursor(HINSTANCE, const std::string& name) {
  SystemState& s = State();
  // The lookup ignores case, while cursorNames keeps the spelling of the first load: "Busy" and
  // then "BUSY" share a handle that reports "Busy".
  const std::string key = AnsiUpper(name);
  auto it = s.namedCursors.find(key);
  if (it != s.namedCursors.end()) return it->second;
  HCURSOR h = s.nextCursor++;
  s.namedCursors[key] = h;
  s.cursorNames[h] = name;
  return h;
}

std::string CursorName(HCURSOR cursor) {
  switch (cursor) {
    case 0: return "none";
    case static_cast<HCURSOR>(IDC_ARROW): return "arrow";
    case static_cast<HCURSOR>(IDC_IBEAM): return "ibeam";
    case static_cast<HCURSOR>(IDC_WAIT): return "wait";
    case static_cast<HCURSOR>(IDC_CROSS): return "cross";
    case static_cast<HCURSOR>(IDC_UPARROW): return "uparrow";
    default: break;
  }
  auto it = State().cursorNames.find(cursor);
  return it == State().cursorNames.end() ? std::to_string(cursor) : it->second;
}

HCURSOR SetCursor(HCURSOR cursor) {
  SystemState& s = State();
  HCURSOR old = s.cursor;
  if (cursor != old) WriteTranscript("cursor " + CursorName(cursor));
  s.cursor = cursor;
  return old;
}

HCURSOR GetCursor() { return State().cursor; }

// Returns the count after the change: the first ShowCursor(0) gives -1.
int ShowCursor(BOOL show) { return show ? ++State().cursorCount : --State().cursorCount; }

BOOL SetCursorPos(int x, int y) {
  State().cursorPos = POINT{x, y};
  return 1;
}

BOOL GetCursorPos(POINT* pt) {
  if (pt) *pt = State().cursorPos;
  return 1;
}

HICON LoadIcon(HINSTANCE, std::uintptr_t stockId) {
  if (stockId >= IDI_APPLICATION && stockId <= IDI_ASTERISK) return static_cast<HICON>(stockId);
  return 0;
}

HICON LoadIcon(HINSTANCE, const std::string& name) {
  SystemState& s = State();
  const std::string key = AnsiUpper(name);
  auto it = s.namedIcons.find(key);
  if (it != s.namedIcons.end()) return it->second;
  return s.namedIcons[key] = s.nextIcon++;
}

BOOL OpenClipboard(HWND owner) {
  SystemState& s = State();
  // Not counted: a second open fails even for the same window until CloseClipboard.
  if (s.clipboardOpen) return 0;
  s.clipboardOpen = true;
  s.clipboardOpener = owner;
  return 1;
}

BOOL CloseClipboard() {
  SystemState& s = State();
  if (!s.clipboardOpen) return 0;
  s.clipboardOpen = false;
  return 1;
}

BOOL EmptyClipboard() {
  SystemState& s = State();
  if (!s.clipboardOpen) return 0;
  s.clipboard.clear();
  s.clipboardOwner = s.clipboardOpener;
  return 1;
}

BOOL SetClipboardText(const std::string& text, UINT format) {
  SystemState& s = State();
  if (!s.clipboardOpen) return 0;
  s.clipboard[format] = text;
  return 1;
}

std::string GetClipboardText(UINT format) {
  SystemState& s = State();
  if (!s.clipboardOpen) return "";
  auto it = s.clipboard.find(format);
  // The two text formats stand in for each other with the bytes unchanged; an exact match wins.
  if (it == s.clipboard.end() && format == CF_TEXT) it = s.clipboard.find(CF_OEMTEXT);
  if (it == s.clipboard.end() && format == CF_OEMTEXT) it = s.clipboard.find(CF_TEXT);
  return it == s.clipboard.end() ? "" : it->second;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  auto& c = State().clipboard;
  if (c.count(format)) return 1;
  if ((format == CF_TEXT || format == CF_OEMTEXT) && (c.count(CF_TEXT) || c.count(CF_OEMTEXT))) return 1;
  return 0;
}

HWND GetClipboardOwner() { return State().clipboardOwner; }

}  // namespace ql::winsys
