// The text console of the DOS utilities: keys read one at a time without echo, the cursor
// placed on the screen, and text written in the OEM code page shown as UTF-8.
//
// Keys come from standard input. On a terminal it is switched to raw input (no echo, no line
// editing) while a RawKeyboard lives, or else for each read, and put back afterwards. Otherwise the input is read as lines, so that
// scripts and tests can answer a prompt: each character of a line is a key, the line end is
// Enter, a byte 27 is Escape and the end of the input answers Escape. Either way input is
// UTF-8 and keys are answered as OEM bytes of the global code page; nothing read is echoed.
#pragma once

#include <string_view>

namespace ql::console {

inline constexpr int kKeyBackspace = 8;
inline constexpr int kKeyEnter = 13;
inline constexpr int kKeyEscape = 27;
// A key that is no character: a cursor or function key, or a character the code page lacks.
inline constexpr int kKeyOther = 256;

// Holds a terminal on standard input in raw input while it lives, so that nothing typed
// during a prompt is echoed, not even between two reads. Nothing happens without a terminal.
class RawKeyboard {
 public:
  RawKeyboard();
  ~RawKeyboard();
  RawKeyboard(const RawKeyboard&) = delete;
  RawKeyboard& operator=(const RawKeyboard&) = delete;

 private:
  bool active_ = false;
};

// The next key: an OEM byte (1..255) or one of the codes above.
int ReadKey();

// The next key when one is waiting, else 0 at once (also at the end of the input), so that
// a long run can look for a key press between steps without stopping.
int PollKey();

// Writes OEM text to standard output as UTF-8 (at once, unbuffered).
void Write(std::string_view oemText);

// Puts the cursor at a column and row of the screen, counted from 1 as the DOS screen is.
// Only a terminal has a cursor: written elsewhere, the call shows nothing.
void MoveCursor(int column, int row);

// The video mode the screen stands for: 7 (a monochrome adapter) when the terminal type is
// one without colours ("dumb", or a name ending in "-mono" or "-m"), else 3 (colour text).
int VideoMode();

}  // namespace ql::console
