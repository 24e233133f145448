/*
 * Works out a new text window's rectangle in stages: size from cells, a first position, fitting
 * into the room, then screen coordinates for pop-ups and, for a lookup list, a place beside the
 * focused field. The result depends on the program state, the current command and the shared
 * WindowLayer as well as on the descriptor. PlaceNewWindow also writes to the descriptor: a main
 * screen gets its cell size from its pixels, and a lookup list may lose rows. HeightOf reads type,
 * style and row offset, so these must be set beforehand.
 */
#include "winclient/window_placement.h"

#include <algorithm>

#include "core/hooks.h"
#include "platform/winsys/gdi.h"
#include "platform/winsys/window.h"
#include "platform/winsys/winuser.h"
#include "winclient/cell_metrics.h"
#include "winclient/client_state.h"
#include "winclient/status_line.h"
#include "winclient/text_window.h"
#include "winclient/window_layer.h"

namespace ql::winclient {
namespace {

using namespace winsys;

constexpr int kMaxWindowWidth = 640;
constexpr int kMinPopupRoomHeight = 460;
constexpr int kLookupButtonBarHeight = 23;
constexpr int kLookupOffsetX = 7;
constexpr int kLookupGap = 2;
constexpr int kMinLookupRows = 4;
constexpr int kLoweredPopupShift = 6;
constexpr int kBottomPopupOffset = 379;

int FrameWidth() { return GetSystemMetrics(SM_CXFRAME); }
int FrameHeight() { return GetSystemMetrics(SM_CYFRAME); }
int CaptionHeight() { return GetSystemMetrics(SM_CYCAPTION); }

bool IsListType(int type) { return type == kLookupList || type == kListScreen; }

// The pixel height of a window of `rows` cell rows: two of them stand for its frame lines (a
// lookup list of n rows is opened n + 2 high and shows all n).
int HeightOf(TextWindow& w, int rows) {
  int h = RowsToPixels(rows - 2 + w.rowOffset, w.type == kScreen19 ? nullptr : &w);
  if (w.type == kLookupList && Layer().lookupButtonBar) h += kLookupButtonBarHeight;
  if (w.type != kCaptionSub && w.type != kLookupList) h += 2 * FrameHeight();
  // WS_CAPTION is two bits, one of them WS_BORDER, so both are compared; a plain border must not
  // add a caption's height.
  if ((w.style & WS_CAPTION) == WS_CAPTION) h += CaptionHeight();
  if (w.type == kCaptionSub) h += 3 - CaptionHeight();
  return h;
}

RECT FrameRect() {
  RECT r;
  if (Layer().frame == 0 || !GetWindowRect(Layer().frame, &r)) {
    const SIZE s = ScreenSize();
    r = RECT{0, 0, s.cx, s.cy};
  }
  return r;
}

// A lookup list opens next to the focused field: below it, or above it when there is more
// room there, with fewer rows (at least 4) when the whole list does not fit.
void PlaceNextToFocus(TextWindow& w, Placement& p) {
  const HWND focus = GetFocus();
  const WindowLayer& layer = Layer();
  // No field to stand beside: the position already worked out is kept.
  if (focus == 0 || focus == layer.frame || (layer.mainScreen != nullptr && focus == layer.mainScreen->window)) return;
  RECT field;
  GetWindowRect(focus, &field);
  const SIZE screen = ScreenSize();
  p.x = std::max(0, std::min(field.left + kLookupOffsetX, screen.cx - p.width));
  const int rowHeight = std::max(1, RowsToPixels(1, &w));
  const int contentRows = w.height - 2;
  const int extra = p.height - contentRows * rowHeight;
  const int roomBelow = screen.cy - (field.bottom + kLookupGap);
  const int roomAbove = field.top - kLookupGap;
  const bool belowFrameBottom = field.bottom >= FrameRect().bottom;
  if (!belowFrameBottom && p.height <= roomBelow) {
    p.y = field.bottom + kLookupGap;
    return;
  }
  int rows = contentRows;
  bool above = roomAbove > roomBelow || belowFrameBottom;
  if (contentRows > kMinLookupRows) {
    const int fit = ((above ? roomAbove : roomBelow) - extra) / rowHeight;
    // With 16-pixel rows, 23 extra pixels and 150 pixels of room, (150 - 23) / 16 = 7, so a list
    // of 12 shows 7 rows and its height becomes 9 cells.
    rows = std::min(contentRows, std::max(kMinLookupRows, fit));
  }
  w.height = rows + 2;
  p.height = HeightOf(w, w.height);
  p.y = above ? field.top - kLookupGap - p.height : field.bottom + kLookupGap;
  p.y = std::max(0, p.y);
}

}  // namespace

// A type without a case of its own becomes a pop-up, which gets a system menu once a main screen
// exists; the captioned child screens have one except in state -8.
WindowClassAndStyle ClassAndStyleOf(int type) {
  WindowClassAndStyle c;
  switch (type) {
    case kMainScreen:
      c = {"QuilsysScreenClass", WS_CHILD | WS_CLIPSIBLINGS, true};
      break;
    case kLookupList:
      c = {"QuilsysLookupClass", WS_POPUP | WS_CLIPSIBLINGS | WS_BORDER, false};
      break;
    case kScreen12:
    case kListScreen:
    case kScreen15:
    case kScreen16:
    case kScreen19:
      c = {"QuilsysScreenClass", WS_CHILD | WS_CLIPSIBLINGS | WS_CAPTION | WS_THICKFRAME, true};
      if (ProgramState() != -8) c.style |= WS_SYSMENU;
      break;
    case kCaptionSub:
      c = {"QuilsysSubClass", WS_CHILD | WS_CLIPSIBLINGS | WS_BORDER, true};
      break;
    default:
      c = {"QuilsysSubClass", WS_POPUP | WS_CLIPSIBLINGS | WS_CAPTION | WS_THICKFRAME, false};
      if (Layer().mainScreenExists) c.style |= WS_SYSMENU;
      break;
  }
  return c;
}

int ButtonBarReserve(int type) {
  const int state = ProgramState();
  if (state == 41 || state == 39 || state == -11) return 0;
  if (state == 16 && CurrentCommand() == 87 && type == kScreen15) return 0;
  return core::hooks::GetButtonBarHeight(core::hooks::GetButtonBarStyle()) + 2;
}

// An open field pop-up with a record takes the reserve away, so a child window placed then may
// reach the bottom of the client area.
int StatusLineReserve() {
  const int state = ProgramState();
  if (state == 29 || state == 17 || state == 27) return 0;
  if (Layer().fieldPopup.record != nullptr) return 0;
  return kStatusLineHeight;
}

Placement PlaceNewWindow(TextWindow& w, bool child) {
  WindowLayer& layer = Layer();
  const int state = ProgramState();
  Placement p;

  p.width = ColumnsToPixels(w.width, &w) + 2 * FrameWidth();
  if (CurrentCommand() == 162 && layer.frame != 0) {
    RECT client;
    GetClientRect(layer.frame, &client);
    p.width = std::max(p.width, client.right);
  }
  if (IsListType(w.type)) p.width += GetSystemMetrics(SM_CXVSCROLL);
  // The cap comes after the frame and scroll bar widths are added, so 640 is the outer width and
  // not that of the cells.
  p.width = std::min(p.width, kMaxWindowWidth);
  p.height = HeightOf(w, w.height);

  p.x = ColumnsToPixels(w.left == 1 ? 0 : w.left, &w);
  // A top of 1 counts as 0 rows, and one pixel is taken off per row of top: if 5 rows measure 80
  // pixels, y is 75.
  p.y = RowsToPixels(w.type == kBottomPopup ? 19 : (w.top == 1 ? 0 : w.top), &w) - w.top;
  if (!layer.mainScreenExists) {
    p.x -= 2 * FrameWidth();
    p.y += CaptionHeight() + 2 * FrameHeight();
  }
  if (w.type == kCaptionSub) p.y += CaptionHeight();
  p.x = std::max(0, p.x);
  p.y = std::max(0, p.y);

  const int bar = ButtonBarReserve(w.type);
  RECT room;
  if (child) {
    if (layer.frame != 0) GetClientRect(layer.frame, &room);
    else room = RECT{0, 0, ScreenSize().cx, ScreenSize().cy};
    room.top = bar;
    room.bottom -= StatusLineReserve();
  } else {
    const RECT frame = FrameRect();
    // For a pop-up the room is measured from the frame's own corner; the frame's screen position
    // is added further down.
    room = RECT{0, 0, std::max(frame.right - frame.left, kMaxWindowWidth),
                std::max(frame.bottom - frame.top, kMinPopupRoomHeight - bar)};
  }

  const bool standsBelowBar = w.type == kMainScreen || (w.type == kListScreen && state >= -7 && state <= -4) ||
                              (w.type == kScreen12 && state == 38);
  if (standsBelowBar) {
    p.x = 0;
    p.y = room.top;
  }
  if (w.type == kMainScreen) {
    p.width = room.right - room.left;
    p.height = room.bottom - room.top - (state == 16 ? kNextPrevBarHeight : 0);
    w.width = PixelsToColumns(p.width, &w);
    w.height = PixelsToRows(p.height, &w);
  } else if (w.type == kScreen15) {
    p.y = 0;
  } else if (!standsBelowBar) {
    // Shifted, not shrunk: x 500 and width 200 in a room ending at 640 give x 440. A window wider
    // than the room starts at its left edge.
    if (p.x + p.width > room.right) p.x = std::max(room.left, room.right - p.width);
    if (p.y + p.height > room.bottom) p.y = std::max(child ? room.top : 0, room.bottom - p.height);
  }
  if (w.type == kLoweredPopup) p.y += kLoweredPopupShift;
  if (CurrentCommand() == 162) {
    // Under this command the type-12 window goes directly below the type-19 one, so the type-19
    // window has to be placed first.
    if (w.type == kScreen19) layer.bottomOf19 = p.y + p.height;
    if (w.type == kScreen12) p.y = layer.bottomOf19;
  }

  if (!child) {
    const RECT frame = FrameRect();
    if (layer.frame == 0 || !IsIconic(layer.frame)) {
      p.x += frame.left;
      p.y += frame.top;
    }
    if (w.type == kBottomPopup) p.y = frame.top + kBottomPopupOffset;
    const SIZE screen = ScreenSize();
    p.x = std::max(0, std::min(p.x, screen.cx - p.width));
    p.y = std::max(0, std::min(p.y, screen.cy - p.height));
  }
  // Has to follow the general fitting, whose position it replaces when a field has the focus.
  if (w.type == kLookupList) PlaceNextToFocus(w, p);

  if (w.type == kMainScreen || child) p.parent = layer.frame;
  // Overrides the line above for a caption sub-window: even when placed as a child, it belongs to
  // the main screen if there is one.
  if (w.type == kCaptionSub || !child) p.parent = layer.mainScreen != nullptr ? layer.mainScreen->window : layer.frame;
  return p;
}

}  // namespace ql::winclient
