/*
 * Scrambles and unscrambles short texts byte by byte, chaining each byte to the scrambled one
 * before it. The pointer functions and the string functions all end in CredentialScrambler, which
 * copies the source when needed and then works in place. The length stays the same, so the
 * terminating zero keeps its position.
 */
#include "storage/credential_scrambler.h"

#include <cstring>

namespace ql::storage {
namespace {

std::uint8_t RotateLeft3(std::uint8_t b) {
  return static_cast<std::uint8_t>((b << 3) | (b >> 5));
}
std::uint8_t RotateRight3(std::uint8_t b) {
  return static_cast<std::uint8_t>((b >> 3) | (b << 5));
}

// With 0x50 as the scrambled byte before, 'B' (0x42) rotates to 0x12 and becomes 0x12 XOR 0x50 =
// 0x42.
void ScrambleBytes(std::uint8_t* text, std::size_t n) {
  std::uint8_t previous = kScrambleStartValue;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t rotated = RotateLeft3(text[i]);
    text[i] = rotated != previous ? static_cast<std::uint8_t>(rotated ^ previous) : rotated;
    previous = text[i];
  }
}

void UnscrambleBytes(std::uint8_t* text, std::size_t n) {
  std::uint8_t previous = kScrambleStartValue;  // the scrambled byte before, not the result
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t scrambled = text[i];
    // Equal bytes can only come from the uncombined case: r XOR P equals P only when r is 0, and
    // rotating a non-zero byte does not give 0.
    const std::uint8_t rotated =
        scrambled != previous ? static_cast<std::uint8_t>(scrambled ^ previous) : scrambled;
    text[i] = RotateRight3(rotated);
    previous = scrambled;
  }
}

}  // namespace

void CredentialScrambler(const char* source, char* target, ScrambleDirection direction) {
  if (source == nullptr || target == nullptr) return;
  const std::size_t n = std::strlen(source);
  if (target != source) std::memmove(target, source, n + 1);
  auto* bytes = reinterpret_cast<std::uint8_t*>(target);
  if (direction == ScrambleDirection::kScramble)
    ScrambleBytes(bytes, n);
  else
    UnscrambleBytes(bytes, n);
}

void ScrambleCredential(const char* source, char* target) {
  CredentialScrambler(source, target, ScrambleDirection::kScramble);
}

void UnscrambleCredential(const char* source, char* target) {
  CredentialScrambler(source, target, ScrambleDirection::kUnscramble);
}

std::string ScrambleCredential(std::string_view text) {
  // Cut at the first zero, where the pointer version's strlen stops as well.
  std::string out(text.substr(0, text.find('\0')));
  ScrambleCredential(out.c_str(), out.data());
  return out;
}

std::string UnscrambleCredential(std::string_view text) {
  std::string out(text.substr(0, text.find('\0')));
  UnscrambleCredential(out.c_str(), out.data());
  return out;
}

// An empty text passes, and so do bytes above 127.
bool CanCarryInCommand(std::string_view scrambled) {
  for (unsigned char c : scrambled)
    if (c < 32 || c == 127 || c == ' ' || c == '!' || c == '%') return false;
  return true;
}

}  // namespace ql::storage
