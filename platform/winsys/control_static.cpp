// The "static" control: text, frames and rectangles that do not take input.
#include "platform/winsys/controls_internal.h"
#include "platform/winsys/winuser.h"

namespace ql::winsys::detail {

// Paints a control that only shows something. The low four style bits choose a filled rectangle, a
// frame, nothing at all for an icon, or text as the default. Text is drawn with the colours and
// brush that the parent supplies through ControlColours.
LRESULT StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC hdc = BeginPaint(hwnd, &ps);
      RECT r;
      GetClientRect(hwnd, &r);
      const DWORD kind = w->style & 0x0F;
      // The parent receives hdc and may set text colours on it, so this has to come before
      // DrawText.
      HBRUSH brush = ControlColours(hwnd, hdc, WM_CTLCOLORSTATIC);
      switch (kind) {
        case SS_BLACKRECT: FillRect(hdc, &r, GetStockObject(BLACK_BRUSH)); break;
        case SS_GRAYRECT: FillRect(hdc, &r, GetStockObject(GRAY_BRUSH)); break;
        case SS_WHITERECT: FillRect(hdc, &r, GetStockObject(WHITE_BRUSH)); break;
        case SS_BLACKFRAME: FrameRect(hdc, &r, GetStockObject(BLACK_BRUSH)); break;
        case SS_GRAYFRAME: FrameRect(hdc, &r, GetStockObject(GRAY_BRUSH)); break;
        case SS_WHITEFRAME: FrameRect(hdc, &r, GetStockObject(WHITE_BRUSH)); break;
        case SS_ICON: break;
        default: {
          // Without a brush from the parent the default one erases, so a shorter text
          // leaves nothing of the longer one before it.
          FillRect(hdc, &r, brush ? brush : static_cast<HBRUSH>(COLOR_WINDOW + 1));
          // SS_NOPREFIX makes an ampersand print as itself instead of underlining the next letter.
          UINT format = (w->style & SS_NOPREFIX) ? DT_NOPREFIX : 0;
          if (kind == SS_CENTER) format |= DT_CENTER | DT_WORDBREAK;
          else if (kind == SS_RIGHT) format |= DT_RIGHT | DT_WORDBREAK;
          else if (kind == SS_SIMPLE || kind == SS_LEFTNOWORDWRAP) format |= DT_SINGLELINE;
          else format |= DT_WORDBREAK;
          // Set after the parent has answered, so that grey wins over a text colour the parent
          // chose.
          if (!IsWindowEnabled(hwnd)) SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
          DrawText(hdc, w->text, -1, &r, format | DT_EXPANDTABS);
        }
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_ERASEBKGND:
      // Reports the background as erased without drawing; the text branch of WM_PAINT does its own
      // fill.
      return 1;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

}  // namespace ql::winsys::detail
