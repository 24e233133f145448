// Drawing: device contexts over a window's cell surface, a fixed system font, text and
// rectangles, invalidation and WM_PAINT, screen metrics and system colours.
//
// The screen is QL_SCREEN pixels ("800x600"; default 640x480). The system font is fixed:
// every character cell is 8 pixels wide and 16 high (ascent 13, descent 3, internal leading
// 3, external leading 0); a font made with CreateFont keeps the face but takes the height
// asked for (its width half of it). Dialog base units follow from it (4 x 8 dialog units per
// character cell: one dialog unit is 2 pixels each way).
//
// Every window has a surface of character cells the size of its client area; TextOut and
// DrawText write the cells under the text, FillRect blanks them, ScrollWindow moves them.
// Every drawing call is also kept in the draw log, and every text drawn is a transcript line
// "paint HWND X,Y "TEXT"". The first read of each metric and of each font's metrics is a
// transcript line too ("metric NAME VALUE", "font FACE height=.. width=.. ...").
#pragma once

#include <string>
#include <vector>

#include "platform/winsys/types.h"

namespace ql::winsys {

using COLORREF = DWORD;
constexpr COLORREF RGB(int r, int g, int b) {
  return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}

struct SIZE {
  int cx = 0;
  int cy = 0;
};

struct PAINTSTRUCT {
  HDC hdc = 0;
  BOOL fErase = 0;
  RECT rcPaint;
};

struct TEXTMETRIC {
  int tmHeight = 0;
  int tmAscent = 0;
  int tmDescent = 0;
  int tmInternalLeading = 0;
  int tmExternalLeading = 0;
  int tmAveCharWidth = 0;
  int tmMaxCharWidth = 0;
  int tmWeight = 0;
  std::uint8_t tmPitchAndFamily = 0;
  std::uint8_t tmCharSet = 0;
};

struct LOGFONT {
  int lfHeight = 0;
  int lfWidth = 0;
  int lfWeight = 400;
  std::uint8_t lfItalic = 0;
  std::uint8_t lfQuality = 0;
  std::string lfFaceName;
};

constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;

int GetSystemMetrics(int index);

// Device capabilities of the screen (a 96-dpi, 16-colour display of QL_SCREEN pixels).
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMCOLORS = 24;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
int GetDeviceCaps(HDC hdc, int index);
// a * b / c rounded, -1 when c is 0 (as the old helper answered).
int MulDiv(int a, int b, int c);
COLORREF GetSysColor(int index);
// The screen size of QL_SCREEN, read once (ResetWindowSystem reads it again).
SIZE ScreenSize();

// Device contexts. A DC of window 0 draws on the screen (logged, no surface).
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC hdc);
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
void EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
HWND WindowFromDC(HDC hdc);

HGDIOBJ GetStockObject(int object);
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
HBRUSH CreateSolidBrush(COLORREF colour);
HFONT CreateFontIndirect(const LOGFONT& font);
HFONT CreateFont(int height, int width, int weight, const std::string& face);
BOOL GetTextMetrics(HDC hdc, TEXTMETRIC* tm);
BOOL GetTextExtentPoint(HDC hdc, const std::string& text, int length, SIZE* size);
// The 16-bit form: MAKELONG(width, height).
DWORD GetTextExtent(HDC hdc, const std::string& text, int length);
COLORREF SetTextColor(HDC hdc, COLORREF colour);
COLORREF SetBkColor(HDC hdc, COLORREF colour);
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
int SetBkMode(HDC hdc, int mode);

BOOL TextOut(HDC hdc, int x, int y, const std::string& text, int length);
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_BOTTOM = 0x0008;
constexpr UINT DT_WORDBREAK = 0x0010;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_EXPANDTABS = 0x0040;
constexpr UINT DT_NOCLIP = 0x0100;
constexpr UINT DT_CALCRECT = 0x0400;
constexpr UINT DT_NOPREFIX = 0x0800;
// Lines at LF (and words wrapped with DT_WORDBREAK); '&' marks a mnemonic unless
// DT_NOPREFIX ("&&" is one '&'). Answers the height drawn.
int DrawText(HDC hdc, const std::string& text, int length, RECT* rect, UINT format);
int FillRect(HDC hdc, const RECT* rect, HBRUSH brush);
int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush);
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
void InvertRect(HDC hdc, const RECT* rect);
BOOL MoveTo(HDC hdc, int x, int y);
BOOL LineTo(HDC hdc, int x, int y);

// Invalidation and painting.
void InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
void ValidateRect(HWND hwnd, const RECT* rect);
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase);
// Sends WM_PAINT now when the window has an update area.
void UpdateWindow(HWND hwnd);
void ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scrollRect, const RECT* clipRect);

// Scroll bars of a window (SB_HORZ, SB_VERT) or of a scroll bar control (SB_CTL).
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);
int GetScrollPos(HWND hwnd, int bar);
void SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw);
void GetScrollRange(HWND hwnd, int bar, int* minPos, int* maxPos);
void ShowScrollBar(HWND hwnd, int bar, BOOL show);

// The draw log: every drawing call, in order.
struct DrawEntry {
  enum class Kind { Text, Fill, Frame, Rectangle, Invert, Line, Scroll, Bitmap };
  Kind kind = Kind::Text;
  HWND hwnd = 0;
  RECT rect;            // text: x, y of the start and the extent
  std::string text;     // text entries
  COLORREF textColour = 0;
  COLORREF backColour = 0;
  HBRUSH brush = 0;
};
const std::vector<DrawEntry>& DrawLog();
void ClearDrawLog();
// The rows of a window's cell surface (client height / 16 rows of client width / 8 cells).
std::vector<std::string> SurfaceRows(HWND hwnd);

}  // namespace ql::winsys
