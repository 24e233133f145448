// Case of the single-byte ANSI text that paths and codes are made of.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/char_case.h"

namespace ql::storage {

constexpr char UpperByte(char c) { return core::UpperChar(c); }
constexpr char LowerByte(char c) { return core::LowerChar(c); }

inline void UpperInPlace(std::string& text) {
  for (char& c : text) c = UpperByte(c);
}
inline void LowerInPlace(std::string& text) {
  for (char& c : text) c = LowerByte(c);
}
inline bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (UpperByte(a[i]) != UpperByte(b[i])) return false;
  return true;
}
inline bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

// The text of a fixed-length field: up to its first zero byte, never past its length.
inline std::string FieldText(const std::uint8_t* field, std::size_t length) {
  std::size_t n = 0;
  while (n < length && field[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(field), n);
}

}  // namespace ql::storage
