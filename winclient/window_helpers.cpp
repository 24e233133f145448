/*
 * Sizes and centres windows, draws bitmaps and closes the field pop-up, in part through the shared
 * WindowLayer record. That record carries state between calls: ApplyWindowSize marks the size as
 * applied, and CloseFieldPopup clears the pop-up entry and a matching main-screen pointer before
 * it closes the record they refer to.
 */
#include "winclient/window_helpers.h"

#include <algorithm>
#include <cstdio>

#include "core/hooks.h"
#include "core/settings_table.h"
#include "platform/winsys/ansi_text.h"
#include "platform/winsys/gdi.h"
#include "platform/winsys/window.h"
#include "platform/winsys/winuser.h"
#include "winclient/busy_cursor.h"
#include "winclient/text_window.h"
#include "winclient/window_layer.h"

namespace ql::winclient {
namespace {

using namespace winsys;

constexpr int kWindowSizeSetting = 0;
constexpr int kResizeSetting = 14;
constexpr int kLayoutWidth = 640;
constexpr int kLayoutHeight = 480;

std::string Setting(int number) {
  char value[80] = {};
  core::ReadSetting(number, value, sizeof value);
  return value;
}

}  // namespace

void ApplyWindowSize(bool restore) {
  WindowLayer& layer = Layer();
  const HWND frame = layer.frame;
  if (frame == 0) return;
  // A minimised frame returns before the flag is set, so a later call can still apply the size.
  if (IsIconic(frame) || layer.windowSizeApplied) {
    if (restore) ShowWindow(frame, SW_RESTORE);
    return;
  }
  // Set before the settings are read, so a "no" or a size in no known form also uses up the one
  // attempt.
  layer.windowSizeApplied = true;
  if (EqualsNoCase(Setting(kResizeSetting), "no")) return;
  const std::string size = Setting(kWindowSizeSetting);
  int x = 0, y = 0, width = 0, height = 0;
  if (EqualsNoCase(size, "Maximized")) {
    ShowWindow(frame, SW_SHOWMAXIMIZED);
  } else if (EqualsNoCase(size, "Minimized")) {
    ShowWindow(frame, SW_MINIMIZE);
    if (restore) ShowWindow(frame, SW_RESTORE);
  } else if (std::sscanf(size.c_str(), "(%d,%d,%d,%d)", &x, &y, &width, &height) == 4) {
    MoveWindow(frame, x, y, width, height, 1);
  }
}

void CentreWindow(HWND window) {
  RECT r;
  if (!GetWindowRect(window, &r)) return;
  const SIZE screen = ScreenSize();
  const int width = r.right - r.left;
  const int height = r.bottom - r.top;
  // A window 180 high on a 480 screen gets y = 300 / 3 = 100, which leaves 200 below it.
  MoveWindow(window, (screen.cx - width) / 2, (screen.cy - height) / 3, width, height, 1);
}

void DrawBitmap(HWND window, int x, int y, HBITMAP bitmap) {
  const SIZE size = GetBitmapSize(bitmap);
  if (size.cx == 0 && size.cy == 0) return;
  if (x == 0) x = (kLayoutWidth - 2 * GetSystemMetrics(SM_CXFRAME) - size.cx) / 2;
  // Tested after the 0 case; the other way round, a -1 turned into 0 would be centred.
  if (x == -1) x = 0;
  if (y == -1) y = 0;
  HDC dc = GetDC(window);
  winsys::DrawBitmap(dc, bitmap, x, y);
  ReleaseDC(window, dc);
}

// Multiplying first keeps the precision of the integer division: 96 on a screen 350 high gives
// 33600 / 480 = 70.
int ScaleToScreenHeight(int n) { return n * std::min(ScreenSize().cy, kLayoutHeight) / kLayoutHeight; }

void CloseFieldPopup() {
  WindowLayer& layer = Layer();
  FieldPopup popup = layer.fieldPopup;
  if (popup.record == nullptr && popup.windows[0] == 0 && popup.windows[1] == 0) return;
  SetBusyCursor(kBusyBegin);
  for (HWND h : popup.windows)
    if (h != 0 && IsWindow(h)) DestroyWindow(h);
  layer.fieldPopup = FieldPopup();
  if (popup.record != nullptr) {
    if (layer.mainScreen == popup.record) layer.mainScreen = nullptr;
    CloseTextWindow(popup.record);
  }
  SetBusyCursor(kBusyEnd);
}

void ResetListWindowHook(TextWindow* window) {
  Layer().lookupButtonBar = false;
  if (window != nullptr) window->savedListHook = core::hooks::AttachListWindowHook(window->window, 0, 0);
}

}  // namespace ql::winclient
