/*
 * Turns colours and characters into what the terminal can show, and typed characters back into
 * bytes. The functions keep no state and work from two constant tables, so they can be called in
 * any order. The table for bytes 0x80 to 0x9F serves both directions, by index one way and by
 * search the other.
 */
#include "platform/winsys/terminal_palette.h"

namespace ql::winsys::detail {

namespace {

// The position in this table is the colour number returned.
constexpr COLORREF kPalette[16] = {
    RGB(0, 0, 0),       RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(128, 128, 0),
    RGB(0, 0, 128),     RGB(128, 0, 128), RGB(0, 128, 128), RGB(192, 192, 192),
    RGB(128, 128, 128), RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(255, 255, 0),
    RGB(0, 0, 255),     RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255)};

// 0x80 to 0x9F of Windows-1252; 0 where the code page leaves the byte undefined.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// A COLORREF holds red in the lowest byte, then green, then blue.
int Channel(COLORREF c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

}  // namespace

// Smallest squared distance over the three channels; on a tie the lower index stays. RGB(200, 0,
// 0) is 72 * 72 = 5184 from entry 1 and 55 * 55 = 3025 from entry 9, so it becomes 9.
std::uint8_t PaletteIndex(COLORREF colour) {
  std::uint8_t best = 0;
  long bestDistance = -1;
  for (std::uint8_t i = 0; i < 16; ++i) {
    long d = 0;
    for (int shift : {0, 8, 16}) {
      const long delta = Channel(colour, shift) - Channel(kPalette[i], shift);
      d += delta * delta;
    }
    if (bestDistance < 0 || d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

// Control bytes become spaces and undefined bytes '?', so each byte still fills one cell.
char32_t AnsiToUnicode(unsigned char c) {
  if (c < 0x20 || c == 0x7F) return U' ';
  if (c >= 0x80 && c < 0xA0) return kHighControls[c - 0x80] ? kHighControls[c - 0x80] : U'?';
  return c;
}

int UnicodeToAnsi(char32_t c) {
  if ((c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  // Zero entries are passed over; otherwise character 0 would match the first undefined byte.
  for (int i = 0; i < 32; ++i)
    if (kHighControls[i] && kHighControls[i] == c) return 0x80 + i;
  return -1;
}

}  // namespace ql::winsys::detail
