// The "scrollbar" control. Clicks and keys become WM_VSCROLL or WM_HSCROLL to the parent
// (wParam = MAKEWPARAM(code, position), lParam = the control), followed by SB_ENDSCROLL.
#include "platform/winsys/controls_internal.h"
#include "platform/winsys/winuser.h"

namespace ql::winsys::detail {

namespace {

// Turns presses and keys on a scroll bar into notifications for its parent. ScrollBarProc picks a
// scroll code, and Tell sends it with the current position, then a closing SB_ENDSCROLL. A click
// or key leaves the stored position as it was; here only SBM_SETPOS and SBM_SETRANGE write
// position or range.
void Tell(HWND hwnd, WPARAM code) {
  Window* w = Find(hwnd);
  if (!w || !(w->style & WS_CHILD)) return;
  const UINT msg = (w->style & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
  const int pos = GetScrollPos(hwnd, SB_CTL);
  SendMessage(w->parent, msg, MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(pos)), static_cast<LPARAM>(hwnd));
  // The parent's handler may destroy the control, so the handle is looked up again before w is
  // read a second time.
  if (Find(hwnd)) SendMessage(w->parent, msg, MAKEWPARAM(static_cast<WORD>(SB_ENDSCROLL), 0), static_cast<LPARAM>(hwnd));
}

}  // namespace

LRESULT ScrollBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  const bool vertical = (w->style & SBS_VERT) != 0;
  switch (msg) {
    case WM_LBUTTONDOWN: {
      RECT r;
      GetClientRect(hwnd, &r);
      const int length = vertical ? r.bottom : r.right;
      const int at = vertical ? GET_Y_LPARAM(lParam) : GET_X_LPARAM(lParam);
      const int arrow = GetSystemMetrics(vertical ? SM_CYVSCROLL : SM_CXHSCROLL);
      int minPos = 0, maxPos = 0;
      GetScrollRange(hwnd, SB_CTL, &minPos, &maxPos);
      // An empty range counts as 1, which keeps the division below valid.
      const int span = maxPos > minPos ? maxPos - minPos : 1;
      const int track = length - 2 * arrow > 0 ? length - 2 * arrow : 1;
      // With length 200, arrows of 16, range 0 to 100 and position 50, the track is 168 and thumb
      // is 16 + 84 = 100. A press at 60 then pages up and one at 100 pages down.
      const int thumb = arrow + (GetScrollPos(hwnd, SB_CTL) - minPos) * track / span;
      if (at < arrow) Tell(hwnd, SB_LINEUP);
      else if (at >= length - arrow) Tell(hwnd, SB_LINEDOWN);
      else if (at < thumb) Tell(hwnd, SB_PAGEUP);
      else Tell(hwnd, SB_PAGEDOWN);
      return 0;
    }
    case WM_KEYDOWN:
      switch (wParam) {
        case VK_UP: case VK_LEFT: Tell(hwnd, SB_LINEUP); break;
        case VK_DOWN: case VK_RIGHT: Tell(hwnd, SB_LINEDOWN); break;
        case VK_PRIOR: Tell(hwnd, SB_PAGEUP); break;
        case VK_NEXT: Tell(hwnd, SB_PAGEDOWN); break;
        case VK_HOME: Tell(hwnd, SB_TOP); break;
        case VK_END: Tell(hwnd, SB_BOTTOM); break;
        default: break;
      }
      return 0;
    case SBM_SETPOS: return SetScrollPos(hwnd, SB_CTL, static_cast<int>(wParam), static_cast<BOOL>(lParam));
    case SBM_GETPOS: return GetScrollPos(hwnd, SB_CTL);
    case SBM_SETRANGE:
      SetScrollRange(hwnd, SB_CTL, static_cast<int>(wParam), static_cast<int>(lParam), 1);
      return 0;
    case WM_GETDLGCODE:
      // IsDialogMessage sees this bit and leaves the arrow keys to WM_KEYDOWN above.
      return DLGC_WANTARROWS;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

}  // namespace ql::winsys::detail
