/*
 * Builds and runs the two bars of the frame, the status line and the next/previous bar, and also
 * the row buttons, brushes, fonts and scroll bars of the screens. The handles are kept in the
 * shared Layer(), where 0 stands for a window that does not exist. Creating a bar that exists does
 * nothing, and neither does laying out one that does not. The bars and their controls start
 * without a size, so a layout call has to follow their creation. Destroying a bar clears its
 * handles, after which it can be created again.
 */
#include "winclient/status_line.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "core/hooks.h"
#include "core/session_context.h"
#include "core/string_files.h"
#include "platform/winsys/bitmap.h"
#include "platform/winsys/gdi.h"
#include "platform/winsys/window.h"
#include "platform/winsys/winuser.h"
#include "winclient/client_state.h"
#include "winclient/text_window.h"
#include "winclient/window_layer.h"

namespace ql::winclient {
namespace {

using namespace winsys;

constexpr UINT kBorButtonSetBitmap = WM_USER + 14;
constexpr int kScopeLabelId = 2224;
constexpr std::size_t kScopeNames = 5;
constexpr std::size_t kScopeNameLength = 11;
constexpr int kOkTextId = 3879;
constexpr int kCancelTextId = 3880;
constexpr int kPositionTextId = 3939;
constexpr int kStep1269TextId = 3940;
constexpr int kStep1270TextId = 3941;
constexpr int kFirstRowButtonTextId = 3927;
constexpr int kMinRowButtonsWidth = 440;
constexpr int kRowButtonHeight = 20;
constexpr int kMaxRowButtonWidth = 80;

// The window starts at 0, 0 without a size and is given its place later. For a child window the
// menu argument carries the control's id.
HWND Child(const char* cls, const std::string& text, DWORD style, HWND parent, int id = 0) {
  return CreateWindow(cls, text, WS_CHILD | style, 0, 0, 0, 0, parent, static_cast<HMENU>(id), GetProgramInstance());
}

// `borStyle` counts only with the three-dimensional controls; otherwise the line is a static
// control filled black.
HWND Line(HWND parent, DWORD borStyle) {
  return ThreeDControls() ? Child("borshade", "", WS_VISIBLE | borStyle, parent)
                          : Child("static", "", WS_VISIBLE | SS_BLACKRECT, parent);
}

// Skipping 0 lets the layouts name windows that may not have been made, such as the two frames,
// which exist only with three-dimensional controls.
void Place(HWND h, int x, int y, int w, int height, bool repaint) {
  if (h != 0) MoveWindow(h, x, y, w, height, repaint ? 1 : 0);
}

// A point is 1/72 inch, and MulDiv rounds to the nearest pixel: at 96 dots per inch 10 points give
// 13 pixels and 8 points give 11.
int PointsToPixels(int points) {
  HDC dc = GetDC(0);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(0, dc);
  return MulDiv(points, dpi, 72);
}

// The frame keeps the system font, whose face the status fonts take.
constexpr const char* kFrameFontFace = "System";

// A stored handle can outlive its window, since destroying a parent destroys its children too;
// hence the IsWindow test.
void DestroyAll(std::initializer_list<HWND> windows) {
  for (HWND h : windows)
    if (h != 0 && IsWindow(h)) DestroyWindow(h);
}

}  // namespace

void CreateStatusLine() {
  WindowLayer& layer = Layer();
  StatusLineWindows& s = layer.status;
  if (s.window != 0 || layer.frame == 0) return;
  // The line belongs to the frame and not to the status window, so it has to be destroyed
  // separately.
  s.topLine = Line(layer.frame, 4);
  s.window = Child("QuilsysSub2Class", "", WS_VISIBLE, layer.frame);
  if (ThreeDControls()) {
    s.frame1 = Child("borshade", "", WS_VISIBLE | 1, s.window);
    s.frame2 = Child("borshade", "", WS_VISIBLE | 1, s.window);
  }
  s.text1 = Child("static", "", WS_VISIBLE | SS_LEFT, s.window);
  s.text2 = Child("static", "", WS_VISIBLE | SS_LEFT, s.window);
  const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
  TEXTMETRIC system;
  HDC dc = GetDC(0);
  GetTextMetrics(dc, &system);
  ReleaseDC(0, dc);
  // The larger size is used on screens up to 800 wide or when the system font is less than 19
  // high. A screen 1024 wide with a system font 20 high gets 8 points.
  const int fieldPoints = screenWidth <= 800 || system.tmHeight < 19 ? 10 : 8;
  s.fieldFont = CreateFont(PointsToPixels(fieldPoints), 0, 400, kFrameFontFace);
  s.buttonFont = CreateFont(PointsToPixels(8), 0, 400, kFrameFontFace);
  SendMessage(s.text1, WM_SETFONT, s.fieldFont, 0);
  SendMessage(s.text2, WM_SETFONT, s.fieldFont, 0);
  // These two buttons are created without WS_VISIBLE and stay hidden until AdjustStatusBarCount
  // raises the count above zero.
  s.ok = Child("button", core::StringText(kOkTextId), BS_PUSHBUTTON, s.window, 1256);
  s.cancel = Child("button", core::StringText(kCancelTextId), BS_PUSHBUTTON, s.window, 1257);
  SendMessage(s.ok, WM_SETFONT, s.buttonFont, 0);
  SendMessage(s.cancel, WM_SETFONT, s.buttonFont, 0);
  layer.statusCount = 0;
}

void DestroyStatusLine() {
  StatusLineWindows& s = Layer().status;
  DestroyAll({s.topLine, s.window});
  // The fonts are deleted after the windows, because the controls use them for as long as they
  // exist.
  if (s.fieldFont != 0) DeleteObject(s.fieldFont);
  if (s.buttonFont != 0) DeleteObject(s.buttonFont);
  s = StatusLineWindows();
  Layer().statusCount = 0;
}

// Places the parts from left to right. With a width of 640 and `st` 0, the first text frame runs
// from 6 to 198, the second from 204 to 464, OK from 474 to 552 and Cancel from 556 to 634.
void LayoutStatusLine(int y, int width, bool repaint) {
  const StatusLineWindows& s = Layer().status;
  if (s.window == 0) return;
  // In program state 16 the second text gains 50 pixels and the buttons shrink from 78 to 53. At a
  // width of 640 it then ends at 514, OK starts at 524, and Cancel still ends at 634.
  const int st = ProgramState() == 16 ? 1 : 0;
  const int w1 = width / 2 - 128;
  const int w2 = width / 2 + 50 * st - 60;
  Place(s.topLine, 0, y, width, 2, repaint);
  Place(s.window, 0, y + 2, width, 18, repaint);
  Place(s.frame1, 6, 0, w1, 18, repaint);
  // Each text lies one pixel inside its frame on all sides, so the frame stays visible around it.
  Place(s.text1, 7, 1, w1 - 2, 16, repaint);
  Place(s.frame2, w1 + 12, 0, w2, 18, repaint);
  Place(s.text2, w1 + 13, 1, w2 - 2, 16, repaint);
  const int buttonWidth = st ? 53 : 78;
  Place(s.ok, width + 50 * st - 166, 0, buttonWidth, 18, repaint);
  Place(s.cancel, width + 25 * st - 84, 0, buttonWidth, 18, repaint);
}

// A null pointer leaves the shown text alone; an empty string clears it.
void SetStatusText(const char* text) {
  if (text != nullptr && Layer().status.text1 != 0) SetWindowText(Layer().status.text1, text);
}

void SetStatusHelp(const char* text) {
  if (text != nullptr && Layer().status.text2 != 0) SetWindowText(Layer().status.text2, text);
}

std::string StatusText() { return Layer().status.text1 != 0 ? GetWindowText(Layer().status.text1) : ""; }
std::string StatusHelp() { return Layer().status.text2 != 0 ? GetWindowText(Layer().status.text2) : ""; }

// The scope names take the place of the help text, and turning them off leaves that text empty
// instead of bringing the former one back.
void ShowScopeInStatus(bool show) {
  if (!show || !core::ContextExists()) {
    SetStatusHelp("");
    return;
  }
  std::vector<std::uint8_t> names(core::ContextItemSize(core::kCtxScopeNames), 0);
  core::GetContextItem(core::kCtxScopeNames, names);
  std::string text = core::StringText(kScopeLabelId);
  bool first = true;
  // The names lie in slots of 11 bytes. The loop ends after five slots or at the first one that
  // does not fit wholly in the item.
  for (std::size_t i = 0; i < kScopeNames && (i + 1) * kScopeNameLength <= names.size(); ++i) {
    const char* slot = reinterpret_cast<const char*>(names.data() + i * kScopeNameLength);
    // A name that fills its slot has no terminating zero, so its length is limited to the slot.
    const std::string name(slot, strnlen(slot, kScopeNameLength));
    if (name.empty()) continue;
    // The comma depends on `first` and not on the index, since empty slots are skipped: "A", ""
    // and "C" give "A,C".
    if (!first) text += ',';
    text += name;
    first = false;
  }
  SetStatusHelp(text.c_str());
}

// Works as a use count: the buttons stay visible until as many -1 calls as +1 calls have come. The
// count stops at zero, so a surplus -1 does not cancel a later +1.
void AdjustStatusBarCount(int delta) {
  WindowLayer& layer = Layer();
  // A change that arrives while the count is suppressed is dropped, not made up for later.
  if (layer.statusSuppressed) return;
  layer.statusCount = std::max(0, layer.statusCount + delta);
  const int show = layer.statusCount > 0 ? SW_SHOW : SW_HIDE;
  for (HWND h : {layer.status.ok, layer.status.cancel})
    if (h != 0) ShowWindow(h, show);
}

void CreateNextPrevBar() {
  WindowLayer& layer = Layer();
  NextPrevBarWindows& b = layer.bar;
  if (b.window != 0 || layer.frame == 0) return;
  b.window = Child("QuilsysSub2Class", "", WS_VISIBLE, layer.frame);
  b.line = Line(b.window, 1);
  b.separator1 = Line(b.window, 1);
  b.separator2 = Line(b.window, 1);
  b.position = Child("static", core::StringText(kPositionTextId), WS_VISIBLE | SS_LEFT, b.window);
  const std::array<const char*, 6> names = {"QLNextNormal", "QLNextHilite", "QLPrevNormal",
                                            "QLPrevHilite", "QLGrayNext", "QLGrayPrev"};
  std::array<HBITMAP, 6> bitmaps{};
  for (std::size_t i = 0; i < names.size(); ++i) {
    bitmaps[i] = LoadBitmap(GetProgramInstance(), names[i]);
    // The six bitmap handles go into the window's extra bytes at offsets 0 to 20, in the order of
    // `names`. The window class must therefore reserve at least 24 bytes.
    SetWindowLong(b.window, static_cast<int>(i * 4), static_cast<std::intptr_t>(bitmaps[i]));
  }
  b.next = Child("borbtn", "", WS_VISIBLE, b.window, 1268);
  b.previous = Child("borbtn", "", WS_VISIBLE, b.window, 1267);
  // The grey buttons are separate windows that lie exactly under or over the coloured ones;
  // UpdateBarButtons shows one of each pair. They share an id that differs from those of the
  // working buttons.
  b.greyNext = Child("borbtn", "", WS_VISIBLE, b.window, 1272);
  b.greyPrevious = Child("borbtn", "", WS_VISIBLE, b.window, 1272);
  // The buttons are given only the normal and grey pictures; the two highlighted ones are just
  // kept in the window's bytes.
  SendMessage(b.next, kBorButtonSetBitmap, bitmaps[0], 0);
  SendMessage(b.previous, kBorButtonSetBitmap, bitmaps[2], 0);
  SendMessage(b.greyNext, kBorButtonSetBitmap, bitmaps[4], 0);
  SendMessage(b.greyPrevious, kBorButtonSetBitmap, bitmaps[5], 0);
  // The four push buttons start disabled, and UpdateBarButtons enables those that fit the current
  // state.
  b.step1269 = Child("button", core::StringText(kStep1269TextId), WS_VISIBLE | WS_DISABLED, b.window, 1269);
  b.step1270 = Child("button", core::StringText(kStep1270TextId), WS_VISIBLE | WS_DISABLED, b.window, 1270);
  b.ok = Child("button", core::StringText(kOkTextId), WS_VISIBLE | WS_DISABLED, b.window, 1256);
  b.cancel = Child("button", core::StringText(kCancelTextId), WS_VISIBLE | WS_DISABLED, b.window, 1257);
}

void DestroyNextPrevBar() {
  NextPrevBarWindows& b = Layer().bar;
  DestroyAll({b.window});
  b = NextPrevBarWindows();
}

// The bar is split at two and five sevenths of its width. At 700 the separators stand at 200 and
// 500; the step buttons are 86 wide and start at 212 and 306, while OK and Cancel are 84 wide and
// start at 512 and 604.
void LayoutNextPrevBar(int y, int width, bool repaint) {
  const NextPrevBarWindows& b = Layer().bar;
  if (b.window == 0) return;
  const int a = 2 * (width / 7);
  const int bb = 5 * (width / 7);
  Place(b.window, 0, y, width, kNextPrevBarHeight, repaint);
  Place(b.line, 0, 0, width, 2, repaint);
  Place(b.separator1, a - 1, 1, 2, 26, repaint);
  Place(b.separator2, bb - 1, 1, 2, 26, repaint);
  Place(b.position, 6, 6, a - 48, 17, repaint);
  // Next fills the rows from 1 to 14 and previous those from 14 to 27, each together with its grey
  // twin.
  for (HWND h : {b.next, b.greyNext}) Place(h, a - 40, 1, 26, 13, repaint);
  for (HWND h : {b.previous, b.greyPrevious}) Place(h, a - 40, 14, 26, 13, repaint);
  const int c = (3 * (width / 7) - 40) / 3;
  Place(b.step1269, a + 12, 3, c, 23, repaint);
  Place(b.step1270, a + c + 20, 3, c, 23, repaint);
  const int d = (a - 32) / 2;
  Place(b.ok, bb + 12, 3, d, 23, repaint);
  Place(b.cancel, bb + d + 20, 3, d, 23, repaint);
}

// To be called after a change of field entry, command, list window or result list, since it works
// out all button states afresh and remembers none.
void UpdateBarButtons() {
  const WindowLayer& layer = Layer();
  const NextPrevBarWindows& b = layer.bar;
  if (b.window == 0) return;
  const bool entry = layer.fieldEntries > 0;
  const int command = CurrentCommand();
  // During field entry exactly one of the two step buttons is enabled: 1269 under command 153,
  // 1270 under any other.
  EnableWindow(b.step1269, entry && command == 153);
  EnableWindow(b.step1270, entry && command != 153);
  const bool okCancel = entry || layer.listWindow != nullptr;
  EnableWindow(b.ok, okCancel);
  EnableWindow(b.cancel, okCancel);
  const ResultListPosition r = CurrentResultList();
  // With n = 30, p = 1 and q = 20 there is a next one, as 21 < 30; with q = 29 there is none. From
  // 65536 upwards n alone decides, whatever p and q are.
  const bool next = !entry && r.n > 0 && (r.n >= 65536 || r.p + r.q < r.n);
  const bool previous = !entry && r.n > 0 && (r.p >= 2 || r.q != 0);
  ShowWindow(b.next, next ? SW_SHOW : SW_HIDE);
  ShowWindow(b.greyNext, next ? SW_HIDE : SW_SHOW);
  ShowWindow(b.previous, previous ? SW_SHOW : SW_HIDE);
  ShowWindow(b.greyPrevious, previous ? SW_HIDE : SW_SHOW);
  InvalidateRect(b.window, nullptr, 1);
}

// Removes the row buttons already there before making new ones, so repeated calls do not pile them
// up.
void ShowRowButtons(TextWindow* w, bool show, int type) {
  if (w == nullptr) return;
  // Runs backwards so that removing an entry does not shift those still to be visited.
  for (int i = w->controlCount - 1; i >= 0; --i) {
    ControlEntry& e = w->controls[i];
    const int id = e.control != 0 ? GetWindowWord(e.control, GWW_ID) : 0;
    if (e.kind == kKeptControl6 && id >= 1262 && id <= 1266) RemoveControlEntry(w, i);
  }
  if (!show) return;
  RECT client;
  GetClientRect(w->window, &client);
  if (client.right < kMinRowButtonsWidth) return;
  // A window 440 wide gives buttons of 40 pixels; from 640 on they keep the full 80.
  const int width = std::min(kMaxRowButtonWidth, (client.right - 240) / 5);
  // One of the five ids is left out, so four buttons are made: the main screen goes without 1264,
  // other types without 1265.
  const int leftOut = type == kMainScreen ? 1264 : 1265;
  int k = 0;
  for (int id = 1262; id <= 1266; ++id) {
    if (id == leftOut) continue;
    // `k` counts only the buttons made, so the omitted id leaves no gap. In a window 640 wide they
    // start at 320, 400, 480 and 560, the last ending at the right edge.
    ++k;
    ControlEntry e;
    e.kind = kKeptControl6;
    e.style = WS_CHILD | WS_VISIBLE | WS_DISABLED | BS_PUSHBUTTON;
    e.control = CreateWindow("button", core::StringText(kFirstRowButtonTextId + (id - 1262)), e.style,
                             client.right - 5 * width + k * width, 0, width, kRowButtonHeight, w->window,
                             static_cast<HMENU>(id), GetProgramInstance());
    e.row = -1;
    if (w->controlCount < kMaxControls) w->controls[w->controlCount++] = e;
  }
}

// Deletes the previous set first, so it can be called again whenever the colours change.
void MakeScreenBrushes() {
  WindowLayer& layer = Layer();
  DeleteScreenBrushes();
  const COLORREF grey = RGB(192, 192, 192);
  // The frame-preparation hook may put three colours (little-endian) into the buffer.
  std::array<char, 16> buffer{};
  const std::array<COLORREF, 3> defaults = {RGB(255, 255, 255), RGB(255, 255, 255), grey};
  // The defaults are laid in the buffer before the hook runs, so a hook that writes nothing leaves
  // white, white and grey.
  std::memcpy(buffer.data(), defaults.data(), sizeof defaults);
  core::hooks::PrepareMainFrame(buffer.data(), 0);
  for (std::size_t i = 0; i < 3; ++i) {
    COLORREF colour = grey;
    // In program state -8 all three brushes are grey, whatever the hook wrote.
    if (ProgramState() != -8) {
      const auto* b = reinterpret_cast<const unsigned char*>(buffer.data() + 4 * i);
      // Red is in the lowest byte, as in a COLORREF: the bytes 0x10, 0x20, 0x30 give 0x302010. The
      // fourth byte is ignored.
      colour = b[0] | (b[1] << 8) | (b[2] << 16);
    }
    layer.brushes[i] = CreateSolidBrush(colour);
  }
  layer.greyBrush = CreateSolidBrush(grey);
  layer.screenFont = CreateFont(kCellHeight, 0, 400, "System");
  layer.boldFont = CreateFont(kCellHeight, 0, 700, "System");
}

// Each handle is set to 0 once deleted, so a second call finds nothing to delete.
void DeleteScreenBrushes() {
  WindowLayer& layer = Layer();
  for (HBRUSH& b : layer.brushes) {
    if (b != 0) DeleteObject(b);
    b = 0;
  }
  for (HGDIOBJ* h : {&layer.greyBrush, &layer.screenFont, &layer.boldFont}) {
    if (*h != 0) DeleteObject(*h);
    *h = 0;
  }
}

void UpdateScreenScrollBars(TextWindow* w) {
  static bool busy = false;  // showing a bar resizes the window, which comes back here
  // A nested call returns at once, and the outer one still goes on to the second bar.
  if (w == nullptr || w->type != kMainScreen || busy) return;
  busy = true;
  // A bar ranges over twentieths of the content, shown while the content is more than 4
  // pixels larger than the client area.
  auto update = [w](int bar, int content, int position) {
    RECT client;
    // The client area is measured anew for each bar, because showing the horizontal one makes the
    // area lower before the vertical one is judged.
    GetClientRect(w->window, &client);
    // In a client area 640 wide, content of 644 gets no bar and content of 645 does.
    const bool needed = content > (bar == SB_HORZ ? client.right : client.bottom) + 4;
    if (needed) {
      // The range is set without redrawing; setting the position right after redraws the bar once
      // for both.
      SetScrollRange(w->window, bar, 0, 20, 0);
      SetScrollPos(w->window, bar, position, 1);
    }
    ShowScrollBar(w->window, bar, needed ? 1 : 0);
  };
  update(SB_HORZ, w->contentWidth, w->hScroll);
  update(SB_VERT, w->contentHeight, w->vScroll);
  busy = false;
}

// The rectangle is converted in place, as two corner points.
void RectScreenToClient(HWND window, RECT* rect) {
  POINT a{rect->left, rect->top}, b{rect->right, rect->bottom};
  ScreenToClient(window, &a);
  ScreenToClient(window, &b);
  *rect = RECT{a.x, a.y, b.x, b.y};
}

void RectClientToScreen(HWND window, RECT* rect) {
  POINT a{rect->left, rect->top}, b{rect->right, rect->bottom};
  ClientToScreen(window, &a);
  ClientToScreen(window, &b);
  *rect = RECT{a.x, a.y, b.x, b.y};
}

// The WM_NCACTIVATE message makes the window draw its caption as active or inactive. The signature
// is that of a window enumeration callback, where the answer 1 means to go on with the next
// window.
BOOL RedrawCaption(HWND window, LPARAM active) {
  SendMessage(window, WM_NCACTIVATE, active != 0 ? 1 : 0, 0);
  return 1;
}

}  // namespace ql::winclient
