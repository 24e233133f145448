// Text written into text windows: one "static" control per run of a line, kept in the
// window's control list so that rows can be cleared, scrolled and written over.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/fatal_error.h"
#include "core/format_text.h"
#include "core/guarded_allocator.h"
#include "platform/winsys/gdi.h"
#include "platform/winsys/window.h"
#include "platform/winsys/winuser.h"
#include "winclient/cell_metrics.h"
#include "winclient/client_state.h"
#include "winclient/text_window.h"
#include "winclient/window_layer.h"

namespace ql::winclient {
namespace {

using namespace winsys;

// PrintWindowFormatted allocates this many bytes and also hands the figure to vsnprintf as its
// limit, so output stops at 1799 characters plus the closing zero.
constexpr std::size_t kFormatBlockSize = 1800;
// A longer line is cut here and its remainder is dropped, not wrapped to the next row.
constexpr std::size_t kMaxLine = 80;
constexpr int kMaxRunCells = 78;
constexpr int kDateCells = 13;
constexpr int kRunHeightShortfall = 2;

// Command 162 keeps blank lines in any state but is absent from the trailing-blank test. Three
// blanks written under it in another state become a control with empty text that still takes three
// cells.
bool KeepsBlankLines(int state) { return state == 41 || state == 19 || state == 29 || CurrentCommand() == 162; }
bool KeepsTrailingBlanks(int state) { return state == 41 || state == 29 || state == 19; }

// The order of the tests matters: a popup gets the fixed font whatever the state, and bold needs a
// main screen, state 16 or -11, and a loaded bold font. Stock fonts stand in when a font handle is
// 0.
HFONT RunFont(const TextWindow& w) {
  const WindowLayer& layer = Layer();
  const int state = ProgramState();
  if (w.type == kTextPopup) return static_cast<HFONT>(GetStockObject(SYSTEM_FIXED_FONT));
  if (w.type == kMainScreen && (state == 16 || state == -11) && layer.boldFont != 0) return layer.boldFont;
  return layer.screenFont != 0 ? layer.screenFont : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
}

int TextExtent(HWND hwnd, HFONT font, const std::string& text) {
  HDC dc = GetDC(hwnd);
  // A device context starts with its own default font, so the run's font must be selected before
  // measuring and the earlier one put back before release.
  const HGDIOBJ before = SelectObject(dc, font);
  SIZE size;
  GetTextExtentPoint(dc, text, static_cast<int>(text.size()), &size);
  SelectObject(dc, before);
  ReleaseDC(hwnd, dc);
  return size.cx;
}

// Every single '&' is doubled, so that the static shows it instead of taking it as a
// mnemonic.
std::string DoubleAmpersands(std::string_view text) {
  // "A&B" becomes "A&&B". The result is for display; measuring it would count the extra character.
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '&') out += '&';
  }
  return out;
}

int ControlX(HWND control) {
  // GetWindowRect answers in screen coordinates while MoveWindow takes those of the parent's
  // client area, hence the conversion.
  RECT r;
  GetWindowRect(control, &r);
  POINT p{r.left, r.top};
  ScreenToClient(GetParent(control), &p);
  return p.x;
}

int EntryAtCursor(const TextWindow& w) {
  // The newest entry wins when several start at the same cell. A cursor in the middle of a run
  // matches nothing, since the starting column is what is compared.
  for (int i = w.controlCount - 1; i >= 0; --i)
    if (w.controls[i].column == w.cursorColumn && w.controls[i].row == w.cursorRow) return i;
  return -1;
}

void FrameRun(TextWindow& w, ControlEntry& e, int x, int y, int width, int height) {
  // The entry has one slot for the frame, so an old frame is destroyed before its handle is
  // overwritten. A run at 40,32 of 100 x 14 pixels gets a frame at 39,31 of 102 x 16.
  if (e.companion1 != 0) DestroyWindow(e.companion1);
  e.companion1 = CreateWindow("borshade", "", WS_CHILD | WS_VISIBLE | 1, x - 1, y - 1, width + 2, height + 2, w.window, 0,
                              GetProgramInstance());
}

bool WantsRunFrame(const TextWindow& w, int row) {
  if (!ThreeDControls() || ProgramState() != 41) return false;
  return (w.type == kMainScreen && row > 0) || w.type == kScreen12;
}

// One line of text as a static control at the cursor.
void AddTextRun(TextWindow& w, std::string line) {
  const int state = ProgramState();
  // Counted before trimming, so the cursor also passes blanks that are not shown: "Name:" with two
  // trailing blanks shows 5 characters but advances 7 cells.
  const int cells = static_cast<int>(line.size());
  if (!KeepsTrailingBlanks(state)) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
  }
  const std::string shown = DoubleAmpersands(line);
  const HFONT font = RunFont(w);
  int width = TextExtent(w.window, font, line);
  // Text whose trailing blanks were kept takes its width from whole cells instead of the font's
  // measure, up to 78 cells.
  if (state == 41 && !line.empty() && line.back() == ' ')
    width = ColumnsToPixels(std::min(cells, kMaxRunCells), &w);
  const int height = RowsToPixels(1, &w) - kRunHeightShortfall;
  const int x = ColumnsToPixels(w.cursorColumn, &w);
  const int y = RowTop(&w, w.cursorRow);
  ControlEntry e;
  e.kind = kTextRun;
  e.column = w.cursorColumn;
  e.row = w.cursorRow;
  e.width = cells;
  e.style = WS_CHILD | WS_VISIBLE | SS_LEFT;
  e.control = CreateWindow("static", shown, e.style, x, y, width, height, w.window, 0, GetProgramInstance());
  SendMessage(e.control, WM_SETFONT, font, 0);
  if (WantsRunFrame(w, w.cursorRow)) FrameRun(w, e, x, y, width, height);
  // The entry is copied into the list, so the control and frame handles must be filled in by now.
  AddControlEntry(&w, e);
  // These edges grow with each run and are not reduced when entries are removed; ScrollTextWindow
  // derives its step from them.
  w.contentWidth = std::max(w.contentWidth, x + width);
  w.contentHeight = std::max(w.contentHeight, y + height);
  w.cursorColumn += cells;
}

// A control already at the cursor takes the text: a field control, or a text run of a shown
// lookup list (widened when needed). Answers whether the text went there.
bool ReuseControlAtCursor(TextWindow& w, std::string_view text) {
  // True means the text is dealt with and WriteTextRun stops; false means it goes on to create new
  // runs.
  const int at = EntryAtCursor(w);
  if (at < 0) return false;
  ControlEntry& e = w.controls[at];
  if (e.kind == kFieldControl) {
    // A field control receives the whole text, line feeds included and ampersands not doubled, and
    // the cursor stays where it is.
    SetWindowText(e.control, std::string(text));
    const bool date = e.field != nullptr && e.field->type == 'D';
    // A date field keeps a fixed width whatever its text; others follow the text length up to the
    // cap.
    const int cells = date ? kDateCells : std::min(static_cast<int>(text.size()), kMaxRunCells);
    RECT r;
    GetWindowRect(e.control, &r);
    MoveWindow(e.control, ControlX(e.control), RowTop(&w, e.row), ColumnsToPixels(cells, &w), r.bottom - r.top, 1);
    e.width = cells;
    return true;
  }
  if (e.kind != kTextRun) return false;
  if (w.type == kLookupList && IsWindowVisible(w.window)) {
    // Just the first line is used here, and since the answer is true, anything after its line feed
    // is not written.
    const std::string line(text.substr(0, std::min(text.find('\n'), kMaxLine)));
    SetWindowText(e.control, DoubleAmpersands(line));
    const int needed = TextExtent(w.window, RunFont(w), line);
    RECT r;
    GetWindowRect(e.control, &r);
    // The control is widened but not narrowed, so shorter text leaves its size alone. A frame is
    // rebuilt at the new width.
    if (needed > r.right - r.left) {
      const int x = ControlX(e.control);
      MoveWindow(e.control, x, RowTop(&w, e.row), needed, r.bottom - r.top, 1);
      if (e.companion1 != 0) FrameRun(w, e, x, RowTop(&w, e.row), needed, r.bottom - r.top);
    }
    w.cursorColumn += static_cast<int>(line.size());
    return true;
  }
  // Outside a visible lookup list the old run is destroyed and the caller draws a new one. The
  // reference e no longer names this entry afterwards, because later entries move down.
  RemoveControlEntry(&w, at);
  return false;
}

}  // namespace

ControlEntry* AddControlEntry(TextWindow* w, const ControlEntry& e) {
  // Checked before storing, because index 225 would lie past the array. The returned pointer goes
  // into that array, and removing an earlier or the same entry changes what it points at.
  if (w->controlCount >= kMaxControls) {
    core::FatalError(core::kFatalWithText,
                     core::FormatText("%d - %s\n%s\n%s", kMaxControls, "More pieces of text than a window holds",
                                      GetWindowText(w->window).c_str(), ""));
  }
  w->controls[w->controlCount] = e;
  return &w->controls[w->controlCount++];
}

void WriteTextRun(const char* text, TextWindow* w) {
  if (w == nullptr || text == nullptr) return;
  std::string_view rest = text;
  // A carriage return is honoured as the very first character and nowhere else.
  if (!rest.empty() && rest.front() == '\r') {
    w->cursorColumn = 0;
    rest.remove_prefix(1);
  }
  // Reuse is tried once, at the starting cell; lines after a line feed get new controls.
  if (ReuseControlAtCursor(*w, rest)) return;
  const int state = ProgramState();
  for (;;) {
    const std::size_t lf = rest.find('\n');
    std::string line(rest.substr(0, std::min(lf, kMaxLine)));
    const bool blank = line.find_first_not_of(' ') == std::string::npos;
    // A skipped blank line creates nothing and leaves the cursor column unmoved.
    if (!line.empty() && (!blank || KeepsBlankLines(state))) AddTextRun(*w, line);
    if (lf == std::string_view::npos) break;
    // Writing "AB\nC" at column 5, row 2 puts AB there and C at column 0, row 3. A final line feed
    // leaves an empty piece, so the cursor just rests at the start of the next row.
    rest.remove_prefix(lf + 1);
    w->cursorColumn = 0;
    ++w->cursorRow;
  }
  // Other visible windows repaint at once; the main screen waits for its normal paint.
  if (w != Layer().mainScreen && IsWindowVisible(w->window)) UpdateWindow(w->window);
}

void WriteWindowChar(TextWindow* w, char character) {
  // Each character written this way becomes a run of its own, and a lone blank is dropped unless
  // the state or command keeps blank lines.
  const char text[2] = {character, '\0'};
  WriteTextRun(text, w);
}

void WriteCutToWidth(TextWindow* w, const std::string& text) {
  if (w == nullptr) return;
  std::string out;
  int column = w->cursorColumn;
  std::size_t start = 0;
  if (!text.empty() && text.front() == '\r') {
    out += '\r';
    column = 0;
    start = 1;
  }
  for (;;) {
    const std::size_t lf = text.find('\n', start);
    const std::string line = text.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
    const std::size_t room = static_cast<std::size_t>(std::max(0, w->width - column));
    out += line.substr(0, room);
    if (lf == std::string::npos) break;
    out += '\n';
    start = lf + 1;
    column = 0;
  }
  WriteTextRun(out.c_str(), w);
}

void PrintWindowFormatted(TextWindow* w, const char* format, ...) {
  if (w == nullptr || format == nullptr) return;
  char* block = static_cast<char*>(core::AllocNear(static_cast<std::uint16_t>(kFormatBlockSize)));
  va_list args;
  va_start(args, format);
  std::vsnprintf(block, kFormatBlockSize, format, args);
  va_end(args);
  // Copied to a string so that the block can be freed before any window work starts.
  const std::string text = block;
  core::FreeNear(block);
  WriteCutToWidth(w, text);
}

void ClearWindowRows(TextWindow* w, int firstRow, int lastRow) {
  if (w == nullptr) return;
  // Runs from the end because removal closes the gap, which would make an upward loop skip the
  // entry after each removed one.
  for (int i = w->controlCount - 1; i >= 0; --i) {
    ControlEntry& e = w->controls[i];
    if (e.kind == kKeptControl4 || e.kind == kKeptControl6) continue;
    // Both bounds are inclusive and are compared with stored rows, which already contain
    // rowOffset.
    if ((firstRow != -1 && e.row < firstRow) || (lastRow != -1 && e.row > lastRow)) continue;
    RemoveControlEntry(w, i);
  }
}

void ClearTextWindow(TextWindow* w) { ClearWindowRows(w, -1, -1); }

void ScrollWindowRows(TextWindow* w, int key) {
  if (w == nullptr || (key != 141 && key != 149)) return;
  const bool up = key == 141;
  // With height 10 and rowOffset 0, scrolling down drops text runs from row 8 on; with rowOffset
  // -1, from row 7. Controls of other kinds are not dropped but move along.
  const int dropFrom = w->height - 2 + w->rowOffset;
  for (int i = w->controlCount - 1; i >= 0; --i) {
    ControlEntry& e = w->controls[i];
    const bool drop = e.kind == kTextRun && (up ? e.row == w->rowOffset : e.row >= dropFrom);
    if (drop) RemoveControlEntry(w, i);
  }
  for (int i = 0; i < w->controlCount; ++i) {
    ControlEntry& e = w->controls[i];
    // The row changes first because RowTop below places the controls from it.
    e.row += up ? -1 : 1;
    for (HWND h : {e.control, e.companion1, e.companion2}) {
      if (h == 0) continue;
      RECT r;
      GetWindowRect(h, &r);
      // Companions sit one pixel higher than their control, matching the offset FrameRun gives a
      // frame.
      const int shift = h == e.control ? 0 : -1;
      MoveWindow(h, ControlX(h), RowTop(w, e.row) + shift, r.right - r.left, r.bottom - r.top, 1);
    }
  }
}

void ScrollTextWindow(TextWindow* w, int bar, int code, int position) {
  if (w == nullptr) return;
  const bool horizontal = bar == SB_HORZ;
  // A reference, so the switch and the clamp below write straight into the window's stored
  // position.
  int& pos = horizontal ? w->hScroll : w->vScroll;
  const int before = pos;
  switch (static_cast<WPARAM>(code)) {
    case SB_LINEUP: pos -= 1; break;
    case SB_LINEDOWN: pos += 1; break;
    case SB_PAGEUP: pos -= 4; break;
    case SB_PAGEDOWN: pos += 4; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: pos = position; break;
    case SB_TOP: pos = 0; break;
    case SB_BOTTOM: pos = 20; break;
    default: return;
  }
  int low = 0, high = 20;
  GetScrollRange(w->window, bar, &low, &high);
  // The inner max keeps the upper bound from falling under the lower one, which std::clamp does
  // not allow.
  pos = std::clamp(pos, low, std::max(low, high));
  if (pos == before) return;
  SetScrollPos(w->window, bar, pos, 1);
  // Content 600 pixels wide gives a step of 30, so going from position 3 to 5 shifts it 60 pixels
  // left. The division drops the remainder, and content under 20 pixels does not move.
  const int step = (horizontal ? w->contentWidth : w->contentHeight) / 20;
  const int moved = step * (pos - before);
  ScrollWindow(w->window, horizontal ? -moved : 0, horizontal ? 0 : -moved, nullptr, nullptr);
}

}  // namespace ql::winclient
