// The client's key model, inherited from text screens: code asks for the next key and gets
// one number, a KeyCode, for a key press, a typed character, a menu command, a mouse click or
// the end of a wait. A typed character is its own code; keys without a character follow the
// table below (any other such key gives its virtual-key code).
#pragma once

#include <cstdint>

#include "platform/winsys/types.h"

namespace ql::winclient {

namespace key {
inline constexpr int kBackspace = 8;
inline constexpr int kTab = 9;
inline constexpr int kEnter = 13;
inline constexpr int kEsc = 27;
inline constexpr int kSpace = 32;
inline constexpr int kF1 = 128;
inline constexpr int kF3 = 130;
inline constexpr int kF4 = 131;
inline constexpr int kF7 = 134;
inline constexpr int kF10 = 137;
inline constexpr int kF12 = 139;
inline constexpr int kHome = 140;
inline constexpr int kUp = 141;
inline constexpr int kPgUp = 142;
inline constexpr int kShiftTab = 143;
inline constexpr int kLeft = 144;
inline constexpr int kRight = 147;
inline constexpr int kEnd = 148;
inline constexpr int kDown = 149;
inline constexpr int kPgDn = 150;
inline constexpr int kIns = 151;
inline constexpr int kDel = 152;
inline constexpr int kCtrlF1 = 153;
inline constexpr int kCtrlF4 = 154;
inline constexpr int kCtrlLeft = 155;
inline constexpr int kCtrlRight = 156;
inline constexpr int kCtrlPgDn = 158;
// Mouse and window events.
inline constexpr int kDoubleClickList = 16;
inline constexpr int kDragInList = 17;
inline constexpr int kButtonDown = 18;
inline constexpr int kButtonUp = 20;
inline constexpr int kClickFromField = 23;
}  // namespace key

// waiting 1: answers the next code; waiting 0: answers 0 as soon as any key, click or time-out
// has happened (having dispatched it). A time-out (SetKeyTimeout) ends either with 0.
int ReadKeyEvent(int waiting);
int GetKey();

// A deadline in seconds of the clock: in the future it starts a 1-second timer (id 1); one
// that has passed counts as none; 0 stops the timer.
void SetKeyTimeout(std::int64_t deadline);

// The code of a key-down without a character, by the table (Shift and Ctrl as the layer saw
// them); 0 for the modifier keys themselves.
int MapVirtualKey(unsigned vk, bool shift, bool ctrl);

// The last click the key model turned into a code: the window and the point in its client
// area.
struct ClickPoint {
  winsys::HWND window = 0;
  winsys::POINT point;
};
ClickPoint LastClick();

// Back to a fresh process (flags, deadline, last click). For tests.
void ResetKeyModel();

}  // namespace ql::winclient
