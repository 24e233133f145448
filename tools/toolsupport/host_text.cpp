/*
 * Converts between UTF-8 and the single-byte text of the program: Windows-1252, or the OEM
 * character set in a DOS build. Towards bytes, each character is decoded, checked and looked up,
 * and the first one that fails ends the conversion with a reason and no partial text. Towards
 * UTF-8 nothing fails; a byte without a character becomes a replacement character or a hex escape.
 */
#include "tools/toolsupport/host_text.h"

#include <cstdio>

#include "core/flavour.h"
#include "platform/dosfs/dosfs.h"

namespace ql::tools {
namespace {

// Windows-1252 bytes 0x80..0x9F and the code points they stand for (0 = no character).
constexpr char32_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::optional<char> AnsiOf(char32_t c) {
  // Outside 0x80..0x9F the byte equals the code point. The rest is searched in the table: U+20AC
  // sits at index 0 and gives 0x80. A zero character returns here, so it never matches an empty
  // slot.
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (int i = 0; i < 32; ++i)
    if (kHighControls[i] == c) return static_cast<char>(0x80 + i);
  return std::nullopt;
}

// The code point of an ANSI byte, 0 for one without a character.
char32_t CodePointOf(unsigned char b) { return b >= 0x80 && b < 0xA0 ? kHighControls[b - 0x80] : b; }

std::string Hex(unsigned char b) {
  char text[8];
  std::snprintf(text, sizeof text, "\\x%02X", b);
  return text;
}

std::string CodePointName(char32_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
  return text;
}

// Decodes one UTF-8 character at `at`; its length, or 0 (with the reason) for a bad one.
std::size_t DecodeUtf8(std::string_view text, std::size_t at, char32_t* c, std::string* why) {
  const auto b = static_cast<unsigned char>(text[at]);
  // The top bits of the first byte give the number of bytes that follow; a continuation byte in
  // first place gives -1. For E2 82 AC that is 2, the mask 0x0F leaves 2, and the two steps below
  // make 0x82 and then 0x20AC.
  const int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
  bool good = extra >= 0 && at + static_cast<std::size_t>(extra) < text.size();
  char32_t value = extra <= 0 ? b : b & (0x3F >> extra);
  for (int k = 1; good && k <= extra; ++k) {
    const auto next = static_cast<unsigned char>(text[at + static_cast<std::size_t>(k)]);
    good = (next & 0xC0) == 0x80;
    value = (value << 6) | (next & 0x3F);
  }
  // Overlong forms and surrogates are no characters.
  static constexpr char32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
  // C0 80 would decode to 0, below the least value 0x80 for two bytes, and is refused; F4 90 80 80
  // would give 0x110000, past the last code point.
  if (good && extra > 0 && (value < kLeast[extra] || (value >= 0xD800 && value <= 0xDFFF) ||
                            value > 0x10FFFF))
    good = false;
  if (!good) {
    if (why) {
      char text[64];
      std::snprintf(text, sizeof text, "byte 0x%02X at position %zu is not UTF-8", b, at + 1);
      *why = text;
    }
    return 0;
  }
  *c = value;
  return static_cast<std::size_t>(extra) + 1;
}

}  // namespace

std::optional<std::string> Utf8ToAnsi(std::string_view utf8, std::string* why) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t c = 0;
    const std::size_t length = DecodeUtf8(utf8, i, &c, why);
    if (length == 0) return std::nullopt;
    const std::optional<char> ansi = AnsiOf(c);
    if (!ansi) {
      if (why)
        *why = "the character \"" + std::string(utf8.substr(i, length)) + "\" (" + CodePointName(c) +
               ") has no place in the Windows character set";
      return std::nullopt;
    }
    out += *ansi;
    i += length;
  }
  return out;
}

std::optional<std::string> Utf8ToProgramText(std::string_view utf8, std::string* why) {
  if (!core::IsDosBuild()) return Utf8ToAnsi(utf8, why);
  // Kept apart so that *why changes only on failure.
  std::string reason;
  std::optional<std::string> oem = dosfs::Utf8ToOem(utf8, &reason);
  if (!oem && why) *why = reason;
  return oem;
}

std::string AnsiToUtf8(std::string_view ansi) {
  std::string out;
  for (char ch : ansi) {
    const char32_t c = CodePointOf(static_cast<unsigned char>(ch));
    // Byte 0x81 has no character and becomes U+FFFD, while a real zero byte stays a zero
    // character.
    dosfs::AppendUtf8(out, c == 0 && ch != 0 ? 0xFFFD : c);
  }
  return out;
}

std::string AnsiToUtf8Escaped(std::string_view ansi) {
  std::string out;
  for (char ch : ansi) {
    const auto b = static_cast<unsigned char>(ch);
    const char32_t c = CodePointOf(b);
    // A line feed comes out as \x0A and byte 0x81 as \x81. A backslash in the input is not
    // escaped, so the result cannot always be turned back.
    if (b < 32 || b == 127 || c == 0)
      out += Hex(b);
    else
      dosfs::AppendUtf8(out, c);
  }
  return out;
}

}  // namespace ql::tools
