// The state of the one button bar of a program, shared by the bar's and its buttons' code.
#pragma once

#include <vector>

#include "previewer/button_bar.h"

namespace ql::previewer::bar {

inline constexpr char kBarClass[] = "QuilsysBBarClass";
inline constexpr char kButtonClass[] = "QuilsysBBarBtnClass";

struct BarState {
  BarHost host;
  winsys::HWND window = 0;
  int kind = -1;  // the kind the bar was built for
  int style = 2;
  int buttonHeight = 36;
  bool registeredClasses = false;
  std::vector<BarButtonEntry> entries;
  int dragFrom = -1;  // position of the button dragged in customisation
  winsys::HFONT labelFont = 0;  // made at the first label drawn
};

BarState& State();
int CurrentCommand();
bool Customising();
// The entry of a button window, or null.
BarButtonEntry* EntryOf(winsys::HWND button);
int PositionOf(winsys::HWND button);

}  // namespace ql::previewer::bar
