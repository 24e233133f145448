// The terminal's keys, characters, clicks, wheel and size changes as Windows messages, sent
// where the old system sent them: keys to the focus (or the active window), clicks to the
// window the user sees under the pointer.
#include <chrono>

#include "platform/winsys/ansi_text.h"
#include "platform/winsys/internal.h"
#include "platform/winsys/message_queue.h"
#include "platform/winsys/system.h"
#include "platform/winsys/terminal_display.h"
#include "platform/winsys/terminal_palette.h"
#include "platform/winsys/terminal_screen.h"
#include "platform/winsys/winuser.h"

namespace ql::winsys::detail {

namespace {

constexpr auto kDoubleClickTime = std::chrono::milliseconds(500);
constexpr int kWheelLines = 3;

// What has to be remembered from one mouse event to the next: the last press, to recognise a
// double click, and the scroll-bar thumb being held.
struct PointerState {
  HWND lastPress = 0;
  int lastCol = -1;
  int lastRow = -1;
  std::chrono::steady_clock::time_point lastPressTime{};
  HWND dragBar = 0;  // the window whose scroll-bar thumb is held
  bool dragVertical = true;
};

PointerState& Pointer() {
  static PointerState state;
  return state;
}

// Climbs from child to parent; a child whose parent no longer exists counts as its own top level,
// and an unknown handle gives 0.
HWND TopLevelOf(HWND hwnd) {
  Window* w = Find(hwnd);
  while (w && (w->style & WS_CHILD) && Find(w->parent)) w = Find(w->parent);
  return w ? w->handle : 0;
}

HWND KeyTarget() {
  if (HWND f = GetFocus()) return f;
  return GetActiveWindow();
}

// Goes through a key press where the keyboard has one, so the window gets the key as well as the
// character. Without a target window or an ANSI form the character is dropped.
void DeliverCharacter(char32_t c, bool alt) {
  const HWND target = KeyTarget();
  const int ansi = UnicodeToAnsi(c);
  if (!target || ansi < 0) return;
  const WORD scan = VkKeyScan(static_cast<char>(ansi));
  if (scan == 0xFFFF) {
    // No key of the keyboard makes it: the character alone, as a composed one arrives.
    PostMessage(target, alt ? WM_SYSCHAR : WM_CHAR, static_cast<WPARAM>(ansi), 1);
    return;
  }
  ScriptKey key;
  // The low byte is the virtual key and bit 0x100 is Shift: 'A' scans as 0x141, which is key 0x41
  // with Shift.
  key.vk = scan & 0xFF;
  key.shift = (scan & 0x100) != 0;
  key.alt = alt;
  PostKeyPress(target, key);
}

bool ClassTakesDoubleClicks(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return false;
  auto it = Sys().classes.find(AnsiUpper(w->className));
  return it != Sys().classes.end() && (it->second.wc.style & CS_DBLCLKS);
}

// Takes the middle of the cell: with cells of 8 x 16 pixels, column 2, row 1 becomes (20, 24).
POINT ScreenPointOf(int col, int row) { return POINT{col * kCellWidth + kCellWidth / 2, row * kCellHeight + kCellHeight / 2}; }

void SendScroll(HWND hwnd, bool vertical, WPARAM code, int pos = 0) {
  const UINT msg = vertical ? WM_VSCROLL : WM_HSCROLL;
  SendMessage(hwnd, msg, MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(pos)), 0);
  // The first message runs the window's own code, which may destroy the window, hence the check
  // before the closing SB_ENDSCROLL.
  if (IsWindow(hwnd)) SendMessage(hwnd, msg, MAKEWPARAM(static_cast<WORD>(SB_ENDSCROLL), 0), 0);
}

// The cell of a bar's thumb, as screen_image.cpp draws it; -1 without a range.
int ThumbCell(const ScrollState& bar, int length) {
  // The two end cells are the arrows. A bar of 12 cells has a track of 10; with range 0 to 100 and
  // position 50 the thumb is at 1 + 50 * 9 / 100 = 5.
  const int span = bar.max - bar.min, track = length - 2;
  return (span > 0 && track > 0) ? 1 + (bar.pos - bar.min) * (track - 1) / span : -1;
}

// For a scroll bar hit.x is the cell along the bar and hit.y the bar's length. A press on the
// thumb only records the hold; the release sends the new position in one message.
void ClickScrollBar(const CellHit& hit, bool vertical, bool pressed) {
  Window* w = Find(hit.hwnd);
  if (!w) return;
  const ScrollState& bar = vertical ? w->vscroll : w->hscroll;
  PointerState& p = Pointer();
  if (!pressed) {
    // A release on another bar, or off the held one's direction, scrolls nothing and only ends the
    // hold.
    if (p.dragBar == hit.hwnd && p.dragVertical == vertical) {
      const int track = hit.y - 2, span = bar.max - bar.min;
      const int at = std::clamp(hit.x, 1, std::max(1, hit.y - 2));
      // Runs ThumbCell backwards: on a 12-cell bar with range 0 to 100, cell 1 gives 0 and cell 10
      // gives 9 * 100 / 9 = 100. The clamp makes a release on an arrow count as that end of the
      // track.
      const int pos = track > 1 ? bar.min + (at - 1) * span / (track - 1) : bar.min;
      SendScroll(hit.hwnd, vertical, SB_THUMBPOSITION, pos);
    }
    p.dragBar = 0;
    return;
  }
  const int thumb = ThumbCell(bar, hit.y);
  // The arrows come before the thumb test, so they still send their messages when the bar has no
  // range.
  if (hit.x == 0) SendScroll(hit.hwnd, vertical, SB_LINEUP);
  else if (hit.x == hit.y - 1) SendScroll(hit.hwnd, vertical, SB_LINEDOWN);
  else if (thumb < 0) return;
  else if (hit.x < thumb) SendScroll(hit.hwnd, vertical, SB_PAGEUP);
  else if (hit.x > thumb) SendScroll(hit.hwnd, vertical, SB_PAGEDOWN);
  else {
    p.dragBar = hit.hwnd;
    p.dragVertical = vertical;
  }
}

// The wheel goes to the nearest window with a vertical bar, starting under the pointer and
// climbing no further than the top-level window.
void Wheel(HWND hwnd, bool up) {
  Window* w = Find(hwnd);
  while (w && !(w->style & WS_VSCROLL)) w = (w->style & WS_CHILD) ? Find(w->parent) : nullptr;
  if (!w) return;
  const HWND target = w->handle;
  for (int i = 0; i < kWheelLines && IsWindow(target); ++i) SendScroll(target, true, up ? SB_LINEUP : SB_LINEDOWN);
}

void ClickClient(const TerminalEvent& e, const CellHit& hit) {
  PointerState& p = Pointer();
  const bool left = e.button == TerminalEvent::Button::Left;
  HWND target = hit.hwnd;
  LPARAM at = MAKELPARAM(static_cast<WORD>(hit.x), static_cast<WORD>(hit.y));
  if (!e.pressed && GetCapture() && GetCapture() != target) {
    // A button that took the capture on the press hears the release wherever it happens.
    target = GetCapture();
    // hit.x and hit.y belong to the window under the pointer, so the point is worked out afresh
    // for the window that has the capture.
    POINT pt = ScreenPointOf(e.col, e.row);
    ScreenToClient(target, &pt);
    at = MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y));
  }
  if (!e.pressed) {
    PostMessage(target, left ? WM_LBUTTONUP : WM_RBUTTONUP, 0, at);
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  const bool twice = left && p.lastPress == target && p.lastCol == e.col && p.lastRow == e.row &&
                     now - p.lastPressTime < kDoubleClickTime && ClassTakesDoubleClicks(target);
  // Forgetting the window after a double click makes a third quick press a plain one again.
  p.lastPress = twice ? 0 : target;
  p.lastCol = e.col;
  p.lastRow = e.row;
  p.lastPressTime = now;
  const UINT msg = !left ? WM_RBUTTONDOWN : twice ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN;
  PostMessage(target, msg, left ? MK_LBUTTON : MK_RBUTTON, at);
}

void DeliverMouse(const TerminalEvent& e) {
  // Hits are looked up in the image last drawn, so a click goes to what the user saw even if
  // windows have changed since.
  const ScreenImage& image = LastTerminalImage();
  if (!image.Inside(e.col, e.row)) return;
  const CellHit hit = image.HitAt(e.col, e.row);
  const POINT screen = ScreenPointOf(e.col, e.row);
  // Comes before any message, so that a handler asking GetCursorPos finds the point of this event.
  SetCursorPos(screen.x, screen.y);
  if (e.button == TerminalEvent::Button::WheelUp || e.button == TerminalEvent::Button::WheelDown) {
    Wheel(hit.hwnd, e.button == TerminalEvent::Button::WheelUp);
    return;
  }
  if (!hit.hwnd || !IsWindow(hit.hwnd)) return;
  const HWND top = TopLevelOf(hit.hwnd);
  if (!IsWindowEnabled(top)) {
    if (e.pressed) RingBell();  // a modal dialog holds the input
    return;
  }
  // Activation comes before the click is passed on, and only for a press: a release leaves the
  // active window alone.
  if (e.pressed && GetActiveWindow() != top) SetActiveWindow(top);
  const bool left = e.button == TerminalEvent::Button::Left;
  switch (hit.area) {
    case HitArea::Client:
      ClickClient(e, hit);
      break;
    case HitArea::MenuBar:
      if (left && e.pressed && hit.x >= 0) RunTerminalMenu(top, false, hit.x, true);
      break;
    case HitArea::SystemBox:
      if (left && e.pressed) RunTerminalMenu(top, true, 0, true);
      break;
    case HitArea::VScroll:
    case HitArea::HScroll:
      // Releases pass through here too, since they are what finishes a thumb drag.
      if (left) ClickScrollBar(hit, hit.area == HitArea::VScroll, e.pressed);
      break;
    default:
      break;
  }
}

}  // namespace

void DeliverTerminalEvent(const TerminalEvent& e) {
  switch (e.kind) {
    case TerminalEvent::Kind::Key:
      if (HWND target = KeyTarget()) PostKeyPress(target, e.key);
      break;
    case TerminalEvent::Kind::Character:
      DeliverCharacter(e.character, e.key.alt);
      break;
    case TerminalEvent::Kind::Mouse:
      DeliverMouse(e);
      break;
    case TerminalEvent::Kind::Resize:
      FollowTerminalSize();
      break;
  }
}

void FollowTerminalSize() {
  int width = 0, height = 0;
  if (!TerminalScreenSize(&width, &height)) return;
  const SIZE old = ScreenSize();
  if (old.cx == width && old.cy == height) return;
  // The new size is stored before any window moves, so code that runs during a move already sees
  // it.
  Sys().screenWidth = width;
  Sys().screenHeight = height;
  const int dx = width - old.cx, dy = height - old.cy;
  for (HWND h : TopLevelWindows()) {
    // Looked up anew for each handle, as moving one window can run code that destroys another.
    Window* w = Find(h);
    if (!w) continue;
    if (w->style & WS_MAXIMIZE) {
      MoveWindow(h, 0, 0, width, height, 1);
    } else if (w->style & WS_THICKFRAME) {
      // A sizable window keeps its distance to every edge of the screen.
      const RECT r = w->rect;
      // Left and top stay and only the size changes: going from 80 to 100 columns gives dx = 160,
      // so a window 400 wide becomes 560. Shrinking stops at the minimum tracking size.
      MoveWindow(h, r.left, r.top, std::max(GetSystemMetrics(SM_CXMINTRACK), r.right - r.left + dx),
                 std::max(GetSystemMetrics(SM_CYMINTRACK), r.bottom - r.top + dy), 1);
    }
  }
  DrawTerminalScreen();
}

}  // namespace ql::winsys::detail
