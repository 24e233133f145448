// Character cells to pixels and back, for the geometry hooks of the viewer-control previewer.
// Two cell sizes are measured once from a device context: wide cells (the screen font's
// average width x 8 / 5, its height x 18 / 15 + 2) and plain cells (the context font's
// average width + 1, its height + 2). A window handle alone counts in fixed cells of 8 x 18
// pixels. With a text window, its type and the program state choose the cells and a rounding
// mode; a previewer has no text windows, so it counts in plain cells.
#pragma once

#include "platform/winsys/types.h"

namespace ql::previewer {

inline constexpr int kFixedColumnPixels = 8;
inline constexpr int kFixedRowPixels = 18;

struct CellSizes {
  int wideWidth = 0;
  int wideHeight = 0;
  int plainWidth = 0;
  int plainHeight = 0;
};

// What a conversion is asked about.
struct CellRequest {
  int value = 0;             // cells (a row count below 0 is a special request) or pixels
  bool rows = false;
  bool toCells = false;
  bool fixed = false;        // a window handle without a text window
  bool hasTextWindow = false;
  int windowType = 0;        // of the text window
  int programState = 0;
};

// The conversion with given cell sizes.
int ConvertCells(const CellRequest& request, const CellSizes& sizes);

// Measures the sizes from the device context of `window` (0: the previewer's viewer window).
void ResetCellMetrics(winsys::HWND window = 0);
// The measured sizes (measured first when nothing was measured yet).
const CellSizes& MeasuredCellSizes(winsys::HWND window = 0);

int ColumnsToPixelsForHwnd(int count, winsys::HWND window);
int RowsToPixelsForHwnd(int count, winsys::HWND window);

}  // namespace ql::previewer
