/*
 * Runs the modal selection of one list window and answers the ending key together with the chosen
 * row. Each pass inverts the current row, waits for a key or click, inverts the row back and only
 * then moves it or ends. Clicks come either from GetKey or from the layer's click word, which a
 * field control leaves behind. While the loop runs, the window is registered as the layer's list
 * window; the previous one is put back at the end, so selections can nest.
 */
#include "winclient/list_rows.h"

#include <algorithm>
#include <cstring>

#include "platform/winsys/ansi_text.h"
#include "platform/winsys/message_box.h"
#include "platform/winsys/window.h"
#include "platform/winsys/winuser.h"
#include "winclient/cell_metrics.h"
#include "winclient/field_list.h"
#include "winclient/key_model.h"
#include "winclient/status_line.h"
#include "winclient/text_window.h"
#include "winclient/window_layer.h"

namespace ql::winclient {
namespace {

using namespace winsys;

constexpr int kEndCode = 15;
constexpr int kListScrollBarWidth = 15;

bool EndsSelection(int code) {
  switch (code) {
    case key::kEsc: case key::kEnter: case key::kLeft: case key::kRight:
    case key::kF1: case key::kF3: case key::kCtrlPgDn:
      return true;
    default:
      return false;
  }
}

void Beep() { MessageBeep(0); }

// Without a count of rows in use, the rows that fit are taken: height 12 with first data row 1
// gives 10. The answer is at least 1, which the clamp in SelectListRow needs.
int RowCount(const TextWindow& w) {
  if (w.rowsInUse > 0) return w.rowsInUse;
  return std::max(1, w.height - w.firstDataRow - 1);
}

// The list row under a point of the window's client area: 0 or less above the first data row.
int RowAt(TextWindow& w, int y) {
  const int rowHeight = std::max(1, RowsToPixels(1, &w));
  const int lines = w.linesPerRecord > 0 ? w.linesPerRecord : 1;
  // With 16-pixel rows, first data row 1, no offset and two lines per record, y = 70 is text row 4
  // - 1 = 3, and 3 / 2 + 1 gives record row 2.
  const int textRow = y / rowHeight - w.firstDataRow - w.rowOffset;
  if (textRow < 0) return 0;
  return textRow / lines + 1;
}

// The index of a key in the key string (either case), or -1.
int KeyIndex(const char* keys, int code) {
  // Codes above 255 are not characters; cast to char they could match a letter by accident.
  if (keys == nullptr || code <= 0 || code > 255) return -1;
  const char wanted = AnsiUpperChar(static_cast<char>(code));
  for (int i = 0; keys[i] != '\0'; ++i)
    if (AnsiUpperChar(keys[i]) == wanted) return i;
  return -1;
}

}  // namespace

int SelectListRow(TextWindow* w, int startRow, const char* keys) {
  if (w == nullptr) return key::kEsc << 8;
  WindowLayer& layer = Layer();
  const int rows = RowCount(*w);
  w->currentRow = std::clamp(startRow, 1, rows);
  TextWindow* previousList = layer.listWindow;
  layer.listWindow = w;
  AdjustStatusBarCount(1);
  UpdateBarButtons();

  int code = 0;
  for (;;) {
    // Inverting twice restores the row, so currentRow must not change between the two calls of a
    // pass.
    InvertCurrentRow(w);
    bool fromField = false;
    int clickY = -1;
    if (layer.clickWord != 0) {
      // A field control left the cell it was clicked at: its text row counts as the click.
      const int textRow = (layer.clickWord & 0xFFFF) >> 8;
      // Cleared at once, or the next pass would take the same click again. The text row is the
      // second byte: 0x0503 means row 5.
      layer.clickWord = 0;
      fromField = true;
      code = key::kClickFromField;
      clickY = RowsToPixels(textRow - w->rowOffset, w);
    } else {
      code = GetKey();
      if (code == key::kButtonDown || code == key::kDoubleClickList || code == key::kClickFromField) {
        const ClickPoint click = LastClick();
        POINT p = click.point;
        // The click point is relative to the window that was clicked, so it is converted through
        // screen coordinates before it is compared with this one.
        if (click.window != w->window) {
          ClientToScreen(click.window, &p);
          ScreenToClient(w->window, &p);
        }
        RECT client;
        GetClientRect(w->window, &client);
        const int right = client.right - (w->type == kLookupList || w->type == kListScreen ? kListScrollBarWidth : 0);
        if (p.x < 0 || p.y < 0 || p.x >= right || p.y >= client.bottom) {
          // Both ways out of this branch skip the second inversion below, so it is done here. A
          // click outside closes a popup or lookup list like Esc; other lists beep and wait on.
          InvertCurrentRow(w);
          if (w->type == kLookupList || w->type == kTextPopup) {
            code = key::kEsc;
            break;
          }
          Beep();
          continue;
        }
        clickY = p.y;
      }
    }
    InvertCurrentRow(w);
    if (clickY >= 0) {
      const int row = RowAt(*w, clickY);
      if (row < 1 || row > rows) {
        Beep();  // above the first data row or past the rows in use: nothing is selected
        continue;
      }
      w->currentRow = row;
      if (fromField) {
        code = key::kEnter;
        break;
      }
      // With this flag the caller receives the click code itself; otherwise a click only moves the
      // highlight.
      if (w->listFlags & kListAnyKeyEnds) break;
      continue;
    }
    const int index = KeyIndex(keys, code);
    if (code == key::kUp || code == key::kDown) {
      const int step = code == key::kUp ? -1 : 1;
      const int next = w->currentRow + step;
      // At either end the row wraps round unless kListNoWrap is set: Up on row 1 of 5 goes to row
      // 5.
      if (next >= 1 && next <= rows) w->currentRow = next;
      else if (!(w->listFlags & kListNoWrap)) w->currentRow = next < 1 ? rows : 1;
    } else if (code == key::kHome && index >= 0) {
      w->currentRow = std::min(index + 1, rows);
      code = key::kEnter;
    } else if (code == key::kEnd) {
      code = kEndCode;
    } else if (code == key::kLeft || code == key::kRight) {
      // An answer of 0 keeps the loop waiting; otherwise the arrow key ends the selection.
      if (StepListColumn(w, code, 1, rows) == 0) continue;
    } else if (index >= 0) {
      // A key string longer than the list picks the last row for its surplus characters.
      w->currentRow = std::min(index + 1, rows);
      if (code != key::kCtrlPgDn) code = key::kEnter;
    }
    if (EndsSelection(code) || (w->listFlags & kListAnyKeyEnds)) break;
  }
  AdjustStatusBarCount(-1);
  layer.listWindow = previousList;
  UpdateBarButtons();
  // The row is in the low byte: End, changed to 15 above, on row 4 gives 15 * 256 + 4 = 3844.
  return (code << 8) | w->currentRow;
}

}  // namespace ql::winclient
