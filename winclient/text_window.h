// Character-cell windows: the client's screens are laid out on a 25 x 80 text grid and shown
// as windows of platform/winsys. Each TextWindow has a position and size in cells, a text
// cursor, and one child control per piece of text written into it (a "static" for a text run;
// field controls go into the same list). Cells become pixels through the geometry hooks
// (cell_metrics.h); the window classes are registered by the client program
// (window_classes.h).
//
// Open windows form a list in opening order and a stack of window handles; the newest one is
// the only one enabled.
#pragma once

#include <cstdint>
#include <string>

#include "platform/winsys/types.h"
#include "winclient/field_node.h"

namespace ql::winclient {

// Window types the layer treats apart.
inline constexpr int kMainScreen = 1;
inline constexpr int kTextPopup = 4;      // drawn in the fixed system font
inline constexpr int kLookupList = 5;
inline constexpr int kNoCloseWindow = 9;  // its Close item is grey
inline constexpr int kScreen12 = 12;
inline constexpr int kCaptionSub = 13;
inline constexpr int kListScreen = 14;
inline constexpr int kScreen15 = 15;
inline constexpr int kScreen16 = 16;
inline constexpr int kLoweredPopup = 17;
inline constexpr int kUnstackedWindow = 18;
inline constexpr int kScreen19 = 19;
inline constexpr int kBottomPopup = 20;

// ControlEntry kinds.
inline constexpr int kTextRun = 1;
inline constexpr int kFieldControl = 2;
inline constexpr int kKeptControl4 = 4;
inline constexpr int kRowFrame = 5;
inline constexpr int kKeptControl6 = 6;

inline constexpr int kMaxControls = 225;
inline constexpr int kGridColumns = 80;
inline constexpr int kGridRows = 25;

// List flags of a window (read by the row selection and the field engine).
inline constexpr int kListNoColumnWrap = 0x1;
inline constexpr int kListFixedRows = 0x2;
inline constexpr int kListNoWrap = 0x4;
inline constexpr int kListAnyKeyEnds = 0x8;

struct ControlEntry {
  FieldNode* field = nullptr;  // the field the control shows, or none
  winsys::HWND control = 0;
  winsys::HWND companion1 = 0;  // a frame around a text run, or a button beside a field
  winsys::HWND companion2 = 0;
  int column = 0;
  int row = 0;
  int width = 0;  // cells
  winsys::DWORD style = 0;
  int kind = 0;
};

struct TextWindow {
  int currentRow = 1;  // list row of the highlight
  // The field-list engine's fields.
  int fieldState = 0;
  int recordLength = 0;
  int listRows = 0;
  int rowsInUse = 0;
  int linesPerRecord = 0;
  int listFlags = 0;
  int firstDataRow = 0;
  std::uint8_t* rows = nullptr;  // the records of the list rows, recordLength bytes each
  int colourMode = 0;  // 1: text runs in the fixed highlight colours
  TextWindow* next = nullptr;
  TextWindow* previous = nullptr;
  FieldNode* fieldHead = nullptr;
  FieldNode* fieldTail = nullptr;
  winsys::HWND window = 0;
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  int cursorColumn = 0;
  int cursorRow = 0;
  winsys::DWORD style = 0;
  int type = 0;
  int controlCount = 0;
  int contentWidth = 0;  // right and bottom pixel edges of what was written
  int contentHeight = 0;
  int hScroll = 0;  // in twentieths of the content size
  int vScroll = 0;
  int rowOffset = 0;  // added to every row: -1 for main screens outside state 41
  ControlEntry* controls = nullptr;  // kMaxControls entries
  std::uint32_t savedListHook = 0;   // what the list-window hook answered, for restoring
};

// Opens a window of `height` rows and `width` columns at column, row of the grid (moved to
// fit). A size outside 1..25 x 1..80, or a window that cannot be made, is fatal -8.
TextWindow* OpenTextWindow(int column, int row, int height, int width, int type);
// Closes `old` and opens a new window, under the busy cursor.
TextWindow* ReopenTextWindow(TextWindow* old, int column, int row, int height, int width, int type);
void CloseTextWindow(TextWindow* window);

// Writes text at the cursor: a leading CR goes to column 0, each LF to the next row.
void WriteTextRun(const char* text, TextWindow* window);
void WriteWindowChar(TextWindow* window, char character);
// printf-style; the output is bounded and each line is cut at the window's right edge.
[[gnu::format(printf, 2, 3)]] void PrintWindowFormatted(TextWindow* window, const char* format, ...);
// Writes preformatted text cut as PrintWindowFormatted cuts it.
void WriteCutToWidth(TextWindow* window, const std::string& text);

void SetTextWindowCursor(TextWindow* window, int column, int row);
void MoveWindowCursor(TextWindow* window);
void ShowTextWindow(TextWindow* window);
void HideTextWindow(TextWindow* window);
void UpdateTextWindow(TextWindow* window);
void SetTextWindowTitle(TextWindow* window, const std::string& text);

// Destroys the controls in rows first..last (-1: no bound), except kinds 4 and 6.
void ClearWindowRows(TextWindow* window, int firstRow, int lastRow);
void ClearTextWindow(TextWindow* window);
// Up (141) drops row 0 and moves the rest up; Down (149) drops rows height - 2 and below and
// moves the rest down.
void ScrollWindowRows(TextWindow* window, int key);
// A scroll bar message of the window (bar SB_HORZ or SB_VERT, code SB_*).
void ScrollTextWindow(TextWindow* window, int bar, int code, int position);

TextWindow* FindTextWindow(winsys::HWND window);
// The field id shown by a control (or one of its companions), -1 when none; null window: the
// current one.
int FindControlField(TextWindow* window, winsys::HWND control);
// Adds an entry to the window's control list; more than kMaxControls is fatal -22.
ControlEntry* AddControlEntry(TextWindow* window, const ControlEntry& entry);
// Destroys an entry's control and companions and takes it out of the list.
void RemoveControlEntry(TextWindow* window, int index);
// The control entry of a control or its companions, or null.
ControlEntry* FindControlEntry(TextWindow* window, winsys::HWND control);

// The band of the current list row: one record from the current row, plus one pixel, across
// the client area less the scroll bar of lists.
winsys::RECT CurrentRowBand(TextWindow* window);
// Inverts the band of the current list row.
void InvertCurrentRow(TextWindow* window);
// Top pixel of a text row of the window (rows above 0 lie above the client area).
int RowTop(TextWindow* window, int row);

std::string StripFirstAmpersand(const std::string& text);

// The windows opened so far, oldest first; the newest open one.
TextWindow* FirstTextWindow();
TextWindow* NewestTextWindow();
// The window that text without a named window goes to: the field engine's current window,
// else the newest one.
TextWindow* CurrentTextWindow();
void SetCurrentTextWindow(TextWindow* window);

// The window handles opened, in order (type 18 windows are not stacked).
int StackedWindowCount();

}  // namespace ql::winclient
