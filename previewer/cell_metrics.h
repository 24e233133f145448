// Character cells to pixels and back, for the geometry hooks of the viewer-control previewer
// (the conversion of core/cell_sizes.h with sizes measured once from its viewer window). A
// previewer has no text windows, so it counts in plain cells.
#pragma once

#include "core/cell_sizes.h"
#include "platform/winsys/types.h"

namespace ql::previewer {

using core::CellRequest;
using core::CellSizes;
using core::ConvertCells;
using core::kFixedColumnPixels;
using core::kFixedRowPixels;

// Measures the sizes from the device context of `window` (0: the previewer's viewer window).
void ResetCellMetrics(winsys::HWND window = 0);
// The measured sizes (measured first when nothing was measured yet).
const CellSizes& MeasuredCellSizes(winsys::HWND window = 0);

int ColumnsToPixelsForHwnd(int count, winsys::HWND window);
int RowsToPixelsForHwnd(int count, winsys::HWND window);

}  // namespace ql::previewer
