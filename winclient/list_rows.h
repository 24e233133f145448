// The row selection of list windows: the current row is highlighted while the loop waits for
// keys and clicks; it ends on Esc, Enter, Left, Right, F1, F3 or Ctrl+PgDn (on any key when
// the window's list flag 8 is set).
#pragma once

namespace ql::winclient {

struct TextWindow;

// keys: codes that choose their row (the i-th character the i-th row), compared in either
// case; may be null. Answers (ending key << 8) | row.
int SelectListRow(TextWindow* window, int startRow, const char* keys);

}  // namespace ql::winclient
