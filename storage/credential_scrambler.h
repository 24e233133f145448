// Passwords kept in text form (the connect text of a location, which travels in session
// context item 40 and in integration commands, and the DOS build's USERS credential field)
// are stored scrambled: the same length, never a zero byte, so the result is still a text.
// This hides a password from a casual reader; it is no cipher.
//
// Scrambled form, byte i of a text of n bytes (none of them zero):
//   r = the source byte rotated left by 3 bits
//   P = scrambled byte i - 1, or kScrambleStartValue for the first byte
//   scrambled byte = r XOR P when r != P, else r   (so it is never 0, and never equals P
//   unless r did)
// Unscrambling undoes it with the previous scrambled byte and a rotation right by 3.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ql::storage {

// Part of the stored data's format: texts scrambled with one value cannot be read with
// another, so it never changes.
inline constexpr std::uint8_t kScrambleStartValue = 0x5A;

enum class ScrambleDirection : int { kUnscramble = 0, kScramble = 1 };

// Works on the zero-terminated source into target; target may be source (in place),
// otherwise the source is copied into target first, which must hold strlen(source) + 1 bytes.
void CredentialScrambler(const char* source, char* target, ScrambleDirection direction);
void ScrambleCredential(const char* source, char* target);
void UnscrambleCredential(const char* source, char* target);

std::string ScrambleCredential(std::string_view text);
std::string UnscrambleCredential(std::string_view text);

// Whether a scrambled text may stand as one word of a command line: commands are split at
// blanks and framed by "!!", and '%' would start a code, so a text holding a blank, '!', '%'
// or a control byte (below 32, or 127) is left out of the command instead.
bool CanCarryInCommand(std::string_view scrambled);

}  // namespace ql::storage
