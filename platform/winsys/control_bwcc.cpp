// The custom classes the programs name: "borshade", a drawn frame (style 1 a sunken box,
// 2 a horizontal line, 3 a vertical line, 4 a raised line), and "borbtn", a push button
// that shows bitmaps handed to it with message 1038 (WM_USER + 14: wParam the bitmap).
#include "platform/winsys/controls_internal.h"
#include "platform/winsys/winuser.h"

namespace ql::winsys::detail {

constexpr UINT kBorButtonSetBitmap = WM_USER + 14;

LRESULT BorShadeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC hdc = BeginPaint(hwnd, &ps);
      RECT r;
      GetClientRect(hwnd, &r);
      const DWORD kind = w->style & 0x0F;
      if (kind == 2 || kind == 4) {
        MoveTo(hdc, 0, 0);
        LineTo(hdc, r.right, 0);
      } else if (kind == 3) {
        MoveTo(hdc, 0, 0);
        LineTo(hdc, 0, r.bottom);
      } else {
        FrameRect(hdc, &r, GetStockObject(GRAY_BRUSH));
      }
      if (!w->text.empty()) DrawText(hdc, w->text, -1, &r, DT_SINGLELINE);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_ERASEBKGND:
      return 1;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

LRESULT BorButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kBorButtonSetBitmap) {
    SetProp(hwnd, "borbtn.bitmap", static_cast<std::uintptr_t>(wParam));
    InvalidateRect(hwnd, nullptr, 1);
    return 0;
  }
  return ButtonProc(hwnd, msg, wParam, lParam);
}

}  // namespace ql::winsys::detail
