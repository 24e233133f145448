// The index-character mapping: what each byte of a text becomes in an indexed word. The
// table is loaded from the dataset's ichar.lst (one or two output characters per byte; a
// byte without an entry ends a word) and belongs to the session (FullTextState).
#pragma once

#include <array>
#include <cstdint>

namespace ql::fulltext {

struct IndexCharTable {
  // entries[b] = {first, second}; first 0: b ends a word; second 0: one output character.
  std::array<std::array<std::uint8_t, 2>, 256> entries{};

  void Clear() { entries = {}; }
  void Set(std::uint8_t byte, std::uint8_t first, std::uint8_t second = 0) {
    entries[byte] = {first, second};
  }
};

// Writes the byte's one or two index characters at out (room for two) and answers their
// number; 0 means the byte ends a word. Uses the session's table.
int MapIndexChar(std::uint8_t byte, std::uint8_t* out);

}  // namespace ql::fulltext
