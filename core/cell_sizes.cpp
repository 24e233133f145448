/*
 * Converts between cell counts and pixels, and measures the sizes this needs. ConvertCells is
 * plain arithmetic on a request and a CellSizes, which MeasureCellSizes can fill from a device
 * context. Its divisions truncate, so a partly covered cell is not counted.
 */
#include "core/cell_sizes.h"

#include "platform/winsys/gdi.h"

namespace ql::core {

int ConvertCells(const CellRequest& r, const CellSizes& sizes) {
  const int fixed = r.rows ? kFixedRowPixels : kFixedColumnPixels;
  int n = r.value;
  int mark = 0;
  if (r.rows && !r.toCells && n < 0) {
    mark = n == -2 ? 1 : 2;
    n = n == -2 ? 1 : -n;
  }
  if (r.fixed && !r.hasTextWindow) return r.toCells ? n / fixed : n * fixed;

  const bool wide = r.hasTextWindow && ((r.windowType == 1 && r.programState == 16) ||
                                        (r.programState == 41 && r.windowType != 12) || r.programState == -11);
  const int size = r.rows ? (wide ? sizes.wideHeight : sizes.plainHeight) : (wide ? sizes.wideWidth : sizes.plainWidth);
  int mode = 0;  // 0 counted, 1 the first cell fixed and the others counted, 2 fixed
  if (r.hasTextWindow) {
    if (r.programState == 41 && r.rows && r.windowType == 1) mode = mark >= 2 ? 2 : (mark == 1 ? 0 : 1);
    if (r.windowType != 1 && r.windowType != 12 && (wide || !r.rows)) mode = 2;
  }
  // Sizes still at their default of 0 would otherwise divide by zero below.
  if (size <= 0) return 0;
  if (r.toCells) {
    // The inverse of the mode 1 product below: with rows of 20 pixels, 3 rows make 18 + 20 * 2 =
    // 58, and (58 + 20 - 18) / 20 is 3 again.
    if (mode == 1) return (n + size - fixed) / size;
    if (mode == 2) return n / fixed;
    return n / size;
  }
  if (mode == 2) return n * fixed;
  if (mode == 1) return n == 0 ? 0 : fixed + size * (n - 1);
  return n * size;
}

CellSizes MeasureCellSizes(winsys::HWND window, winsys::HGDIOBJ screenFont) {
  using namespace winsys;
  HDC hdc = GetDC(window);
  TEXTMETRIC own;
  GetTextMetrics(hdc, &own);
  const HGDIOBJ previous = SelectObject(hdc, screenFont);
  TEXTMETRIC screen;
  GetTextMetrics(hdc, &screen);
  SelectObject(hdc, previous);
  ReleaseDC(window, hdc);
  CellSizes s;
  // MulDiv rounds to the nearest whole number: an average width of 8 gives 64 / 5 = 12.8, so 13.
  s.wideWidth = MulDiv(screen.tmAveCharWidth, 8, 5);
  s.wideHeight = MulDiv(screen.tmHeight, 18, 15) + 2;
  s.plainWidth = own.tmAveCharWidth + 1;
  s.plainHeight = own.tmHeight + 2;
  return s;
}

}  // namespace ql::core
