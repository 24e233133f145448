// The previewer's control file, written by the client that starts it, and the choice of the
// one word to highlight from its search expression.
#pragma once

#include <string>
#include <string_view>

namespace ql::previewer {

inline constexpr int kBadControlFile = 4008;
inline constexpr int kCannotOpenControlFile = 4009;
inline constexpr std::size_t kSearchWordSize = 20;  // the word and its terminator
inline constexpr std::size_t kMaxPathLength = 79;

// Reads the open control file (a dosfs handle): 0 with the search word and the document
// path (ANSI) filled in, or -1 for a bad control file.
int ReadControlFile(int handle, std::string* searchWord, std::string* path);

// The word of a search expression to highlight (upper case, at most 19 characters): the first
// plain word, or the first one of field 1 when there is one; operator words, wildcard words,
// negated terms and other fields' values are passed over. Empty when there is none.
std::string PickSearchWord(std::string_view expression);

}  // namespace ql::previewer
