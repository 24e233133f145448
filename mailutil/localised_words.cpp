/*
 * Fetches and compares single letters in the stored form, without conversion.
 */
#include "mailutil/localised_words.h"

#include "mailutil/library_text.h"

namespace ql::mailutil {

char LocalisedLetter(int id, char fallback) {
  // Size 2 leaves just the first character.
  const std::string text = GetUtilityString(id, 0, 2, "", nullptr);
  return text.empty() ? fallback : text[0];
}

bool IsLetterOf(int id, std::string_view letter) {
  return !letter.empty() && MatchesString(id, 0, letter, 1, "", nullptr);
}

}  // namespace ql::mailutil
