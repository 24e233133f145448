// Character cells and pixels. A cell is measured once from the screen font ("wide" cells,
// 8/5 of the average character width and 18/15 of the height plus 2, used by the profile
// screen and the list states) and from a device context's own font ("plain" cells, one pixel
// wider and two higher than a character). A window handle without a text window uses the
// fixed cell of 8 x 18 pixels.
//
// Row counts below 0 are special requests: -2 is one row with mark 1, any other -n is n rows
// with mark 2; the marks choose the rounding of main screens in program state 41.
#pragma once

#include "platform/winsys/types.h"

namespace ql::winclient {

struct TextWindow;

inline constexpr int kFixedCellWidth = 8;
inline constexpr int kFixedCellHeight = 18;

int ColumnsToPixels(int count, TextWindow* window);
int RowsToPixels(int count, TextWindow* window);
int PixelsToColumns(int pixels, TextWindow* window);
int PixelsToRows(int pixels, TextWindow* window);
int ColumnsToPixelsForHwnd(int count, winsys::HWND window);
int RowsToPixelsForHwnd(int count, winsys::HWND window);
// Measures again at the next conversion.
void ResetCellMetrics();

// The conversion behind all of them: `rows` chooses rows over columns, `toCells` pixels over
// counts; a text window, else a window handle, else neither (plain cells).
int CellMetrics(int value, TextWindow* window, bool rows, bool toCells, winsys::HWND handle);

}  // namespace ql::winclient
