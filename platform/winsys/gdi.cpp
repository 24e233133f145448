// Device contexts, the system font, text and rectangles into cell surfaces, the draw log,
// invalidation, scroll bars, screen metrics and system colours.
#include "platform/winsys/gdi.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/winsys/ansi_text.h"
#include "platform/winsys/internal.h"
#include "platform/winsys/terminal_display.h"
#include "platform/winsys/ui_script.h"
#include "platform/winsys/winuser.h"

namespace ql::winsys {

using detail::Find;
using detail::Sys;

namespace {

struct MetricName {
  int index;
  const char* name;
};
constexpr MetricName kMetricNames[] = {
    {SM_CXSCREEN, "SM_CXSCREEN"},   {SM_CYSCREEN, "SM_CYSCREEN"},   {SM_CXVSCROLL, "SM_CXVSCROLL"},
    {SM_CYHSCROLL, "SM_CYHSCROLL"}, {SM_CYCAPTION, "SM_CYCAPTION"}, {SM_CXBORDER, "SM_CXBORDER"},
    {SM_CYBORDER, "SM_CYBORDER"},   {SM_CXDLGFRAME, "SM_CXDLGFRAME"}, {SM_CYDLGFRAME, "SM_CYDLGFRAME"},
    {SM_CYVTHUMB, "SM_CYVTHUMB"},   {SM_CXHTHUMB, "SM_CXHTHUMB"},   {SM_CXICON, "SM_CXICON"},
    {SM_CYICON, "SM_CYICON"},       {SM_CXCURSOR, "SM_CXCURSOR"},   {SM_CYCURSOR, "SM_CYCURSOR"},
    {SM_CYMENU, "SM_CYMENU"},       {SM_CXFULLSCREEN, "SM_CXFULLSCREEN"},
    {SM_CYFULLSCREEN, "SM_CYFULLSCREEN"}, {SM_CYKANJIWINDOW, "SM_CYKANJIWINDOW"},
    {SM_MOUSEPRESENT, "SM_MOUSEPRESENT"}, {SM_CYVSCROLL, "SM_CYVSCROLL"},
    {SM_CXHSCROLL, "SM_CXHSCROLL"}, {SM_DEBUG, "SM_DEBUG"},         {SM_SWAPBUTTON, "SM_SWAPBUTTON"},
    {SM_CXMIN, "SM_CXMIN"},         {SM_CYMIN, "SM_CYMIN"},         {SM_CXSIZE, "SM_CXSIZE"},
    {SM_CYSIZE, "SM_CYSIZE"},       {SM_CXFRAME, "SM_CXFRAME"},     {SM_CYFRAME, "SM_CYFRAME"},
    {SM_CXMINTRACK, "SM_CXMINTRACK"}, {SM_CYMINTRACK, "SM_CYMINTRACK"},
    {SM_CXDOUBLECLK, "SM_CXDOUBLECLK"}, {SM_CYDOUBLECLK, "SM_CYDOUBLECLK"}};

// Settles the screen size once; a width of 0 means not yet read, which is how ResetGdi asks for a
// new reading. A size from the terminal wins over QL_SCREEN, and 640x480 stands if neither gives
// one.
void ReadScreen() {
  detail::System& s = Sys();
  if (s.screenWidth) return;
  s.screenWidth = 640;
  s.screenHeight = 480;
  if (detail::TerminalScreenSize(&s.screenWidth, &s.screenHeight)) return;
  const char* env = std::getenv("QL_SCREEN");
  if (!env || !*env) return;
  int w = 0, h = 0;
  char tail = 0;
  // The extra %c catches trailing text: "800x600" converts two fields and is taken, "800x600x"
  // converts three and is refused. Sizes below 320x200 or above 8192 on a side are refused too.
  if (std::sscanf(env, "%dx%d%c", &w, &h, &tail) == 2 && w >= 320 && h >= 200 && w <= 8192 && h <= 8192) {
    s.screenWidth = w;
    s.screenHeight = h;
  } else {
    std::fprintf(stderr, "winsys: QL_SCREEN=%s is not WIDTHxHEIGHT; using 640x480\n", env);
  }
}

int MetricValue(int index) {
  ReadScreen();
  const detail::System& s = Sys();
  switch (index) {
    case SM_CXSCREEN: case SM_CXFULLSCREEN: return s.screenWidth;
    case SM_CYSCREEN: return s.screenHeight;
    // The full-screen client height leaves out the 20 pixel caption, so 480 becomes 460.
    case SM_CYFULLSCREEN: return s.screenHeight - 20;
    case SM_CXVSCROLL: case SM_CYHSCROLL: case SM_CYVTHUMB: case SM_CXHTHUMB:
    case SM_CYVSCROLL: case SM_CXHSCROLL: return 17;
    case SM_CYCAPTION: return 20;
    case SM_CXBORDER: case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME: case SM_CYDLGFRAME: case SM_CXFRAME: case SM_CYFRAME:
    case SM_CXDOUBLECLK: case SM_CYDOUBLECLK: return 4;
    case SM_CXICON: case SM_CYICON: case SM_CXCURSOR: case SM_CYCURSOR: return 32;
    case SM_CYMENU: case SM_CXSIZE: case SM_CYSIZE: return 18;
    case SM_MOUSEPRESENT: return 1;
    case SM_CXMIN: case SM_CXMINTRACK: return 100;
    case SM_CYMIN: case SM_CYMINTRACK: return 26;
    default: return 0;
  }
}

// Answers null for an index missing from the table; GetSystemMetrics then logs the number instead.
const char* MetricNameOf(int index) {
  for (const MetricName& m : kMetricNames)
    if (m.index == index) return m.name;
  return nullptr;
}

// Fonts and brushes draw from one counter, so a handle is never in both maps. SelectObject relies
// on that to tell them apart.
HGDIOBJ NewObject() { return Sys().nextObject++; }

HFONT MakeFont(const std::string& face, int height, int width, int weight) {
  detail::FontRecord f;
  f.face = face;
  f.height = height > 0 ? height : kCellHeight;
  // A font given only a height is half as wide, rounded up: height 13 gives width 7. Without a
  // height too, it takes the width of a cell.
  f.width = width > 0 ? width : (height > 0 ? (f.height + 1) / 2 : kCellWidth);
  f.weight = weight;
  HFONT h = NewObject();
  Sys().fonts[h] = f;
  return h;
}

// Stock objects live at fixed handles below the ones made at run time.
constexpr HGDIOBJ kStockBase = 0x100;
// Stock handles start at 0x100, above the values 1 to 32 that BrushColour reads as system colours
// and below 0x1000, where ResetGdi starts the run-time objects.
HGDIOBJ StockHandle(int object) { return kStockBase + static_cast<HGDIOBJ>(object); }

void EnsureStock() {
  detail::System& s = Sys();
  // The system font stands for the whole set: if it is there, all stock objects have been made.
  if (s.fonts.count(StockHandle(SYSTEM_FONT))) return;
  const COLORREF brushes[] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128),
                              RGB(64, 64, 64), RGB(0, 0, 0)};
  // The array is indexed by the stock number itself, so its order must follow the constants from
  // WHITE_BRUSH to BLACK_BRUSH.
  for (int i = WHITE_BRUSH; i <= BLACK_BRUSH; ++i) s.brushes[StockHandle(i)] = brushes[i];
  const struct {
    int id;
    const char* face;
    int weight;
  } fonts[] = {{OEM_FIXED_FONT, "Terminal", 400}, {ANSI_FIXED_FONT, "Courier", 400},
               {ANSI_VAR_FONT, "Helv", 400},      {SYSTEM_FONT, "System", 700},
               {DEVICE_DEFAULT_FONT, "System", 700}, {SYSTEM_FIXED_FONT, "Fixedsys", 400}};
  for (const auto& f : fonts) {
    detail::FontRecord r;
    r.face = f.face;
    r.weight = f.weight;
    s.fonts[StockHandle(f.id)] = r;
  }
}

// The pointer leads into the map and is good only until the context is released.
detail::DeviceContext* FindDc(HDC hdc) {
  auto it = Sys().dcs.find(hdc);
  return it == Sys().dcs.end() ? nullptr : &it->second;
}

// Sets one attribute of a device context; answers the old value (0 for an unknown context).
template <typename T>
T ExchangeDcAttribute(HDC hdc, T detail::DeviceContext::*attribute, T value) {
  detail::DeviceContext* dc = FindDc(hdc);
  if (!dc) return 0;
  return std::exchange(dc->*attribute, value);
}

// Gives a usable font in every case: no context, no font selected or a font deleted meanwhile all
// lead to the system font, which EnsureStock has put in place.
const detail::FontRecord& FontOf(const detail::DeviceContext* dc) {
  EnsureStock();
  auto& fonts = Sys().fonts;
  HFONT h = dc && dc->font ? dc->font : detail::SystemFont();
  auto it = fonts.find(h);
  if (it == fonts.end()) it = fonts.find(detail::SystemFont());
  return it->second;
}

COLORREF BrushColour(HBRUSH brush) {
  // Values 1 to 32 are no handles but a system colour index plus one: brush 6 means
  // GetSysColor(5).
  if (brush > 0 && brush <= 32) return GetSysColor(static_cast<int>(brush) - 1);  // COLOR_x + 1
  auto it = Sys().brushes.find(brush);
  return it == Sys().brushes.end() ? RGB(255, 255, 255) : it->second;
}

void Log(DrawEntry e) { Sys().drawLog.push_back(std::move(e)); }

// Writes text into a window's cells from pixel x, y, in the context's colours (the
// background only when the context draws opaque).
void WriteCells(const detail::DeviceContext& dc, int x, int y, const std::string& text) {
  detail::Window* w = Find(dc.hwnd);
  if (!w || y < 0 || x < -static_cast<int>(text.size()) * kCellWidth) return;
  std::size_t row = static_cast<std::size_t>(y / kCellHeight);
  if (row >= w->surface.size()) return;
  std::string& cells = w->surface[row];
  std::vector<detail::CellStyle>& styles = w->cellStyles[row];
  // Rounds down for a negative x as well. At x = -1 the text starts in column -1, where plain
  // division would give 0 and shift every character one cell right.
  int col = x >= 0 ? x / kCellWidth : -((-x + kCellWidth - 1) / kCellWidth);
  for (char c : text) {
    if (col >= 0 && static_cast<std::size_t>(col) < cells.size()) {
      cells[static_cast<std::size_t>(col)] = c;
      detail::CellStyle& style = styles[static_cast<std::size_t>(col)];
      style.text = dc.textColour;
      // Transparent text leaves the background and the frame lines of the cell as they were.
      if (dc.backMode == OPAQUE) {
        style.back = dc.backColour;
        style.edges = 0;
      }
      style.painted = true;
    }
    // Columns outside the surface are skipped but still counted, so text cut off at the left keeps
    // its place.
    ++col;
  }
}

// Calls mark(character, style, row, col) for each cell of a window's surface under a pixel
// rectangle.
template <typename Mark>
void ForCellsUnder(HWND hwnd, const RECT& r, Mark mark) {
  detail::Window* w = Find(hwnd);
  if (!w) return;
  // The right and bottom edges are exclusive: a rectangle ending exactly on a cell border does not
  // touch the next cell, while one reaching a single pixel into it takes the whole cell.
  for (int row = r.top / kCellHeight; row * kCellHeight < r.bottom; ++row) {
    if (row < 0 || static_cast<std::size_t>(row) >= w->surface.size()) continue;
    auto& styles = w->cellStyles[static_cast<std::size_t>(row)];
    for (int col = r.left / kCellWidth; col * kCellWidth < r.right; ++col)
      if (col >= 0 && static_cast<std::size_t>(col) < styles.size())
        mark(w->surface[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)],
             styles[static_cast<std::size_t>(col)], row, col);
  }
}

// Clears characters, background and frame lines but keeps the text colour of each cell.
void BlankCells(HWND hwnd, const RECT& r, COLORREF colour) {
  ForCellsUnder(hwnd, r, [&](char& c, detail::CellStyle& style, int, int) {
    c = ' ';
    style.back = colour;
    style.edges = 0;
    style.painted = true;
  });
}

// Frame lines along the edges of a pixel rectangle, kept beside the characters.
void MarkFrame(HWND hwnd, const RECT& r, COLORREF colour) {
  detail::Window* w = Find(hwnd);
  if (!w || w->surface.empty() || r.right <= r.left || r.bottom <= r.top) return;
  // A frame that reaches past the last whole cell ends on it.
  const int rows = static_cast<int>(w->surface.size()), cols = static_cast<int>(w->surface[0].size());
  // One is subtracted because the bottom edge is exclusive; without it, a frame ending on a cell
  // border would look for its lower line one row too far down.
  const int top = r.top / kCellHeight, bottom = std::min((r.bottom - 1) / kCellHeight, rows - 1);
  const int left = r.left / kCellWidth, right = std::min((r.right - 1) / kCellWidth, cols - 1);
  ForCellsUnder(hwnd, r, [&](char&, detail::CellStyle& style, int row, int col) {
    std::uint8_t edges = 0;
    if (row == top) edges |= detail::kEdgeTop;
    if (row == bottom) edges |= detail::kEdgeBottom;
    if (col == left) edges |= detail::kEdgeLeft;
    if (col == right) edges |= detail::kEdgeRight;
    if (!edges) return;
    // Edges are added to those already there, so neighbouring frames can share a cell, and a frame
    // one cell wide gets its left and right lines in the same cell.
    style.edges |= edges;
    style.text = colour;
    style.painted = true;
  });
}

// The smallest rectangle around both, which may take in area that belongs to neither.
RECT Union(const RECT& a, const RECT& b) {
  return RECT{a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
              a.right > b.right ? a.right : b.right, a.bottom > b.bottom ? a.bottom : b.bottom};
}

detail::ScrollState* BarOf(HWND hwnd, int bar) {
  detail::Window* w = Find(hwnd);
  if (!w) return nullptr;
  // With SB_CTL the window is itself the scroll bar, and its style, not the caller, says which of
  // the two states it uses.
  if (bar == SB_CTL) return (w->style & SBS_VERT) ? &w->vscroll : &w->hscroll;
  return bar == SB_VERT ? &w->vscroll : &w->hscroll;
}

void SetBarShown(HWND hwnd, int bar, bool show) {
  detail::Window* w = Find(hwnd);
  if (!w) return;
  DWORD bits = 0;
  if (bar == SB_VERT || bar == SB_BOTH) bits |= WS_VSCROLL;
  if (bar == SB_HORZ || bar == SB_BOTH) bits |= WS_HSCROLL;
  DWORD next = show ? (w->style | bits) : (w->style & ~bits);
  // Stops here when nothing changes. A WM_SIZE handler that sets the scroll range again would
  // otherwise cause another WM_SIZE, and so on.
  if (next == w->style) return;
  w->style = next;
  // The surface must have its new size before WM_SIZE goes out, because the handler may draw at
  // once. After the message only the handle is used, since the handler could have destroyed the
  // window.
  detail::ResizeSurface(*w);
  SIZE c = detail::ClientSize(*w);
  SendMessage(hwnd, WM_SIZE, IsZoomed(hwnd) ? SIZE_MAXIMIZED : SIZE_RESTORED,
              MAKELPARAM(static_cast<WORD>(c.cx), static_cast<WORD>(c.cy)));
  InvalidateRect(hwnd, nullptr, 1);
}

}  // namespace

namespace detail {

COLORREF BrushColourOf(HBRUSH brush) {
  EnsureStock();
  return BrushColour(brush);
}

HFONT SystemFont() {
  EnsureStock();
  return StockHandle(SYSTEM_FONT);
}

// Puts the drawing state back to its start. Stock objects are cleared with the rest and come back
// at the next EnsureStock under the same handles.
void ResetGdi() {
  System& s = Sys();
  s.dcs.clear();
  s.nextDc = 0x10;
  s.fonts.clear();
  s.brushes.clear();
  s.nextObject = 0x1000;
  s.drawLog.clear();
  s.loggedMetrics.clear();
  s.screenWidth = s.screenHeight = 0;
}

}  // namespace detail

SIZE ScreenSize() {
  ReadScreen();
  return SIZE{Sys().screenWidth, Sys().screenHeight};
}

int GetSystemMetrics(int index) {
  int v = MetricValue(index);
  // insert answers true only the first time, so each metric appears once in the transcript until
  // ResetGdi clears the set.
  if (Sys().loggedMetrics.insert(index).second) {
    const char* name = MetricNameOf(index);
    // The temporary string of an unnamed index lives until the end of this whole statement, so its
    // c_str() pointer stays valid while the line is put together.
    WriteTranscript(std::string("metric ") + (name ? name : std::to_string(index).c_str()) + " " +
                    std::to_string(v));
  }
  return v;
}

int GetDeviceCaps(HDC, int index) {
  const SIZE screen = ScreenSize();
  switch (index) {
    case HORZRES: return screen.cx;
    case VERTRES: return screen.cy;
    // Four bits on one plane agree with the 16 colours answered for NUMCOLORS; change them
    // together.
    case BITSPIXEL: return 4;
    case PLANES: return 1;
    case NUMCOLORS: return 16;
    case LOGPIXELSX: case LOGPIXELSY: return 96;
    default: return 0;
  }
}

// Multiplies in 64 bits so that the product cannot overflow, and rounds halves away from zero: 5 *
// 1 / 2 gives (5 + 1) / 2 = 3, and -5 * 1 / 2 gives -3. A zero divisor answers -1.
int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const long long p = static_cast<long long>(a) * b;
  const long long magnitude = (std::llabs(p) + std::llabs(static_cast<long long>(c)) / 2) / std::llabs(static_cast<long long>(c));
  return static_cast<int>(((p < 0) != (c < 0)) ? -magnitude : magnitude);
}

COLORREF GetSysColor(int index) {
  switch (index) {
    case COLOR_SCROLLBAR: return RGB(192, 192, 192);
    case COLOR_BACKGROUND: return RGB(0, 128, 128);
    case COLOR_ACTIVECAPTION: return RGB(0, 0, 128);
    case COLOR_INACTIVECAPTION: return RGB(255, 255, 255);
    case COLOR_MENU: case COLOR_WINDOW: case COLOR_HIGHLIGHTTEXT: case COLOR_CAPTIONTEXT:
      return RGB(255, 255, 255);
    case COLOR_HIGHLIGHT: return RGB(0, 0, 128);
    case COLOR_BTNFACE: return RGB(192, 192, 192);
    case COLOR_BTNSHADOW: case COLOR_GRAYTEXT: case COLOR_APPWORKSPACE: return RGB(128, 128, 128);
    // Indexes not listed, COLOR_WINDOWTEXT among them, are black.
    default: return RGB(0, 0, 0);
  }
}

// Each call makes a new context that stays in the map until ReleaseDC. It starts with the window's
// font and the window colours; an unknown window gives a context with window 0.
HDC GetDC(HWND hwnd) {
  detail::DeviceContext dc;
  dc.hwnd = Find(hwnd) ? hwnd : 0;
  dc.font = 0;
  if (detail::Window* w = Find(hwnd)) dc.font = w->font;
  dc.textColour = GetSysColor(COLOR_WINDOWTEXT);
  dc.backColour = GetSysColor(COLOR_WINDOW);
  HDC h = Sys().nextDc++;
  Sys().dcs[h] = dc;
  return h;
}

int ReleaseDC(HWND, HDC hdc) { return Sys().dcs.erase(hdc) ? 1 : 0; }

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  detail::Window* w = Find(hwnd);
  HDC hdc = GetDC(hwnd);
  FindDc(hdc)->paint = true;
  PAINTSTRUCT out;
  out.hdc = hdc;
  if (w) {
    SIZE c = detail::ClientSize(*w);
    // Without a pending update the whole client area is given as the area to paint.
    out.rcPaint = w->hasUpdate ? w->update : RECT{0, 0, c.cx, c.cy};
    const bool erase = w->eraseUpdate;
    // The update is cleared before WM_ERASEBKGND is sent, so an invalidation made by that handler
    // is kept for the next paint.
    w->hasUpdate = false;
    w->eraseUpdate = false;
    out.fErase = 1;
    if (erase) out.fErase = SendMessage(hwnd, WM_ERASEBKGND, hdc, 0) ? 0 : 1;
  }
  if (ps) *ps = out;
  return hdc;
}

// Only the context is released here; BeginPaint has already cleared the update.
void EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (ps) ReleaseDC(hwnd, ps->hdc);
}

HWND WindowFromDC(HDC hdc) {
  detail::DeviceContext* dc = FindDc(hdc);
  return dc ? dc->hwnd : 0;
}

HGDIOBJ GetStockObject(int object) {
  EnsureStock();
  return StockHandle(object);
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
  detail::DeviceContext* dc = FindDc(hdc);
  if (!dc) return 0;
  EnsureStock();
  // Whatever is not a known font is taken as a brush.
  if (Sys().fonts.count(object)) {
    // A context with font 0 uses the system font, so that handle is answered and the caller can
    // select it back later. The brush below is treated the same way with WHITE_BRUSH.
    HGDIOBJ old = dc->font ? dc->font : detail::SystemFont();
    dc->font = object;
    return old;
  }
  HGDIOBJ old = dc->brush ? dc->brush : StockHandle(WHITE_BRUSH);
  dc->brush = object;
  return old;
}

BOOL DeleteObject(HGDIOBJ object) {
  // Stock objects report success but stay, because other contexts draw with them.
  if (object >= kStockBase && object < kStockBase + 32) return 1;
  detail::System& s = Sys();
  return (s.fonts.erase(object) + s.brushes.erase(object)) ? 1 : 0;
}

HBRUSH CreateSolidBrush(COLORREF colour) {
  HBRUSH h = NewObject();
  Sys().brushes[h] = colour;
  return h;
}

HFONT CreateFontIndirect(const LOGFONT& font) {
  // The sign is dropped: heights of -13 and 13 give the same font.
  int height = font.lfHeight < 0 ? -font.lfHeight : font.lfHeight;
  return MakeFont(font.lfFaceName.empty() ? "System" : font.lfFaceName, height, font.lfWidth, font.lfWeight);
}

HFONT CreateFont(int height, int width, int weight, const std::string& face) {
  LOGFONT lf;
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfWeight = weight;
  lf.lfFaceName = face;
  return CreateFontIndirect(lf);
}

BOOL GetTextMetrics(HDC hdc, TEXTMETRIC* tm) {
  if (!tm) return 0;
  detail::DeviceContext* dc = FindDc(hdc);
  const detail::FontRecord& f = FontOf(dc);
  TEXTMETRIC t;
  t.tmHeight = f.height;
  t.tmInternalLeading = f.height * 3 / 16;
  // Height 16 gives descent 3 and ascent 13. Ascent is found by subtraction, so the two add up to
  // the height even when the division cuts off a remainder.
  t.tmDescent = f.height * 3 / 16;
  t.tmAscent = f.height - t.tmDescent;
  t.tmExternalLeading = 0;
  t.tmAveCharWidth = f.width;
  t.tmMaxCharWidth = f.width;
  t.tmWeight = f.weight;
  t.tmPitchAndFamily = 0x30;  // modern family, fixed pitch
  t.tmCharSet = 0;
  *tm = t;
  HFONT h = dc && dc->font ? dc->font : detail::SystemFont();
  auto it = Sys().fonts.find(h);
  // Each font is written to the transcript at its first measurement only. If the selected font was
  // deleted, the metrics are those of the system font and nothing is logged.
  if (it != Sys().fonts.end() && !it->second.logged) {
    it->second.logged = true;
    WriteTranscript("font " + std::to_string(h) + " face=" + QuoteUiText(f.face) +
                    " height=" + std::to_string(t.tmHeight) + " width=" + std::to_string(t.tmAveCharWidth) +
                    " ascent=" + std::to_string(t.tmAscent) + " descent=" + std::to_string(t.tmDescent) +
                    " internal=" + std::to_string(t.tmInternalLeading) +
                    " external=" + std::to_string(t.tmExternalLeading) + " weight=" + std::to_string(t.tmWeight));
  }
  return 1;
}

BOOL GetTextExtentPoint(HDC hdc, const std::string& text, int length, SIZE* size) {
  if (!size) return 0;
  const detail::FontRecord& f = FontOf(FindDc(hdc));
  // A negative length means the whole string, and a length beyond its end is cut to it.
  std::size_t n = length < 0 ? text.size() : static_cast<std::size_t>(length);
  if (n > text.size()) n = text.size();
  size->cx = static_cast<int>(n) * f.width;
  size->cy = f.height;
  return 1;
}

DWORD GetTextExtent(HDC hdc, const std::string& text, int length) {
  SIZE s;
  GetTextExtentPoint(hdc, text, length, &s);
  // Width goes into the low 16 bits and height into the high 16. Larger values wrap: a width of
  // 70000 comes out as 4464.
  return static_cast<DWORD>(s.cx & 0xFFFF) | (static_cast<DWORD>(s.cy & 0xFFFF) << 16);
}

COLORREF SetTextColor(HDC hdc, COLORREF colour) {
  // The 0 answered for an unknown context equals black, so the result alone does not show that the
  // call failed.
  return ExchangeDcAttribute(hdc, &detail::DeviceContext::textColour, colour);
}

COLORREF SetBkColor(HDC hdc, COLORREF colour) {
  return ExchangeDcAttribute(hdc, &detail::DeviceContext::backColour, colour);
}

int SetBkMode(HDC hdc, int mode) { return ExchangeDcAttribute(hdc, &detail::DeviceContext::backMode, mode); }

BOOL TextOut(HDC hdc, int x, int y, const std::string& text, int length) {
  detail::DeviceContext* dc = FindDc(hdc);
  if (!dc) return 0;
  std::size_t n = length < 0 ? text.size() : static_cast<std::size_t>(length);
  if (n > text.size()) n = text.size();
  std::string shown = text.substr(0, n);
  // Text ends at the first zero character even if the length reaches beyond it.
  std::size_t nul = shown.find('\0');
  if (nul != std::string::npos) shown.resize(nul);
  SIZE extent;
  GetTextExtentPoint(hdc, shown, -1, &extent);
  DrawEntry e;
  e.kind = DrawEntry::Kind::Text;
  e.hwnd = dc->hwnd;
  e.rect = RECT{x, y, x + extent.cx, y + extent.cy};
  e.text = shown;
  e.textColour = dc->textColour;
  e.backColour = dc->backColour;
  Log(e);
  // The cells advance by one per character whatever the font, while the logged rectangle uses the
  // font's width, so the two can differ for large fonts. Text outside the surface is still logged.
  WriteCells(*dc, x, y, shown);
  WriteTranscript("paint " + std::to_string(dc->hwnd) + " " + std::to_string(x) + "," + std::to_string(y) +
                  " " + QuoteUiText(shown));
  return 1;
}

namespace {

// Drops single '&' (a mnemonic mark) and turns "&&" into '&'.
std::string WithoutPrefixes(const std::string& s) {
  // "&File" becomes "File" and "A && B" becomes "A & B"; a lone '&' at the end disappears.
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&') {
      if (i + 1 < s.size() && s[i + 1] == '&') {
        out += '&';
        ++i;
      }
      continue;
    }
    out += s[i];
  }
  return out;
}

// Works in two passes: first line breaks and tabs, then wrapping of lines longer than maxChars.
// The wrap happens only with DT_WORDBREAK, without DT_SINGLELINE and with a positive width.
std::vector<std::string> BreakLines(const std::string& text, UINT format, int maxChars) {
  std::vector<std::string> lines;
  std::string current;
  auto flush = [&] {
    lines.push_back(current);
    current.clear();
  };
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n' && !(format & DT_SINGLELINE)) {
      flush();
      continue;
    }
    if (c == '\n') c = ' ';
    if (c == '\t' && (format & DT_EXPANDTABS)) {
      // Adds at least one space and goes on to the next multiple of 8: after "ab" the line grows
      // to 8, and a line already 8 long grows to 16.
      do current += ' ';
      while (current.size() % 8);
      continue;
    }
    current += c;
  }
  // Flushes even when nothing is left, so empty text counts as one line and still has a height.
  flush();
  if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE) || maxChars <= 0) return lines;
  std::vector<std::string> wrapped;
  for (const std::string& line : lines) {
    std::string rest = line;
    while (static_cast<int>(rest.size()) > maxChars) {
      // The search includes position maxChars, since a space just past the limit lets the word
      // before it fit: "hello world" at 5 is cut into "hello" and "world".
      std::size_t cut = rest.rfind(' ', static_cast<std::size_t>(maxChars));
      // A word longer than the line is cut hard at maxChars. This also rules out a cut at 0, which
      // would add an empty line.
      if (cut == std::string::npos || cut == 0) cut = static_cast<std::size_t>(maxChars);
      wrapped.push_back(rest.substr(0, cut));
      rest = rest.substr(cut);
      while (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    }
    wrapped.push_back(rest);
  }
  return wrapped;
}

}  // namespace

int DrawText(HDC hdc, const std::string& text, int length, RECT* rect, UINT format) {
  detail::DeviceContext* dc = FindDc(hdc);
  if (!dc || !rect) return 0;
  std::size_t n = length < 0 ? text.size() : static_cast<std::size_t>(length);
  if (n > text.size()) n = text.size();
  std::string body = text.substr(0, n);
  // Marks are removed before breaking, so only characters that will be shown count towards the
  // width.
  if (!(format & DT_NOPREFIX)) body = WithoutPrefixes(body);
  const detail::FontRecord& f = FontOf(dc);
  const int width = rect->right - rect->left;
  std::vector<std::string> lines = BreakLines(body, format, f.width > 0 ? width / f.width : 0);
  const int height = static_cast<int>(lines.size()) * f.height;
  // Only measures: the rectangle is shrunk or grown to the text and nothing is drawn or logged.
  // The width it had on entry still decides the wrapping.
  if (format & DT_CALCRECT) {
    int widest = 0;
    for (const std::string& l : lines) widest = std::max(widest, static_cast<int>(l.size()) * f.width);
    rect->right = rect->left + widest;
    rect->bottom = rect->top + height;
    return height;
  }
  int y = rect->top;
  if (format & DT_SINGLELINE) {
    // Vertical placing applies to single lines alone. In a box 20 high, a font of height 16 starts
    // 2 pixels down; DT_BOTTOM wins if both flags are set.
    if (format & DT_VCENTER) y = rect->top + (rect->bottom - rect->top - f.height) / 2;
    if (format & DT_BOTTOM) y = rect->bottom - f.height;
  }
  for (const std::string& l : lines) {
    int w = static_cast<int>(l.size()) * f.width;
    int x = rect->left;
    if (format & DT_CENTER) x = rect->left + (width - w) / 2;
    if (format & DT_RIGHT) x = rect->right - w;
    // An empty line draws nothing but still moves y down.
    if (!l.empty()) TextOut(hdc, x, y, l, -1);
    y += f.height;
  }
  return height;
}

namespace {

// Logs a fill or a frame of `rect` with `brush`; the context drawn on, or null (nothing
// logged) for an unknown context or no rectangle.
detail::DeviceContext* LogBrushedRect(HDC hdc, const RECT* rect, HBRUSH brush, DrawEntry::Kind kind) {
  detail::DeviceContext* dc = FindDc(hdc);
  if (!dc || !rect) return nullptr;
  DrawEntry e;
  e.kind = kind;
  e.hwnd = dc->hwnd;
  e.rect = *rect;
  e.brush = brush;
  e.backColour = BrushColour(brush);
  Log(e);
  return dc;
}

}  // namespace

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  detail::DeviceContext* dc = LogBrushedRect(hdc, rect, brush, DrawEntry::Kind::Fill);
  if (!dc) return 0;
  BlankCells(dc->hwnd, *rect, BrushColour(brush));
  return 1;
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  detail::DeviceContext* dc = LogBrushedRect(hdc, rect, brush, DrawEntry::Kind::Frame);
  if (!dc) return 0;
  MarkFrame(dc->hwnd, *rect, BrushColour(brush));
  return 1;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  detail::DeviceContext* dc = FindDc(hdc);
  if (!dc) return 0;
  DrawEntry e;
  e.kind = DrawEntry::Kind::Rectangle;
  e.hwnd = dc->hwnd;
  e.rect = RECT{left, top, right, bottom};
  e.brush = dc->brush;
  Log(e);
  // The outline takes the context's text colour, unlike FrameRect, which uses the brush. Here the
  // brush goes into the log entry only.
  MarkFrame(dc->hwnd, e.rect, dc->textColour);
  return 1;
}

void InvertRect(HDC hdc, const RECT* rect) {
  detail::DeviceContext* dc = FindDc(hdc);
  if (!dc || !rect) return;
  DrawEntry e;
  e.kind = DrawEntry::Kind::Invert;
  e.hwnd = dc->hwnd;
  e.rect = *rect;
  Log(e);
  // Swaps the two colours of each cell touched, so inverting the same rectangle again brings them
  // back.
  ForCellsUnder(dc->hwnd, *rect, [](char&, detail::CellStyle& style, int, int) {
    std::swap(style.text, style.back);
    style.painted = true;
  });
}

BOOL MoveTo(HDC hdc, int x, int y) {
  detail::DeviceContext* dc = FindDc(hdc);
  if (!dc) return 0;
  dc->pen = POINT{x, y};
  return 1;
}

BOOL LineTo(HDC hdc, int x, int y) {
  detail::DeviceContext* dc = FindDc(hdc);
  if (!dc) return 0;
  DrawEntry e;
  e.kind = DrawEntry::Kind::Line;
  e.hwnd = dc->hwnd;
  // Holds the start and end points in drawing order, so right may be less than left.
  e.rect = RECT{dc->pen.x, dc->pen.y, x, y};
  Log(e);
  // Straight lines are kept as frame lines of the cells they cross.
  const POINT from = dc->pen;
  // Slanted lines are logged but leave no mark in the cells.
  if (from.y == y || from.x == x) {
    // One is added because the far edges are exclusive; otherwise a line starting on a cell border
    // would cover no cell. From 10,40 to 50,40 the rectangle is 10,40,51,41.
    RECT line{std::min(from.x, x), std::min(from.y, y), std::max(from.x, x) + 1, std::max(from.y, y) + 1};
    const std::uint8_t edge = from.y == y ? detail::kEdgeTop : detail::kEdgeLeft;
    ForCellsUnder(dc->hwnd, line, [&](char&, detail::CellStyle& style, int, int) {
      style.edges |= edge;
      style.text = dc->textColour;
      style.painted = true;
    });
  }
  // The end becomes the next start, so consecutive calls draw a connected path.
  dc->pen = POINT{x, y};
  return 1;
}

// Only records the area and paints nothing. Areas add up to one bounding rectangle, and a request
// to erase stays set even if a later call does not ask for it.
void InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  detail::Window* w = Find(hwnd);
  if (!w) return;
  SIZE c = detail::ClientSize(*w);
  RECT r = rect ? *rect : RECT{0, 0, c.cx, c.cy};
  w->update = w->hasUpdate ? Union(w->update, r) : r;
  w->hasUpdate = true;
  if (erase) w->eraseUpdate = true;
}

// A window keeps a single update rectangle, and this drops it entirely, whatever rectangle is
// passed.
void ValidateRect(HWND hwnd, const RECT*) {
  detail::Window* w = Find(hwnd);
  if (!w) return;
  w->hasUpdate = false;
  w->eraseUpdate = false;
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL) {
  detail::Window* w = Find(hwnd);
  if (!w || !w->hasUpdate) {
    if (rect) *rect = RECT{};
    return 0;
  }
  if (rect) *rect = w->update;
  return 1;
}

void UpdateWindow(HWND hwnd) {
  detail::Window* w = Find(hwnd);
  // The update is not cleared here but by BeginPaint or ValidateRect. For a hidden window it
  // simply stays pending.
  if (w && w->hasUpdate && IsWindowVisible(hwnd)) SendMessage(hwnd, WM_PAINT, 0, 0);
}

void ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scrollRect, const RECT*) {
  detail::Window* w = Find(hwnd);
  if (!w) return;
  SIZE c = detail::ClientSize(*w);
  DrawEntry e;
  e.kind = DrawEntry::Kind::Scroll;
  e.hwnd = hwnd;
  // The fields are reused for the log: left and top hold the distances, right and bottom the
  // client size.
  e.rect = RECT{dx, dy, c.cx, c.cy};
  Log(e);
  // Move the cells, blank what was uncovered and ask for it to be painted.
  const int rows = static_cast<int>(w->surface.size());
  // Cells move by whole steps; a distance smaller than one cell leaves them in place. With dr =
  // -2, row 0 takes its content from row 2.
  const int dr = dy / kCellHeight, dcol = dx / kCellWidth;
  // The moves are written into copies, because reading and writing the same surface would pick up
  // cells already overwritten.
  std::vector<std::string> moved = w->surface;
  std::vector<std::vector<detail::CellStyle>> movedStyles = w->cellStyles;
  for (int r = 0; r < rows; ++r) {
    std::string& line = moved[static_cast<std::size_t>(r)];
    int from = r - dr;
    const int cols = static_cast<int>(line.size());
    for (int col = 0; col < cols; ++col) {
      int fc = col - dcol;
      bool inside = from >= 0 && from < rows && fc >= 0 && fc < cols;
      const auto at = static_cast<std::size_t>(col);
      // These casts may wrap for a negative source, but the results are used only when inside is
      // true.
      const auto source = static_cast<std::size_t>(from), sourceCol = static_cast<std::size_t>(fc);
      line[at] = inside ? w->surface[source][sourceCol] : ' ';
      movedStyles[static_cast<std::size_t>(r)][at] = inside ? w->cellStyles[source][sourceCol] : detail::CellStyle{};
    }
  }
  w->surface = moved;
  w->cellStyles = movedStyles;
  if (dy < 0) {
    // Scrolling up uncovers the bottom: with dy = -32 and a client height of 200 the band runs
    // from 168 to 200. Scrolling both ways joins the two bands into one bounding rectangle.
    RECT band{0, c.cy + dy, c.cx, c.cy};
    InvalidateRect(hwnd, &band, 1);
  } else if (dy > 0) {
    RECT band{0, 0, c.cx, dy};
    InvalidateRect(hwnd, &band, 1);
  }
  if (dx < 0) {
    RECT band{c.cx + dx, 0, c.cx, c.cy};
    InvalidateRect(hwnd, &band, 1);
  } else if (dx > 0) {
    RECT band{0, 0, dx, c.cy};
    InvalidateRect(hwnd, &band, 1);
  }
  // Child windows move along only when the whole client area scrolls. Each is looked up again in
  // the loop, since moving one can run code that destroys another.
  if (!scrollRect) {
    for (HWND child : ChildWindows(hwnd)) {
      detail::Window* k = Find(child);
      if (!k) continue;
      MoveWindow(child, k->rect.left + dx, k->rect.top + dy, k->rect.right - k->rect.left,
                 k->rect.bottom - k->rect.top, 1);
    }
  }
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
  detail::ScrollState* s = BarOf(hwnd, bar);
  if (!s) return 0;
  int old = s->pos;
  // Keeps the position within the range: 15 in a range of 0 to 10 is stored as 10. The answer is
  // the position before the call.
  if (pos < s->min) pos = s->min;
  if (pos > s->max) pos = s->max;
  s->pos = pos;
  if (redraw && bar == SB_CTL) InvalidateRect(hwnd, nullptr, 1);
  return old;
}

int GetScrollPos(HWND hwnd, int bar) {
  detail::ScrollState* s = BarOf(hwnd, bar);
  return s ? s->pos : 0;
}

void SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw) {
  detail::ScrollState* s = BarOf(hwnd, bar);
  if (!s) return;
  s->min = minPos;
  s->max = maxPos;
  // The position is fitted to the new range before the bar is shown or hidden, because that can
  // send WM_SIZE and its handler may read the bar. The state is not touched after that.
  if (s->pos < minPos) s->pos = minPos;
  if (s->pos > maxPos) s->pos = maxPos;
  // A window's own bar disappears with an empty range and comes back with a real one.
  if (bar != SB_CTL) SetBarShown(hwnd, bar, minPos != maxPos);
  if (redraw && bar == SB_CTL) InvalidateRect(hwnd, nullptr, 1);
}

void GetScrollRange(HWND hwnd, int bar, int* minPos, int* maxPos) {
  detail::ScrollState* s = BarOf(hwnd, bar);
  if (minPos) *minPos = s ? s->min : 0;
  if (maxPos) *maxPos = s ? s->max : 0;
}

void ShowScrollBar(HWND hwnd, int bar, BOOL show) {
  if (bar == SB_CTL) {
    // For SB_CTL the handle is the scroll bar window itself, so it is shown or hidden as a whole;
    // other bars are style bits of their window.
    ShowWindow(hwnd, show ? SW_SHOWNA : SW_HIDE);
    return;
  }
  SetBarShown(hwnd, bar, show != 0);
}

// Answers the live log, not a copy: later drawing adds to it and ClearDrawLog empties it under the
// caller.
const std::vector<DrawEntry>& DrawLog() { return Sys().drawLog; }

void ClearDrawLog() { Sys().drawLog.clear(); }

// Answers a copy of the characters, so later drawing does not change it; an unknown window gives
// no rows.
std::vector<std::string> SurfaceRows(HWND hwnd) {
  detail::Window* w = Find(hwnd);
  return w ? w->surface : std::vector<std::string>{};
}

}  // namespace ql::winsys
