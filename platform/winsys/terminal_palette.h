// The terminal's colours and characters for what the programs draw: a colour becomes the
// nearest of the 16 standard terminal colours (in the terminal's order: 0 black, 1 red,
// 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 light grey, then 8 to 15 their bright
// forms, 8 dark grey and 15 white), and a Windows-1252 byte the Unicode character it stands for.
#pragma once

#include <cstdint>

#include "platform/winsys/gdi.h"

namespace ql::winsys::detail {

std::uint8_t PaletteIndex(COLORREF colour);
char32_t AnsiToUnicode(unsigned char c);
// The Windows-1252 byte of a character, or -1 when the code page has none.
int UnicodeToAnsi(char32_t c);

}  // namespace ql::winsys::detail
