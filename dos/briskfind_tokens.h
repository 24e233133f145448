// The tokens of a Briskfind query (internal to the DOS library). A query is a line of words,
// operators and parenthesised groups:
//
//   word       index characters (ichar.lst); "*" and "?" are wildcards and a double quote is
//              kept; cut to 17 characters
//   "text"     a date typed in the dataset's date order becomes one date term ("19950314");
//              any other quoted text is read as the words it holds
//   operators  byte 127 AND, "|" OR, "~" AND NOT (the evaluator also takes the operator words
//              of strings 3602 to 3604)
//   (...)      a group, evaluated on its own
//   n=word     a field prefix: the word is searched in index section n ("%n" appended, the
//   n=(...)    number as typed); before a group, every word of the group is
//
// Words searched in a section are put from display into stored form as indexing stores them:
// numbers of section 1 cut by the numeric rule, the in-use letter of section 80, the security
// words of section 12 and the external word of section 11.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace ql::dos {

inline constexpr char kAndOperator = 127;
inline constexpr char kOrOperator = '|';
inline constexpr char kAndNotOperator = '~';

// The longest token the grammar makes: 17 characters, "%" and a field of five digits, and
// its terminator. The buffer of a text is the larger of this and the text's length + 5.
inline constexpr std::size_t kMinTokenBuffer = 24;
inline constexpr std::size_t kMaxQueryWord = 17;

struct QueryToken {
  enum class Kind { kWord, kOperator, kGroup };
  Kind kind = Kind::kWord;
  std::string text;  // the word, or the text inside the group's parentheses
  char op = 0;       // kOperator: one of the three operators
  int field = 0;     // kGroup: the section its words are searched in (0 any)
};

// Why a read failed: the query error (15, a syntax error) and its text.
struct QueryFailure {
  int code = 0;
  std::string text;
  void Set(int c, std::string t) {
    if (code == 0) {
      code = c;
      text = std::move(t);
    }
  }
};

// ReadQueryToken: the token at `at` of `text` (the query buffer, which a quoted text that is
// not a date changes: its two quotes become blanks), read with `field` in effect. Answers
// the position after the token, or nullopt when nothing was read (at the end, or with
// `failure` set). A group leaves its section in `field`; a word with a field prefix leaves 0.
// `capacity` is the token buffer's size: a longer token is refused.
std::optional<std::size_t> ReadQueryToken(std::string& text, std::size_t at, std::size_t capacity,
                                          QueryToken& token, int& field, QueryFailure& failure);

// CopySubExpression: the text after a "(" at `from` up to the ")" that closes it (the rest of
// the text when none does), `next` set after it. nullopt when the group holds no character
// that the index characters map.
std::optional<std::string> CopySubExpression(const std::string& text, std::size_t from,
                                             std::size_t& next);

}  // namespace ql::dos
