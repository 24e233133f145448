// Case mapping and character classes of the ANSI (Latin-1) character set. 247 (division sign)
// and 255 (y diaeresis) have no case partner; 223 (sharp s) has no capital.
#pragma once

#include <cstdint>

namespace ql::core {

constexpr std::uint8_t UpperChar(std::uint8_t c) {
  if ((c >= 97 && c <= 122) || (c >= 224 && c <= 246) || (c >= 248 && c <= 254))
    return static_cast<std::uint8_t>(c - 32);
  return c;
}
constexpr std::uint8_t LowerChar(std::uint8_t c) {
  if ((c >= 65 && c <= 90) || (c >= 192 && c <= 214) || (c >= 216 && c <= 222))
    return static_cast<std::uint8_t>(c + 32);
  return c;
}
constexpr char UpperChar(char c) {
  return static_cast<char>(UpperChar(static_cast<std::uint8_t>(c)));
}
constexpr char LowerChar(char c) {
  return static_cast<char>(LowerChar(static_cast<std::uint8_t>(c)));
}

constexpr bool IsAlphaChar(std::uint8_t c) {
  return (c >= 65 && c <= 90) || (c >= 97 && c <= 122) || (c >= 192 && c <= 214) ||
         (c >= 216 && c <= 246) || c >= 248;
}
constexpr bool IsAlnumChar(std::uint8_t c) { return IsAlphaChar(c) || (c >= 48 && c <= 57); }
constexpr bool IsUpperChar(std::uint8_t c) {
  return (c >= 65 && c <= 90) || (c >= 192 && c <= 214) || (c >= 216 && c <= 223);
}
constexpr bool IsLowerChar(std::uint8_t c) {
  return (c >= 97 && c <= 122) || (c >= 224 && c <= 246) || c >= 248;
}
constexpr bool IsPrintChar(std::uint8_t c) {
  return (c >= 32 && c <= 126) || c == 145 || c == 146 || c >= 160;
}

// In place up to the terminator; a null text answers null.
char* UpperText(char* text);
char* LowerText(char* text);

}  // namespace ql::core
