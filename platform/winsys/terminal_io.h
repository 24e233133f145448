// The terminal itself, through ncurses (wide-character build): taking it over, giving it
// back exactly as it was on every way out (a normal end, std::exit, a fatal signal), drawing
// a screen image, and reading keys, the mouse and changes of its size.
//
// While the terminal is taken, what the process writes to standard error is kept aside and
// written out once the terminal is given back, so no message is lost under the drawn screen.
#pragma once

#include "platform/winsys/screen_image.h"
#include "platform/winsys/ui_script.h"

namespace ql::winsys::detail {

struct TerminalEvent {
  enum class Kind { Key, Character, Mouse, Resize };
  enum class Button { Left, Right, WheelUp, WheelDown };
  Kind kind = Kind::Key;
  ScriptKey key;               // Key: a virtual key with the modifiers held
  char32_t character = 0;      // Character: what was typed; key.alt when Alt was held
  int col = 0;                 // Mouse
  int row = 0;
  Button button = Button::Left;
  bool pressed = true;         // Mouse: press or release
};

// True when standard input and output are a terminal of a known type (checked once).
bool TerminalUsable();
// The terminal's size in cells now.
bool TerminalCells(int* cols, int* rows);
// Takes the terminal; false when it cannot be set up. Later calls answer true at once.
bool OpenTerminal();
bool IsTerminalOpen();
// Gives the terminal back as it was; does nothing when it is not taken.
void CloseTerminal();
void ShowScreenImage(const ScreenImage& image);
// Waits at most timeoutMs (-1: without end) for input, then takes one event; false when
// none came in time.
bool ReadTerminalEvent(TerminalEvent* event, int timeoutMs);
void RingTerminalBell();

}  // namespace ql::winsys::detail
