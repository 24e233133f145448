/*
 * Turns column and row counts into pixels with a single set of cell sizes, measured at the first
 * conversion and kept until ResetCellMetrics runs again.
 */
#include "previewer/cell_metrics.h"

#include "platform/winsys/winsys.h"
#include "previewer/viewer_protocol.h"

namespace ql::previewer {

using namespace winsys;

namespace {

CellSizes& Sizes() {
  static CellSizes sizes;
  return sizes;
}
bool& Measured() {
  static bool measured = false;
  return measured;
}

}  // namespace

void ResetCellMetrics(HWND window) {
  if (!window) window = FindWindow(viewer::kViewerClass, "");
  // The screen font of the client's windows; a previewer shows none, so the system font.
  Sizes() = core::MeasureCellSizes(window, GetStockObject(SYSTEM_FONT));
  Measured() = true;
}

// `window` matters only to the call that triggers the measuring; later calls get the stored sizes
// even when they name another window.
const CellSizes& MeasuredCellSizes(HWND window) {
  if (!Measured()) ResetCellMetrics(window);
  return Sizes();
}

int ColumnsToPixelsForHwnd(int count, HWND window) {
  CellRequest r;
  r.value = count;
  // The handle also selects the mode: non-zero asks for fixed cells, 0 does not.
  r.fixed = window != 0;
  return ConvertCells(r, MeasuredCellSizes(window));
}

int RowsToPixelsForHwnd(int count, HWND window) {
  CellRequest r;
  r.value = count;
  r.rows = true;
  r.fixed = window != 0;
  return ConvertCells(r, MeasuredCellSizes(window));
}

}  // namespace ql::previewer
