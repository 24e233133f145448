// The window layer's state, shared by the files of winclient: the frame and the current main
// screen, the open text windows, the current list window and field, the status line and the
// next/previous bar, the menu bar's pop-ups, the screen brushes and fonts. One per process.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/winsys/types.h"
#include "winclient/field_node.h"
#include "winclient/text_window.h"

namespace ql::winclient {

struct StatusLineWindows {
  winsys::HWND topLine = 0;
  winsys::HWND window = 0;
  winsys::HWND frame1 = 0;
  winsys::HWND frame2 = 0;
  winsys::HWND text1 = 0;
  winsys::HWND text2 = 0;
  winsys::HWND ok = 0;      // 1256
  winsys::HWND cancel = 0;  // 1257
  winsys::HFONT fieldFont = 0;
  winsys::HFONT buttonFont = 0;
};

struct NextPrevBarWindows {
  winsys::HWND window = 0;
  winsys::HWND line = 0;
  winsys::HWND separator1 = 0;
  winsys::HWND separator2 = 0;
  winsys::HWND position = 0;
  winsys::HWND next = 0;         // 1268
  winsys::HWND previous = 0;     // 1267
  winsys::HWND greyNext = 0;     // 1272
  winsys::HWND greyPrevious = 0; // 1272
  winsys::HWND step1269 = 0;
  winsys::HWND step1270 = 0;
  winsys::HWND ok = 0;
  winsys::HWND cancel = 0;
};

// The open field pop-up: two windows and the record that describes it.
struct FieldPopup {
  std::array<winsys::HWND, 2> windows{};
  TextWindow* record = nullptr;
};

struct WindowLayer {
  winsys::HWND frame = 0;
  TextWindow* mainScreen = nullptr;
  bool mainScreenExists = false;
  TextWindow* first = nullptr;
  TextWindow* last = nullptr;
  std::vector<winsys::HWND> stack;
  TextWindow* currentWindow = nullptr;  // the field engine's current window
  TextWindow* listWindow = nullptr;     // the window whose row is highlighted
  TextWindow* fieldWindow = nullptr;    // the window of the field being edited
  FieldNode* field = nullptr;           // the field being edited
  FieldNode* pickRequest = nullptr;     // a field whose pick button was clicked: its edit starts with F3
  std::uint8_t* currentRecord = nullptr;  // the record the field engine works on
  int helpMode = 0;                       // 1 F1 help, 2 F3 prompt help for the next command
  std::uint32_t pendingFieldKey = 0;      // what a field control passes to the field loop
  std::uint32_t clickWord = 0;            // a click a field control left for the row selection
  int threeKeys = -1;                     // "3.0 Keys": -1 not read, 1 on, 0 off
  bool tabGivesEnterOnce = false;
  bool insertMode = false;                // the edit cursor is the insert shape
  bool commandsEnabled = false;
  int fieldEntries = 0;                   // nested field entries open
  FieldPopup fieldPopup;
  bool lookupButtonBar = false;
  long controlBytes = 0;                  // control lists allocated so far
  bool windowSizeApplied = false;
  bool deactivated = false;
  winsys::HWND savedFocus = 0;
  std::int64_t indexStopTime = 0;         // seconds; 0 none
  int bottomOf19 = 0;                     // the bottom edge of the last type-19 window
  StatusLineWindows status;
  int statusCount = 0;                    // status-bar buttons shown while above 0
  bool statusSuppressed = false;
  NextPrevBarWindows bar;
  winsys::HMENU menuBar = 0;
  std::vector<winsys::HMENU> popups;      // of the menu bar, for destruction
  std::array<winsys::HBRUSH, 3> brushes{};  // control, list and status-field backgrounds
  winsys::HBRUSH greyBrush = 0;           // lookup lists and bars
  winsys::HFONT screenFont = 0;
  winsys::HFONT boldFont = 0;
};

WindowLayer& Layer();
// The current main screen's window, 0 when there is none.
winsys::HWND MainScreenHandle();

// Forgets every text window (freeing their records) and the layer's state. For tests, after
// the window system was reset.
void ResetWindowLayer();

}  // namespace ql::winclient
