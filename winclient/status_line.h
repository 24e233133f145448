// The status line under a main screen (two text fields, a line above them and the two buttons
// of the field loop), the next/previous bar of the profile screen, the row buttons of the list
// state, the screen brushes, and the scroll bars of main screens.
//
// Status line, at y with width w, s = 1 in program state 16 (else 0), w1 = w/2 - 128,
// w2 = w/2 + 50s - 60: the line at 0,y w x 2; the status window at 0,y+2 w x 18; field 1's
// frame at 6,0 w1 x 18 and text at 7,1 (w1-2) x 16; field 2's frame at w1+12,0 w2 x 18 and
// text at w1+13,1 (w2-2) x 16; button 1256 at w+50s-166,0 and 1257 at w+25s-84,0, 53 wide in
// state 16 (else 78), 18 high.
//
// Next/previous bar, a = 2(w/7), b = 5(w/7), c = (3(w/7) - 40)/3, d = (a - 32)/2: the bar at
// 0,y w x 27; its line 0,0 w x 2; separators at a-1 and b-1, 1, 2 x 26; the position text at
// 6,6 (a-48) x 17; the bitmap buttons at a-40, 26 x 13, y 1 (next) and 14 (previous); 1269
// at a+12,3 and 1270 at a+c+20,3, c x 23; 1256 at b+12,3 and 1257 at b+d+20,3, d x 23.
#pragma once

#include <string>

#include "platform/winsys/types.h"

namespace ql::winclient {

struct TextWindow;

inline constexpr int kStatusLineHeight = 20;
inline constexpr int kNextPrevBarHeight = 27;

void CreateStatusLine();
void DestroyStatusLine();
void LayoutStatusLine(int y, int width, bool repaint);
// Left and right fields; a null text changes nothing.
void SetStatusText(const char* text);
void SetStatusHelp(const char* text);
std::string StatusText();
std::string StatusHelp();
// The right field: string 2224 and the names of the search scope (context item 28), or empty.
void ShowScopeInStatus(bool show);
// The buttons 1256 and 1257 of the status line show while the count is above 0.
void AdjustStatusBarCount(int delta);

void CreateNextPrevBar();
void DestroyNextPrevBar();
void LayoutNextPrevBar(int y, int width, bool repaint);
// Enables the bar's buttons from the field entry, the command and the current result list.
void UpdateBarButtons();

// Row buttons 1262..1266 along the top of a main screen or a type-12 window (state 41).
void ShowRowButtons(TextWindow* window, bool show, int type);

void MakeScreenBrushes();
void DeleteScreenBrushes();

void UpdateScreenScrollBars(TextWindow* window);
void RectScreenToClient(winsys::HWND window, winsys::RECT* rect);
void RectClientToScreen(winsys::HWND window, winsys::RECT* rect);
// Activates or deactivates a window's caption; always answers 1 (an enumeration callback).
winsys::BOOL RedrawCaption(winsys::HWND window, winsys::LPARAM active);

}  // namespace ql::winclient
