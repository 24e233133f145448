// The words indexing posts for a text, for the searches that must find what indexing put
// into the index (the security filter of the query evaluator): the same collection runs over
// the text, so the stop list, the numeric rule, the index characters, the security words of
// section 12 and the cut to 17 characters apply exactly as they do when a profile is indexed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ql::fulltext {

// The word texts ("WORD%section") that collecting `text` in `section` (1 to 81) posts, in
// the order collection meets them, each once. Empty when the text posts no word.
std::vector<std::string> PostedWords(std::string_view text, int section);

// The same for a profile's security list in stored form (a code byte for the security word),
// as profile indexing reads field 4; always section 12.
std::vector<std::string> PostedSecurityListWords(std::string_view storedList);

}  // namespace ql::fulltext
