/*
 * Maps a zero-terminated text in place, byte for byte through the header's mapping, so its length
 * stays the same.
 */
#include "core/char_case.h"

namespace ql::core {

char* UpperText(char* text) {
  if (text == nullptr) return nullptr;
  for (char* p = text; *p != '\0'; ++p) *p = UpperChar(*p);
  return text;
}

char* LowerText(char* text) {
  if (text == nullptr) return nullptr;
  for (char* p = text; *p != '\0'; ++p) *p = LowerChar(*p);
  return text;
}

}  // namespace ql::core
