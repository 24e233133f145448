// Character cells and pixels, as the client's geometry hooks and the viewer-control
// previewer's count them. Two cell sizes are measured from a device context: wide cells (the
// screen font's average width x 8 / 5, its height x 18 / 15 + 2) and plain cells (the context
// font's average width + 1, its height + 2). A window handle alone counts in fixed cells of
// 8 x 18 pixels. With a text window, its type and the program state choose the cells and a
// rounding mode: wide cells for the profile screen (type 1 in state 16), every window but type
// 12 in state 41, and state -11; rows of a main screen in state 41 round by their special mark
// (a row count of -2 is one row with mark 1, any other -n is n rows with mark 2); windows of
// other types than 1 and 12 count in fixed cells (with plain cells, columns only).
#pragma once

#include "platform/winsys/types.h"

namespace ql::core {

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

// The sizes measured from the device context of `window` (0: the screen), the wide ones with
// `screenFont` selected.
CellSizes MeasureCellSizes(winsys::HWND window, winsys::HGDIOBJ screenFont);

}  // namespace ql::core
