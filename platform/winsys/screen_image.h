// The desktop as a grid of terminal cells, composed from the window model: every visible
// top-level window with its frame, caption, menu bar and scroll bars, its cell surface and
// its children's, the focus and the caret, and an open menu on top.
//
// One system-font cell (8 x 16 pixels) is one terminal cell. A pixel edge falls into the
// cell whose centre it passes (CellCol, CellRow), so a 640 x 480 screen is 80 x 30 cells.
// Cells of a child's surface that its painting never touched let the parent show through.
// Each cell also records what a click on it reaches (its hit), so the mouse acts on what the
// user sees.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/winsys/types.h"

namespace ql::winsys::detail {

constexpr std::uint8_t kCellUnderline = 1;
constexpr std::uint8_t kCellReverse = 2;

struct ScreenCell {
  char32_t glyph = U' ';
  std::uint8_t fg = 0;  // palette index 0..15 (terminal_palette.h)
  std::uint8_t bg = 0;
  std::uint8_t attrs = 0;
};

enum class HitArea : std::uint8_t { None, Client, Frame, Caption, SystemBox, MenuBar, MenuItem, VScroll, HScroll };

// What a click on a cell reaches. Client: x, y are the window's client coordinates of the
// cell's centre. MenuBar: x is the item. MenuItem: x is the open pop-up's level, y the item.
// VScroll, HScroll: x is the cell's place along the bar, y the bar's length in cells.
struct CellHit {
  HWND hwnd = 0;
  HitArea area = HitArea::None;
  int x = 0;
  int y = 0;
};

struct ScreenImage {
  int cols = 0;
  int rows = 0;
  std::vector<ScreenCell> cells;
  std::vector<CellHit> hits;
  bool cursorShown = false;
  int cursorCol = 0;
  int cursorRow = 0;

  bool Inside(int col, int row) const { return col >= 0 && row >= 0 && col < cols && row < rows; }
  ScreenCell& At(int col, int row) { return cells[static_cast<std::size_t>(row * cols + col)]; }
  const ScreenCell& At(int col, int row) const { return cells[static_cast<std::size_t>(row * cols + col)]; }
  const CellHit& HitAt(int col, int row) const { return hits[static_cast<std::size_t>(row * cols + col)]; }
  // A row as UTF-8 text, for tests and messages.
  std::string RowText(int row) const;
};

int CellCol(int px);
int CellRow(int py);

// An open menu drawn over the desktop: the window whose bar (or system menu) it is, the bar
// item shown selected (-1 none), and the open pop-ups from the outermost in.
struct MenuOverlay {
  struct Popup {
    HMENU menu = 0;
    int col = 0;
    int row = 0;
    int selected = -1;
  };
  HWND window = 0;
  int barItem = -1;
  std::vector<Popup> popups;
};

// Where the items of a menu bar lie on the bar's row.
struct MenuBarItem {
  int col = 0;
  int width = 0;
};
std::vector<MenuBarItem> LayOutMenuBar(HMENU menu, int left);
// The width in cells of a menu's pop-up, frame included; its height is its items and two.
int MenuPopupWidth(HMENU menu);
// The row of a top-level window's menu bar and of its system-menu box, and the column where
// its bar starts; false when the window shows neither.
bool MenuBarPlace(HWND window, int* row, int* left);
bool SystemBoxPlace(HWND window, int* col, int* row);
// A menu's text without its mnemonic marks and accelerator, and the mnemonic letter (0 none).
std::string MenuItemLabel(const std::string& text, char* mnemonic = nullptr);

ScreenImage ComposeScreen(int cols, int rows, const MenuOverlay* menu = nullptr);

}  // namespace ql::winsys::detail
