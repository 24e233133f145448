// The reader contract of word collection: a TokenReader delivers the tokens of one source
// into the shared TokenBuffer, whose section number the caller sets before the source is
// read and section markers in the text change (positive: words of the new content; negative:
// words of the old content, to be removed).
#pragma once

#include <string>

namespace ql::fulltext {

struct TokenBuffer {
  std::string text;  // the current token (index characters)
  int section = 1;
};

inline constexpr int kEndOfSource = -1;

class TokenReader {
 public:
  virtual ~TokenReader() = default;
  // 0 with a token in the buffer (it may be empty), or a negative value at the end.
  virtual int ReadToken(TokenBuffer& token) = 0;
};

}  // namespace ql::fulltext
