// The tokens of the template language. A template is text with %-codes, escapes (@@ [[ ]] ~~
// ^^), side-file brackets, line-end marks and include references:
//   %CODE[digit][#width]  a code of the call type's list (the longest prefix found in it,
//                         never taking a dot; after a code not starting with R one digit is
//                         the profile index and '#' with one or two digits the width)
//   ^name  ^%NAME         the text of a file, or of an environment variable, read next
//   @ [ ] ~               single: side effects; doubled: the character itself
//   #  ##                 both give one '#'
// A literal run holds at most 79 characters; a longer stretch becomes several runs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ql::storage {

enum class TemplateCallType : int {
  kCommand = 1,          // integration command without a document event
  kExport = 2,           // export text
  kEventCommand = 3,     // integration command of a document event
  kLocation = 4,         // document location path
  kAlternateCommand = 5, // integration command in the alternate form
  kPlainCommand = -6,    // application command: no document event, no location connect
};

inline constexpr std::size_t kMaxTokenText = 79;

struct TemplateToken {
  char kind = 0;  // '%' code, '@' '[' ']' '^' '~', '#', or 0 for literal text
  std::string text;  // the code upper-cased, the escaped character, or the literal run
  int profileIndex = 0;  // 0..9
  int width = 0;         // 0..99, 0 none
  std::string includeName;
  bool includeIsEnvironment = false;
};

// The code list of a call type: every code between dots.
std::string_view CodeListOf(TemplateCallType callType);

// Reads the token at position (advanced past it) into a cleared token. 0, or -1 at the end.
int NextTemplateToken(std::string_view buffer, std::size_t& position, TemplateToken& token,
                      TemplateCallType callType);

}  // namespace ql::storage
