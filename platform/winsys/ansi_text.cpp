/*
 * Folds single bytes of Windows-1252 to one case by fixed offsets, without asking the system
 * locale. The string functions run the per-character ones over their own copy of the text, and
 * comparison goes through the upper-case form, so equality and sort order follow the same folding.
 */
#include "platform/winsys/ansi_text.h"

namespace ql::winsys {

char AnsiUpperChar(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (u >= 'a' && u <= 'z') return static_cast<char>(u - 32);
  // 0xF7 is the division sign and 0xD7 the multiplication sign; they sit 32 apart among the
  // letters but are no case pair.
  if (u >= 0xE0 && u <= 0xFE && u != 0xF7) return static_cast<char>(u - 32);
  if (u == 0x9A || u == 0x9C || u == 0x9E) return static_cast<char>(u - 16);  // š œ ž
  if (u == 0xFF) return static_cast<char>(0x9F);                              // ÿ
  return c;
}

char AnsiLowerChar(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (u >= 'A' && u <= 'Z') return static_cast<char>(u + 32);
  if (u >= 0xC0 && u <= 0xDE && u != 0xD7) return static_cast<char>(u + 32);
  if (u == 0x8A || u == 0x8C || u == 0x8E) return static_cast<char>(u + 16);
  if (u == 0x9F) return static_cast<char>(0xFF);
  return c;
}

std::string AnsiUpper(std::string text) {
  for (char& c : text) c = AnsiUpperChar(c);
  return text;
}

std::string AnsiLower(std::string text) {
  for (char& c : text) c = AnsiLowerChar(c);
  return text;
}

int CompareNoCase(const std::string& a, const std::string& b) {
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Unsigned bytes put accented letters after ASCII; a signed char would sort them first.
    unsigned char x = static_cast<unsigned char>(AnsiUpperChar(a[i]));
    unsigned char y = static_cast<unsigned char>(AnsiUpperChar(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool EqualsNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

}  // namespace ql::winsys
