/*
 * Looks a byte up in the session's table; out[1] is written only when a second character exists.
 */
#include "fulltext/index_chars.h"

#include "fulltext/fulltext_state.h"

namespace ql::fulltext {

int MapIndexChar(std::uint8_t byte, std::uint8_t* out) {
  const auto& entry = FullText().indexChars.entries[byte];
  if (entry[0] == 0) return 0;
  out[0] = entry[0];
  if (entry[1] == 0) return 1;
  out[1] = entry[1];
  return 2;
}

}  // namespace ql::fulltext
