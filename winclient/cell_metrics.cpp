#include "winclient/cell_metrics.h"

#include "platform/winsys/gdi.h"
#include "platform/winsys/winuser.h"
#include "winclient/client_state.h"
#include "winclient/text_window.h"
#include "winclient/window_layer.h"

namespace ql::winclient {
namespace {

struct Cells {
  bool measured = false;
  int wideWidth = 0;
  int wideHeight = 0;
  int plainWidth = 0;
  int plainHeight = 0;
};

Cells& Measured() {
  static Cells cells;
  return cells;
}

void Measure(winsys::HWND handle, TextWindow* window) {
  using namespace winsys;
  const HWND source = handle != 0 ? handle : (window != nullptr ? window->window : Layer().frame);
  HDC dc = GetDC(source);
  TEXTMETRIC own;
  GetTextMetrics(dc, &own);
  const HFONT screenFont = Layer().screenFont != 0 ? Layer().screenFont : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
  const HGDIOBJ before = SelectObject(dc, screenFont);
  TEXTMETRIC screen;
  GetTextMetrics(dc, &screen);
  SelectObject(dc, before);
  ReleaseDC(source, dc);
  Cells& c = Measured();
  c.wideWidth = MulDiv(screen.tmAveCharWidth, 8, 5);
  c.wideHeight = MulDiv(screen.tmHeight, 18, 15) + 2;
  c.plainWidth = own.tmAveCharWidth + 1;
  c.plainHeight = own.tmHeight + 2;
  c.measured = true;
}

bool UsesWideCells(const TextWindow& w, int state) {
  return (w.type == kMainScreen && state == 16) || (state == 41 && w.type != kScreen12) || state == -11;
}

// 0: count x size; 1: the first cell fixed, the others measured; 2: fixed cells only.
int RoundingMode(const TextWindow& w, int state, bool rows, bool wide, int mark) {
  if (state == 41 && w.type == kMainScreen) {
    if (!rows) return 0;
    return mark >= 2 ? 2 : (mark == 1 ? 0 : 1);
  }
  if (w.type != kMainScreen && w.type != kScreen12 && (wide || !rows)) return 2;
  return 0;
}

}  // namespace

int CellMetrics(int value, TextWindow* window, bool rows, bool toCells, winsys::HWND handle) {
  if (!Measured().measured) Measure(handle, window);
  const int fixed = rows ? kFixedCellHeight : kFixedCellWidth;
  int mark = 0;
  if (rows && !toCells && value < 0) {
    mark = value == -2 ? 1 : 2;
    value = value == -2 ? 1 : -value;
  }
  if (window == nullptr && handle != 0) return toCells ? value / fixed : value * fixed;

  const Cells& c = Measured();
  bool wide = false;
  int mode = 0;
  if (window != nullptr) {
    const int state = ProgramState();
    wide = UsesWideCells(*window, state);
    mode = RoundingMode(*window, state, rows, wide, mark);
  }
  const int size = rows ? (wide ? c.wideHeight : c.plainHeight) : (wide ? c.wideWidth : c.plainWidth);
  if (toCells) {
    switch (mode) {
      case 1: return (value + size - fixed) / size;
      case 2: return value / fixed;
      default: return value / size;
    }
  }
  switch (mode) {
    case 1: return value == 0 ? 0 : fixed + size * (value - 1);
    case 2: return value * fixed;
    default: return value * size;
  }
}

int ColumnsToPixels(int count, TextWindow* window) { return CellMetrics(count, window, false, false, 0); }
int RowsToPixels(int count, TextWindow* window) { return CellMetrics(count, window, true, false, 0); }
int PixelsToColumns(int pixels, TextWindow* window) { return CellMetrics(pixels, window, false, true, 0); }
int PixelsToRows(int pixels, TextWindow* window) { return CellMetrics(pixels, window, true, true, 0); }
int ColumnsToPixelsForHwnd(int count, winsys::HWND window) { return CellMetrics(count, nullptr, false, false, window); }
int RowsToPixelsForHwnd(int count, winsys::HWND window) { return CellMetrics(count, nullptr, true, false, window); }

void ResetCellMetrics() { Measured() = Cells(); }

}  // namespace ql::winclient
