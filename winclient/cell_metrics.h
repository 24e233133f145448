// Character cells and pixels of the client's windows: the conversion of core/cell_sizes.h,
// with the cell sizes measured once (from the frame, in the screen font the frame made) and
// the current program state.
#pragma once

#include "platform/winsys/types.h"

namespace ql::winclient {

struct TextWindow;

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
