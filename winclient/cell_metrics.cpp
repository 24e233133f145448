/*
 * Converts between character cells and pixels by filling a core request and handing it over with
 * cell sizes measured on first use. The sizes are shared by all windows, so the window of the
 * first conversion decides them until ResetCellMetrics.
 */
#include "winclient/cell_metrics.h"

#include "core/cell_sizes.h"
#include "platform/winsys/gdi.h"
#include "platform/winsys/winuser.h"
#include "winclient/client_state.h"
#include "winclient/text_window.h"
#include "winclient/window_layer.h"

namespace ql::winclient {
namespace {

struct Cells {
  bool measured = false;
  core::CellSizes sizes;
};

Cells& Measured() {
  static Cells cells;
  return cells;
}

// From the given window, else the text window's, else the frame; wide cells in the screen
// font the frame made.
void Measure(winsys::HWND handle, TextWindow* window) {
  const winsys::HWND source = handle != 0 ? handle : (window != nullptr ? window->window : Layer().frame);
  // Before the frame has made its font the system font stands in. Sizes measured that early stay
  // in force until a reset.
  const winsys::HGDIOBJ screenFont = Layer().screenFont != 0 ? Layer().screenFont : winsys::GetStockObject(winsys::SYSTEM_FONT);
  Measured().sizes = core::MeasureCellSizes(source, screenFont);
  Measured().measured = true;
}

}  // namespace

int CellMetrics(int value, TextWindow* window, bool rows, bool toCells, winsys::HWND handle) {
  if (!Measured().measured) Measure(handle, window);
  core::CellRequest r;
  r.value = value;
  r.rows = rows;
  r.toCells = toCells;
  // A window handle marks the request as fixed. The two ForHwnd forms pass no text window with it,
  // so their window type is 0.
  r.fixed = handle != 0;
  r.hasTextWindow = window != nullptr;
  r.windowType = window != nullptr ? window->type : 0;
  // Read at each call, unlike the sizes, so the same count can convert differently as the program
  // state changes.
  r.programState = ProgramState();
  return core::ConvertCells(r, Measured().sizes);
}

int ColumnsToPixels(int count, TextWindow* window) { return CellMetrics(count, window, false, false, 0); }
int RowsToPixels(int count, TextWindow* window) { return CellMetrics(count, window, true, false, 0); }
int PixelsToColumns(int pixels, TextWindow* window) { return CellMetrics(pixels, window, false, true, 0); }
int PixelsToRows(int pixels, TextWindow* window) { return CellMetrics(pixels, window, true, true, 0); }
int ColumnsToPixelsForHwnd(int count, winsys::HWND window) { return CellMetrics(count, nullptr, false, false, window); }
int RowsToPixelsForHwnd(int count, winsys::HWND window) { return CellMetrics(count, nullptr, true, false, window); }

// Clears `measured` with the sizes, which makes the next CellMetrics call measure from its own
// window.
void ResetCellMetrics() { Measured() = Cells(); }

}  // namespace ql::winclient
