/*
 * Cuts a text into display lines, one for each call, with the caller's cursor as the state between
 * calls.
 */
#include "core/text_lines.h"

#include <cstring>

namespace ql::core {

bool NextTextLine(const char** cursor, std::span<char> line, int* length) {
  const char* at = *cursor;
  if (at == nullptr || *at == '\0' || line.size() < 2) return false;
  const char* end = std::strchr(at, '\n');
  std::size_t n = end != nullptr ? static_cast<std::size_t>(end - at) : std::strlen(at);
  // Two bytes stay reserved for the line feed and the zero: a 10-byte buffer keeps 8 characters.
  std::size_t kept = n < line.size() - 2 ? n : line.size() - 2;
  std::memcpy(line.data(), at, kept);
  line[kept] = '\n';
  line[kept + 1] = '\0';
  *length = static_cast<int>(kept + 1);
  *cursor = end != nullptr ? end + 1 : at + n;
  return true;
}

void ScreenCloseHook() {}

}  // namespace ql::core
