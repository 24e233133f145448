/*
 * Draws text directly into the view window at a pixel cursor that all calls share.
 * SetTextWindowCursor places the cursor, WriteWindowText splits text at line ends, and DrawPiece
 * draws each piece and moves the cursor right by its width. Nothing goes into the page buffer, so
 * a repaint of the view does not bring this text back.
 */
#include "previewer/previewer_hook_forms.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "previewer/preview_state.h"

namespace ql::previewer::forms {

using namespace winsys;

namespace {

constexpr std::size_t kMaxDrawn = 511;

struct TextCursor {
  int x = 2;
  int y = 2;
};

TextCursor& Cursor() {
  static TextCursor cursor;
  return cursor;
}

int CharHeight() {
  HDC hdc = GetDC(State().viewWindow);
  TEXTMETRIC tm;
  GetTextMetrics(hdc, &tm);
  ReleaseDC(State().viewWindow, hdc);
  return tm.tmHeight;
}

void DrawPiece(const std::string& piece) {
  const HWND view = State().viewWindow;
  TextCursor& at = Cursor();
  HDC hdc = GetDC(view);
  SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(hdc, GetSysColor(COLOR_WINDOW));
  const std::string shown = piece.substr(0, kMaxDrawn);
  const int x = std::max(2, at.x), y = std::max(2, at.y);
  TextOut(hdc, x, y, shown, static_cast<int>(shown.size()));
  SIZE extent;
  GetTextExtentPoint(hdc, shown, static_cast<int>(shown.size()), &extent);
  at.x = x + extent.cx;
  ReleaseDC(view, hdc);
}

}  // namespace

// With characters 8 wide and 16 high, column 3 of row 2 becomes x 26 and y 38.
void SetTextWindowCursor(core::TextWindow*, int column, int row) {
  HDC hdc = GetDC(State().viewWindow);
  TEXTMETRIC tm;
  GetTextMetrics(hdc, &tm);
  ReleaseDC(State().viewWindow, hdc);
  Cursor().x = column * tm.tmAveCharWidth + 2;
  Cursor().y = row * (tm.tmHeight + 2) + 2;
}

void WriteWindowText(const char* text) {
  if (!text) return;
  std::string rest = text;
  for (;;) {
    std::size_t cut = rest.find('\n');
    if (cut == std::string::npos) cut = rest.find('\r');
    DrawPiece(rest.substr(0, cut));
    if (cut == std::string::npos) return;
    if (rest[cut] == '\n') {
      // DrawPiece raises this 0 to the left margin of 2.
      Cursor().x = 0;
      Cursor().y += CharHeight() + 3;
    } else {
      // A carriage return alone stays on the same row, so the next piece is drawn over it.
      Cursor().x = 0;
    }
    rest.erase(0, cut + 1);
  }
}

void PrintWindowFormatted(core::TextWindow*, const char* text) {
  if (!text) return;
  WriteWindowText(std::string(text).substr(0, kMaxDrawn).c_str());
}

}  // namespace ql::previewer::forms
