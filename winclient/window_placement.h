// Where a new text window goes on the screen: its class and style by type, its pixel size
// and position from the cell metrics, and the fitting into the room the frame leaves between
// the button bar and the status line.
#pragma once

#include <string>

#include "platform/winsys/types.h"

namespace ql::winclient {

struct TextWindow;

struct WindowClassAndStyle {
  std::string className;
  winsys::DWORD style = 0;
  bool child = false;  // placed in the frame's client area (else a pop-up, in screen coordinates)
};

WindowClassAndStyle ClassAndStyleOf(int type);

struct Placement {
  winsys::HWND parent = 0;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The pixel rectangle of a new window (its descriptor holds type, cells, style and row
// offset); a main screen's width and height in cells are taken from its pixel size.
Placement PlaceNewWindow(TextWindow& window, bool child);

// The pixels the frame keeps for the button bar at the top and the status line at the bottom
// in the current state.
int ButtonBarReserve(int type);
int StatusLineReserve();

}  // namespace ql::winclient
