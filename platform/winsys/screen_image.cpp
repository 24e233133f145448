// Composes the desktop into terminal cells from the window model.
#include "platform/winsys/screen_image.h"

#include <algorithm>
#include <map>

#include "platform/dosfs/dosfs.h"
#include "platform/winsys/ansi_text.h"
#include "platform/winsys/internal.h"
#include "platform/winsys/menu.h"
#include "platform/winsys/system.h"
#include "platform/winsys/terminal_palette.h"
#include "platform/winsys/winuser.h"

namespace ql::winsys::detail {

namespace {

// Builds a picture of the desktop as a grid of character cells, with a matching grid that records
// which window part each cell belongs to. ComposeScreen makes a Composer, which draws the windows
// from the bottom one up and then an open menu, so that what is drawn later covers what lies
// below. Each window goes through a fixed sequence: background, frame and bars, its own surface,
// then its children inside the client area. The menu layout functions at the end are shared with
// the drawing code, so that their callers find items where they were drawn.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
// Rounds up by negating around FloorDiv, which rounds towards minus infinity where C++ division
// rounds towards zero. With b = 8, FloorDiv(-3) is -((3 + 7) / 8) = -1, and CeilDiv(9) is 2 while
// CeilDiv(8) stays 1. Both need b > 0.
int CeilDiv(int a, int b) { return -FloorDiv(-a, b); }

struct Box {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  // Also true for inverted boxes, which Intersect yields when two boxes do not meet: columns 0..5
  // and 8..12 give left 8, right 5.
  bool Empty() const { return right <= left || bottom <= top; }
  bool Holds(int col, int row) const { return col >= left && col < right && row >= top && row < bottom; }
};

Box Intersect(const Box& a, const Box& b) {
  return Box{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
             std::min(a.bottom, b.bottom)};
}

Box CellsOf(const RECT& r) { return Box{CellCol(r.left), CellRow(r.top), CellCol(r.right), CellRow(r.bottom)}; }

std::uint8_t SysPalette(int index) { return PaletteIndex(GetSysColor(index)); }

// The line character of a blank cell that frame lines pass through. A rectangle one row
// high shows as brackets at its ends.
char32_t EdgeGlyph(std::uint8_t edges) {
  // The order of the tests matters: opposite edges first, then corners, single edges last. Top and
  // bottom with both sides or neither give a blank, so the middle of a one-row rectangle stays
  // empty.
  const bool t = edges & kEdgeTop, b = edges & kEdgeBottom, l = edges & kEdgeLeft, r = edges & kEdgeRight;
  if (t && b) return (l && !r) ? U'[' : (r && !l) ? U']' : U' ';
  if (l && r) return U'│';
  if (t && l) return U'┌';
  if (t && r) return U'┐';
  if (b && l) return U'└';
  if (b && r) return U'┘';
  if (t || b) return U'─';
  if (l || r) return U'│';
  return U' ';
}

bool IsLine(char32_t glyph) {
  switch (glyph) {
    case U'─': case U'│': case U'┌': case U'┐': case U'└': case U'┘': return true;
    default: return false;
  }
}

bool HasFrame(const Window& w) {
  // DS_MODALFRAME is tested for the dialog class alone, as the low style bits mean something else
  // in other window classes.
  return (w.style & (WS_THICKFRAME | WS_DLGFRAME | WS_BORDER)) || (w.className == "#32770" && (w.style & DS_MODALFRAME));
}

// Follows the chain of owners upwards, so indirect ownership counts too. The walk ends with false
// at the first handle Find does not know.
bool OwnedBy(HWND owner, HWND hwnd) {
  for (Window* w = Find(hwnd); w; w = Find(w->owner))
    if (w->owner == owner) return true;
  return false;
}

// Visible top-level windows, bottom first: in creation order, with the active window and the
// windows it owns above the others.
std::vector<HWND> DrawOrder() {
  // Two lists keep the creation order inside each group. OwnedBy is asked only when there is an
  // active window, because an owner of 0 would match windows whose owner field is 0.
  std::vector<HWND> below, above;
  const HWND active = Sys().active;
  for (HWND h : TopLevelWindows()) {
    if (!IsWindowVisible(h)) continue;
    (h == active || (active && OwnedBy(active, h)) ? above : below).push_back(h);
  }
  below.insert(below.end(), above.begin(), above.end());
  return below;
}

class Composer {
 public:
  Composer(int cols, int rows) {
    image_.cols = cols;
    image_.rows = rows;
    image_.cells.assign(static_cast<std::size_t>(cols * rows), ScreenCell{U' ', 0, SysPalette(COLOR_BACKGROUND), 0});
    image_.hits.assign(static_cast<std::size_t>(cols * rows), CellHit{});
    screen_ = Box{0, 0, cols, rows};
  }

  ScreenImage Compose(const MenuOverlay* menu) {
    for (HWND h : DrawOrder()) DrawWindow(h, screen_, true);
    if (menu) DrawMenu(*menu);
    return std::move(image_);
  }

 private:
  // Drops cells off the screen, so callers may pass any position; pop-ups near the edge rely on
  // this. Writing the cell and its hit together keeps what is seen and what is clicked in step.
  void Put(int col, int row, char32_t glyph, std::uint8_t fg, std::uint8_t bg, std::uint8_t attrs, CellHit hit) {
    if (!image_.Inside(col, row)) return;
    image_.At(col, row) = ScreenCell{glyph, fg, bg, attrs};
    image_.hits[static_cast<std::size_t>(row * image_.cols + col)] = hit;
  }

  // Puts one byte in one cell, so a text's size is its width. Clipped characters are skipped one
  // by one, which leaves the others in their columns. underlineAt is an index into text, not a
  // column.
  void Text(int col, int row, const std::string& text, std::uint8_t fg, std::uint8_t bg, const Box& clip, CellHit hit,
            int underlineAt = -1) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const int c = col + static_cast<int>(i);
      if (clip.Holds(c, row))
        Put(c, row, AnsiToUnicode(static_cast<unsigned char>(text[i])), fg, bg,
            static_cast<int>(i) == underlineAt ? kCellUnderline : 0, hit);
    }
  }

  // A top-level window's edges fall into the cells their pixels are nearest to; a child's
  // cells are counted in its parent's cells, as the parent's own drawing counts them, so
  // that controls a few pixels apart stay on one row.
  void DrawWindow(HWND h, const Box& clip, bool topLevel, int parentCol = 0, int parentRow = 0) {
    Window* w = Find(h);
    if (!w) return;
    const RECT in = NonClientInsets(*w);
    Box outer;
    int col0 = 0, row0 = 0;
    if (topLevel) {
      outer = CellsOf(w->rect);
      const POINT o = ClientOrigin(h);
      col0 = CellCol(o.x);
      row0 = CellRow(o.y);
      if (HasFrame(*w)) {
        // A frame of a few pixels still takes a cell on each side.
        const SIZE cs = ClientSize(*w);
        // Rounding can put the frame's edge and the client's edge in the same cell. With the
        // window at x = 100 and its client area at x = 104, CellCol gives 13 for both, so
        // outer.left moves to 12 to make room for the line.
        outer.left = std::min(outer.left, col0 - 1);
        outer.right = std::max(outer.right, col0 + cs.cx / kCellWidth + 1);
        outer.bottom = std::max(outer.bottom, row0 + cs.cy / kCellHeight + 1);
        // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so the whole mask is compared: a
        // border alone is no caption. With a caption the top stays where the window's rectangle
        // puts it.
        if ((w->style & WS_CAPTION) != WS_CAPTION) outer.top = std::min(outer.top, row0 - 1);
      }
    } else {
      const RECT& r = w->rect;
      // Left and top round down, right and bottom round up, so a partly covered cell counts as the
      // child's. A child from x = 12 to x = 50 takes columns 1 to 6: 12 / 8 gives 1, and 50 / 8
      // rounds up to the exclusive 7.
      outer = Box{parentCol + FloorDiv(r.left, kCellWidth), parentRow + FloorDiv(r.top, kCellHeight),
                  parentCol + CeilDiv(r.right, kCellWidth), parentRow + CeilDiv(r.bottom, kCellHeight)};
      // A thin inset may leave the client origin in the same cell as the outer edge: a left of 12
      // with an inset of 1 gives column 1 for both. DrawNonClient then finds no cell for a border
      // there.
      col0 = parentCol + FloorDiv(r.left + in.left, kCellWidth);
      row0 = parentRow + FloorDiv(r.top + in.top, kCellHeight);
    }
    const SIZE cs = ClientSize(*w);
    const Box client{col0, row0, col0 + cs.cx / kCellWidth, row0 + cs.cy / kCellHeight};
    const Box visible = Intersect(outer, clip);
    if (visible.Empty()) return;
    if (topLevel) {
      // The fill gives DrawSurface a background colour to compare blanks with, and cells that
      // nothing later claims still answer a click as Frame.
      const std::uint8_t bg = PaletteIndex(ClassBackground(*w));
      for (int r = visible.top; r < visible.bottom; ++r)
        for (int c = visible.left; c < visible.right; ++c) Put(c, r, U' ', 0, bg, 0, CellHit{h, HitArea::Frame});
    }
    DrawNonClient(*w, outer, client, visible, topLevel);
    const Box inner = Intersect(client, clip);
    DrawSurface(*w, client, inner);
    // The child's own style bit is enough, as the walk only gets below windows that are themselves
    // shown. Later children draw over earlier ones, and col0 and row0 become the origin for the
    // child's cells.
    for (HWND c : w->children)
      if (Window* child = Find(c); child && (child->style & WS_VISIBLE)) DrawWindow(c, inner, false, col0, row0);
  }

  static COLORREF ClassBackground(const Window& w) {
    auto it = Sys().classes.find(AnsiUpper(w.className));
    return it == Sys().classes.end() ? GetSysColor(COLOR_WINDOW) : BrushColourOf(it->second.wc.hbrBackground);
  }

  void DrawNonClient(const Window& w, const Box& outer, const Box& client, const Box& clip, bool topLevel) {
    const std::uint8_t frameFg = SysPalette(COLOR_WINDOWFRAME), frameBg = SysPalette(COLOR_WINDOW);
    const CellHit frameHit{w.handle, HitArea::Frame};
    // Each flag says whether the outer box has a cell beyond the client area on that side; without
    // one, a line would fall on client cells.
    const bool top = outer.top < client.top, bottom = outer.bottom > client.bottom;
    const bool left = outer.left < client.left, right = outer.right > client.right;
    // A child's thin border shows only where it has a cell on every side.
    if (HasFrame(w) && (topLevel || (top && bottom && left && right))) {
      for (int c = outer.left; c < outer.right; ++c) {
        if (top && clip.Holds(c, outer.top)) Put(c, outer.top, U'─', frameFg, frameBg, 0, frameHit);
        if (bottom && clip.Holds(c, outer.bottom - 1)) Put(c, outer.bottom - 1, U'─', frameFg, frameBg, 0, frameHit);
      }
      // The sides come after the top and bottom lines, so that the corners replace the line
      // characters at both ends.
      for (int r = outer.top; r < outer.bottom; ++r) {
        const bool atTop = top && r == outer.top, atBottom = bottom && r == outer.bottom - 1;
        if (left && clip.Holds(outer.left, r))
          Put(outer.left, r, atTop ? U'┌' : atBottom ? U'└' : U'│', frameFg, frameBg, 0, frameHit);
        if (right && clip.Holds(outer.right - 1, r))
          Put(outer.right - 1, r, atTop ? U'┐' : atBottom ? U'┘' : U'│', frameFg, frameBg, 0, frameHit);
      }
    }
    int barRow = 0, barLeft = 0;
    // Bars stack upwards from the client area: with the client's first row at 5, the menu bar lies
    // on row 4 and the caption on row 3, or on row 4 without a menu bar.
    const bool hasBar = !(w.style & WS_CHILD) && w.menu && MenuBarPlace(w.handle, &barRow, &barLeft);
    if ((w.style & WS_CAPTION) == WS_CAPTION) DrawCaption(w, outer, client, hasBar ? barRow - 1 : client.top - 1, clip);
    if (hasBar) DrawMenuBar(w, client, barRow, barLeft, clip);
    // The bars lie beside the client area, out to the window's edge. A combo box's bar is its
    // dropped list's.
    if (EqualsNoCase(w.className, "combobox")) return;
    // The box takes in the border cells on its side, and since the frame is already drawn, the bar
    // replaces them.
    if (w.style & WS_VSCROLL)
      DrawScrollBar(w, w.vscroll, Box{client.right, client.top, std::max(client.right + 1, outer.right), client.bottom}, true, clip);
    if (w.style & WS_HSCROLL)
      DrawScrollBar(w, w.hscroll, Box{client.left, client.bottom, client.right, std::max(client.bottom + 1, outer.bottom)}, false, clip);
  }

  void DrawCaption(const Window& w, const Box& outer, const Box& client, int row, const Box& clip) {
    // When rounding leaves too few rows above the client area, the caption takes the window's top
    // row instead of leaving the window.
    row = std::max(row, outer.top);
    const bool active = Sys().active == w.handle;
    const std::uint8_t fg = active ? SysPalette(COLOR_CAPTIONTEXT) : SysPalette(COLOR_WINDOWTEXT);
    const std::uint8_t bg = active ? SysPalette(COLOR_ACTIVECAPTION) : SysPalette(COLOR_INACTIVECAPTION);
    const CellHit hit{w.handle, HitArea::Caption};
    for (int c = client.left; c < client.right; ++c)
      if (clip.Holds(c, row)) Put(c, row, U' ', fg, bg, 0, hit);
    int left = client.left;
    if (w.style & WS_SYSMENU) {
      Text(left, row, "[-]", fg, bg, clip, CellHit{w.handle, HitArea::SystemBox});
      left += 4;
    }
    std::string title = w.text;
    const int room = client.right - left;
    if (room <= 0) return;
    // A long title loses its end, a shorter one is centred. With client columns 10 to 49 and a
    // system box, the title's space starts at 14 and is 36 wide, so 10 letters start at 14 + 13 =
    // 27.
    if (static_cast<int>(title.size()) > room) title.resize(static_cast<std::size_t>(room));
    Text(left + (room - static_cast<int>(title.size())) / 2, row, title, fg, bg, clip, hit);
  }

  void DrawMenuBar(const Window& w, const Box& client, int row, int left, const Box& clip) {
    const std::uint8_t fg = SysPalette(COLOR_MENUTEXT), bg = SysPalette(COLOR_MENU);
    // The whole row first answers as item -1, the bar itself; the loop below then gives the items'
    // cells their index.
    for (int c = client.left; c < client.right; ++c)
      if (clip.Holds(c, row)) Put(c, row, U' ', fg, bg, 0, CellHit{w.handle, HitArea::MenuBar, -1});
    const std::vector<MenuBarItem> items = LayOutMenuBar(w.menu, left);
    for (std::size_t i = 0; i < items.size(); ++i) {
      const UINT state = GetMenuState(w.menu, static_cast<UINT>(i), MF_BYPOSITION);
      char mnemonic = 0;
      const std::string label = MenuItemLabel(GetMenuString(w.menu, static_cast<UINT>(i), MF_BYPOSITION), &mnemonic);
      const bool grey = state & (MF_GRAYED | MF_DISABLED);
      const CellHit hit{w.handle, HitArea::MenuBar, static_cast<int>(i)};
      for (int c = items[i].col; c < items[i].col + items[i].width; ++c)
        if (clip.Holds(c, row)) Put(c, row, U' ', fg, bg, 0, hit);
      Text(items[i].col + 1, row, label, grey ? SysPalette(COLOR_GRAYTEXT) : fg, bg, clip, hit,
           MnemonicIndex(label, mnemonic));
    }
  }

  // Returns the first letter that matches. Label letters are raised to upper case because
  // MenuItemLabel gives the mnemonic in upper case: "E&xit" has label "Exit" and result 1. With
  // -1, Text underlines nothing.
  static int MnemonicIndex(const std::string& label, char mnemonic) {
    if (!mnemonic) return -1;
    for (std::size_t i = 0; i < label.size(); ++i)
      if (AnsiUpperChar(label[i]) == mnemonic) return static_cast<int>(i);
    return -1;
  }

  void DrawScrollBar(const Window& w, const ScrollState& bar, const Box& box, bool vertical, const Box& clip) {
    const std::uint8_t fg = SysPalette(COLOR_WINDOWTEXT), bg = SysPalette(COLOR_SCROLLBAR);
    const int length = vertical ? box.bottom - box.top : box.right - box.left;
    const int span = bar.max - bar.min;
    // The arrows take the two ends and the thumb moves between them. With length 12, a range of 0
    // to 100 and position 50, track is 10 and thumb is 1 + 50 * 9 / 100 = 5; the end positions
    // give 1 and 10. An empty range or a bar of at most two cells has no thumb, as -1 matches no
    // cell.
    const int track = length - 2;
    const int thumb = (span > 0 && track > 0) ? 1 + (bar.pos - bar.min) * (track - 1) / span : -1;
    const HitArea area = vertical ? HitArea::VScroll : HitArea::HScroll;
    for (int i = 0; i < length; ++i) {
      char32_t glyph = U'░';
      if (i == 0) glyph = vertical ? U'▲' : U'◄';
      else if (i == length - 1) glyph = vertical ? U'▼' : U'►';
      else if (i == thumb) glyph = U'█';
      const CellHit hit{w.handle, area, i, length};
      if (vertical) {
        for (int c = box.left; c < box.right; ++c)
          if (clip.Holds(c, box.top + i)) Put(c, box.top + i, glyph, fg, bg, 0, hit);
      } else {
        for (int r = box.top; r < box.bottom; ++r)
          if (clip.Holds(box.left + i, r)) Put(box.left + i, r, glyph, fg, bg, 0, hit);
      }
    }
  }

  // Writes into image_ without Put's bounds check, which works because clip is narrowed from the
  // screen box at each level. Glyph, colours, attributes and hit are each kept or replaced by
  // their own rule, so Put would not do here.
  void DrawSurface(const Window& w, const Box& client, const Box& clip) {
    if (clip.Empty()) return;
    const HWND focus = Sys().focus;
    const bool focused = focus == w.handle;
    const bool hasCaret = focused && GetCaretWindow() == w.handle && IsCaretShown();
    const bool isEdit = EqualsNoCase(w.className, "edit");
    // A focused control without a caret shows its first row reversed (a list shows its own
    // selection instead).
    const bool markFocus = focused && !hasCaret && (w.style & WS_CHILD) && !EqualsNoCase(w.className, "listbox");
    // A child that lets clicks through leaves the hits beneath it alone, so a click there reaches
    // what was drawn before, such as its parent.
    const bool clickable = !(w.style & WS_CHILD) || !IsClickThrough(w);
    for (int r = clip.top; r < clip.bottom; ++r) {
      // Blanks between the texts of a row stay blanks; only those around them may let a
      // line show.
      int firstText = 0, lastText = -1;
      // In "  OK  Yes" the first text column is 2 and the last 8, so the blanks at 4 and 5 lie
      // between texts and the one at 0 does not. A row without text keeps 0 and -1, and no column
      // lies between those.
      if (const int sr = r - client.top; sr >= 0 && static_cast<std::size_t>(sr) < w.surface.size()) {
        const std::string& row = w.surface[static_cast<std::size_t>(sr)];
        const std::size_t first = row.find_first_not_of(' '), last = row.find_last_not_of(' ');
        if (first != std::string::npos) {
          firstText = static_cast<int>(first);
          lastText = static_cast<int>(last);
        }
      }
      for (int c = clip.left; c < clip.right; ++c) {
        const int sr = r - client.top, sc = c - client.left;
        const CellHit hit{w.handle, HitArea::Client, sc * kCellWidth + kCellWidth / 2, sr * kCellHeight + kCellHeight / 2};
        // The surface may have fewer rows or shorter rows than the client area, so both bounds are
        // checked. cellStyles is read with the same indexes and must have the same shape.
        const bool inSurface = sr >= 0 && sc >= 0 && static_cast<std::size_t>(sr) < w.surface.size() &&
                               static_cast<std::size_t>(sc) < w.surface[static_cast<std::size_t>(sr)].size();
        ScreenCell& cell = image_.At(c, r);
        if (inSurface) {
          const CellStyle& style = w.cellStyles[static_cast<std::size_t>(sr)][static_cast<std::size_t>(sc)];
          const char ch = w.surface[static_cast<std::size_t>(sr)][static_cast<std::size_t>(sc)];
          if (style.painted) {
            const char32_t glyph = ch != ' ' ? AnsiToUnicode(static_cast<unsigned char>(ch)) : EdgeGlyph(style.edges);
            const std::uint8_t bg = PaletteIndex(style.back);
            // A blank of the same colour lets a frame line under it show, as the thin line
            // between two controls did.
            const bool betweenTexts = sc > firstText && sc < lastText;
            // When a line stays, just its glyph and colour stay; background and attributes are
            // written below in either case.
            if (!(glyph == U' ' && bg == cell.bg && IsLine(cell.glyph) && !betweenTexts)) {
              cell.glyph = glyph;
              cell.fg = PaletteIndex(style.text);
            }
            cell.bg = bg;
            cell.attrs = markFocus && sr == 0 ? kCellReverse : 0;
          }
        }
        // Comes after the assignment to attrs, which would otherwise drop the underline. It also
        // covers cells without text, so an empty field shows its extent.
        if (isEdit && IsWindowEnabled(w.handle)) cell.attrs |= kCellUnderline;
        if (clickable) image_.hits[static_cast<std::size_t>(r * image_.cols + c)] = hit;
      }
    }
    if (hasCaret) {
      POINT caret;
      GetCaretPos(&caret);
      // The caret goes to the cell that holds its pixel, without CellCol's rounding to the nearest
      // edge: x = 15 is column 1, not 2.
      const int c = client.left + FloorDiv(caret.x, kCellWidth), r = client.top + FloorDiv(caret.y, kCellHeight);
      if (clip.Holds(c, r)) {
        image_.cursorShown = true;
        image_.cursorCol = c;
        image_.cursorRow = r;
      }
    }
  }

  void DrawMenu(const MenuOverlay& menu) {
    Window* w = Find(menu.window);
    if (!w) return;
    int row = 0, left = 0;
    if (menu.barItem >= 0 && w->menu && MenuBarPlace(menu.window, &row, &left)) {
      const std::vector<MenuBarItem> items = LayOutMenuBar(w->menu, left);
      if (menu.barItem < static_cast<int>(items.size())) {
        const MenuBarItem& item = items[static_cast<std::size_t>(menu.barItem)];
        for (int c = item.col; c < item.col + item.width; ++c)
          if (image_.Inside(c, row)) {
            // Just the colours change, so the label, its underline and its hits stay as
            // DrawMenuBar left them.
            ScreenCell& cell = image_.At(c, row);
            cell.fg = SysPalette(COLOR_HIGHLIGHTTEXT);
            cell.bg = SysPalette(COLOR_HIGHLIGHT);
          }
      }
    }
    // Outermost first, so that a submenu covers the pop-up it opened from.
    for (std::size_t level = 0; level < menu.popups.size(); ++level) DrawPopup(menu.window, menu.popups[level], static_cast<int>(level));
  }

  void DrawPopup(HWND window, const MenuOverlay::Popup& p, int level) {
    const int count = GetMenuItemCount(p.menu);
    // A negative count means the handle is no menu; an empty menu has 0 and still gets its frame.
    if (count < 0) return;
    std::vector<std::pair<std::string, std::string>> texts;  // label, accelerator
    for (int i = 0; i < count; ++i) {
      const std::string full = GetMenuString(p.menu, static_cast<UINT>(i), MF_BYPOSITION);
      const std::size_t tab = full.find('\t');
      texts.push_back({MenuItemLabel(full), tab == std::string::npos ? "" : full.substr(tab + 1)});
    }
    const int width = MenuPopupWidth(p.menu);
    const std::uint8_t fg = SysPalette(COLOR_MENUTEXT), bg = SysPalette(COLOR_MENU);
    const CellHit frame{window, HitArea::MenuItem, level, -1};
    // For a pop-up at row 2 with 3 items, the items take rows 3 to 5 and the bottom line row 6.
    const int bottom = p.row + count + 1;
    for (int c = p.col; c < p.col + width; ++c) {
      Put(c, p.row, U'─', fg, bg, 0, frame);
      Put(c, bottom, U'─', fg, bg, 0, frame);
    }
    Put(p.col, p.row, U'┌', fg, bg, 0, frame);
    Put(p.col + width - 1, p.row, U'┐', fg, bg, 0, frame);
    Put(p.col, bottom, U'└', fg, bg, 0, frame);
    Put(p.col + width - 1, bottom, U'┘', fg, bg, 0, frame);
    for (int i = 0; i < count; ++i) {
      const int row = p.row + 1 + i;
      const UINT state = GetMenuState(p.menu, static_cast<UINT>(i), MF_BYPOSITION);
      const CellHit hit{window, HitArea::MenuItem, level, i};
      if (state & MF_SEPARATOR) {
        for (int c = p.col; c < p.col + width; ++c) Put(c, row, U'─', fg, bg, 0, hit);
        Put(p.col, row, U'├', fg, bg, 0, hit);
        Put(p.col + width - 1, row, U'┤', fg, bg, 0, hit);
        continue;
      }
      const bool selected = i == p.selected;
      // Grey wins over selected for the text, while the background still follows the selection, so
      // a disabled item shows as selected too.
      const std::uint8_t ifg = (state & (MF_GRAYED | MF_DISABLED)) ? SysPalette(COLOR_GRAYTEXT)
                               : selected                         ? SysPalette(COLOR_HIGHLIGHTTEXT)
                                                                  : fg;
      const std::uint8_t ibg = selected ? SysPalette(COLOR_HIGHLIGHT) : bg;
      Put(p.col, row, U'│', fg, bg, 0, hit);
      Put(p.col + width - 1, row, U'│', fg, bg, 0, hit);
      for (int c = p.col + 1; c < p.col + width - 1; ++c) Put(c, row, U' ', ifg, ibg, 0, hit);
      // Mark, label, accelerator and arrow go over the blanks just laid. Their places follow
      // MenuPopupWidth: mark at 1, label from 3, accelerator ending at width - 3, arrow at width -
      // 2.
      if (state & MF_CHECKED) Put(p.col + 1, row, U'√', ifg, ibg, 0, hit);
      char mnemonic = 0;
      MenuItemLabel(GetMenuString(p.menu, static_cast<UINT>(i), MF_BYPOSITION), &mnemonic);
      const Box all{0, 0, image_.cols, image_.rows};
      Text(p.col + 3, row, texts[static_cast<std::size_t>(i)].first, ifg, ibg, all, hit,
           MnemonicIndex(texts[static_cast<std::size_t>(i)].first, mnemonic));
      const std::string& accel = texts[static_cast<std::size_t>(i)].second;
      Text(p.col + width - 2 - static_cast<int>(accel.size()), row, accel, ifg, ibg, all, hit);
      if (state & MF_POPUP) Put(p.col + width - 2, row, U'►', ifg, ibg, 0, hit);
    }
  }

  ScreenImage image_;
  Box screen_;
};

}  // namespace

// Adding half a cell before rounding down picks the nearest edge: pixels 4 to 11 give column 1,
// and -4 to 3 give 0.
int CellCol(int px) { return FloorDiv(px + kCellWidth / 2, kCellWidth); }
int CellRow(int py) { return FloorDiv(py + kCellHeight / 2, kCellHeight); }

std::string ScreenImage::RowText(int row) const {
  std::string out;
  for (int c = 0; c < cols; ++c) dosfs::AppendUtf8(out, At(c, row).glyph);
  return out;
}

// Stops at a tab, where the accelerator begins. "&Save && E&xit\tAlt+X" gives "Save & Exit" and
// 'S': a doubled mark stands for the character itself, and the first marked letter wins. A single
// mark at the very end is kept as text.
std::string MenuItemLabel(const std::string& text, char* mnemonic) {
  std::string out;
  if (mnemonic) *mnemonic = 0;
  for (std::size_t i = 0; i < text.size() && text[i] != '\t'; ++i) {
    if (text[i] == '&' && i + 1 < text.size()) {
      ++i;
      if (text[i] != '&' && mnemonic && !*mnemonic) *mnemonic = AnsiUpperChar(text[i]);
    }
    out += text[i];
  }
  return out;
}

int MenuPopupWidth(HMENU menu) {
  int width = 0;
  // The max turns the -1 of an invalid menu into no items, which leaves the bare width of 6.
  for (int i = 0; i < std::max(0, GetMenuItemCount(menu)); ++i) {
    const std::string full = GetMenuString(menu, static_cast<UINT>(i), MF_BYPOSITION);
    const std::size_t tab = full.find('\t');
    const int accel = tab == std::string::npos ? 0 : static_cast<int>(full.size() - tab - 1) + 2;
    width = std::max(width, static_cast<int>(MenuItemLabel(full).size()) + accel);
  }
  // The six cells are two borders, the check mark and its blank, and a blank and the arrow. For
  // "Open\tCtrl+O" alone, the label's 4, the accelerator's 6 and a gap of 2 make 12, so the width
  // is 18.
  return width + 6;
}

// An item is its label with a blank on each side. "File" and "Edit" from column 1 give columns 1
// and 7, both 6 wide.
std::vector<MenuBarItem> LayOutMenuBar(HMENU menu, int left) {
  std::vector<MenuBarItem> items;
  int col = left;
  for (int i = 0; i < std::max(0, GetMenuItemCount(menu)); ++i) {
    const int width = static_cast<int>(MenuItemLabel(GetMenuString(menu, static_cast<UINT>(i), MF_BYPOSITION)).size()) + 2;
    items.push_back(MenuBarItem{col, width});
    col += width;
  }
  return items;
}

// Rounds the client origin as DrawWindow does, so the bar lies right above the drawn client area.
// On false the outputs are left untouched.
bool MenuBarPlace(HWND window, int* row, int* left) {
  Window* w = Find(window);
  if (!w || (w->style & WS_CHILD) || !w->menu) return false;
  const POINT o = ClientOrigin(window);
  *row = CellRow(o.y) - 1;
  *left = CellCol(o.x);
  return true;
}

// Repeats the row rule of DrawCaption: one row above the client area, two with a menu bar, but not
// above the window's top row. The two must change together, or clicks would miss the box.
bool SystemBoxPlace(HWND window, int* col, int* row) {
  Window* w = Find(window);
  if (!w || (w->style & WS_CAPTION) != WS_CAPTION || !(w->style & WS_SYSMENU)) return false;
  const POINT o = ClientOrigin(window);
  RECT wr;
  GetWindowRect(window, &wr);
  *col = CellCol(o.x);
  *row = std::max(CellRow(wr.top), CellRow(o.y) - 1 - (w->menu ? 1 : 0));
  return true;
}

ScreenImage ComposeScreen(int cols, int rows, const MenuOverlay* menu) { return Composer(cols, rows).Compose(menu); }

}  // namespace ql::winsys::detail
