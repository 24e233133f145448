// The control file (its name is the previewer's only argument), in the DOS code page:
//
//   byte 0                      '!'
//   bytes 1 .. the second '!'   the search expression
//   after the second '!'        the document path to the end of the file; at most 79 bytes
//                               are taken, leading blanks dropped, nothing else trimmed
//
// Only the first 227 bytes are searched for the two exclamation marks.
//
// Search expressions: words, "quoted words", (groups), the operator words of strings 3602,
// 3603 and 3604 (the last one negates the term after it), '~' negating the term after it,
// '|' and character 127 as separators, and field prefixes "N=value" (N digits; field 1 is
// the document text).
#include "previewer/control_file.h"

#include <cctype>
#include <cstring>
#include <optional>

#include "core/char_case.h"
#include "core/code_pages.h"
#include "core/collation.h"
#include "core/string_files.h"
#include "platform/dosfs/dosfs.h"

namespace ql::previewer {

namespace {

constexpr std::size_t kControlScan = 227;
constexpr std::size_t kMaxToken = 17;

std::string ReadConverted(int handle, std::size_t count) {
  std::string bytes(count + 1, '\0');
  const long got = dosfs::Read(handle, bytes.data(), static_cast<std::uint32_t>(count));
  if (got <= 0) return {};
  bytes.resize(static_cast<std::size_t>(got) + 1);
  core::OemTextToAnsi(bytes.data(), 0);
  bytes.resize(std::strlen(bytes.c_str()));
  return bytes;
}

// Blanks every '~' and the term after it.
void BlankNegatedTerms(std::string& e) {
  for (std::size_t i = 0; i < e.size(); ++i) {
    if (e[i] != '~') continue;
    e[i] = ' ';
    std::size_t j = i + 1;
    while (j < e.size() && e[j] == ' ') ++j;
    int depth = 0;
    for (; j < e.size(); ++j) {
      const char c = e[j];
      if (c == '(') ++depth;
      if (c == ')') --depth;
      e[j] = ' ';
      if ((c == ' ' && depth == 0) || (c == ')' && depth <= 0)) break;
    }
  }
}

struct Token {
  std::string text;
  bool group = false;
  int field = 0;
};

class TokenReader {
 public:
  TokenReader(std::string_view e, int field) : e_(e), field_(field) {}

  std::optional<Token> Next() {
    SkipBlanks();
    if (p_ >= e_.size()) return std::nullopt;
    Token t;
    t.field = field_;
    const char c = e_[p_];
    if (c == '(') return Group(t);
    if (static_cast<unsigned char>(c) == 127 || c == '~' || c == '|') {
      ++p_;
      return t;
    }
    ReadWord(t);
    if (!t.text.empty() && std::isdigit(static_cast<unsigned char>(t.text[0])) && p_ < e_.size() &&
        e_[p_] == '=') {
      ++p_;
      t.field = std::atoi(t.text.c_str());
      t.text.clear();
      SkipBlanks();
      if (t.field != 1) {
        SkipFieldValue();
        return t;
      }
      if (p_ < e_.size() && e_[p_] == '(') return Group(t);
      ReadWord(t);
    }
    return t;
  }

 private:
  void SkipBlanks() {
    while (p_ < e_.size() && e_[p_] == ' ') ++p_;
  }

  std::optional<Token> Group(Token t) {
    int depth = 1;
    std::size_t q = p_ + 1;
    for (; q < e_.size(); ++q) {
      if (e_[q] == '(') ++depth;
      if (e_[q] == ')' && --depth == 0) break;
    }
    t.text = std::string(e_.substr(p_ + 1, q - p_ - 1));
    t.group = true;
    p_ = q < e_.size() ? q + 1 : q;
    return t;
  }

  // A word or a quoted word (the quotes are not part of it), cut and upper-cased.
  void ReadWord(Token& t) {
    if (p_ < e_.size() && e_[p_] == '"') {
      std::size_t close = e_.find('"', p_ + 1);
      if (close == std::string_view::npos) close = e_.size();
      t.text = std::string(e_.substr(p_ + 1, close - p_ - 1));
      p_ = close < e_.size() ? close + 1 : close;
    } else {
      std::size_t q = p_;
      while (q < e_.size() && std::strchr(" ()=", e_[q]) == nullptr) ++q;
      t.text = std::string(e_.substr(p_, q - p_));
      // A stray ')' (or '=' without a field number) is passed over, so reading goes on.
      p_ = q == p_ ? q + 1 : q;
    }
    if (t.text.size() > kMaxToken) t.text.resize(kMaxToken);
    for (char& ch : t.text) ch = core::UpperChar(ch);
    if (t.text.size() >= 3 && std::isdigit(static_cast<unsigned char>(t.text[0])) &&
        std::isdigit(static_cast<unsigned char>(t.text[1])) &&
        std::isdigit(static_cast<unsigned char>(t.text[2])))
      t.text.resize(3);
  }

  void SkipFieldValue() {
    int depth = 0;
    for (; p_ < e_.size(); ++p_) {
      const char c = e_[p_];
      if (c == ' ' && depth == 0) break;
      if (c == '(') ++depth;
      if (c == ')' && --depth <= 0) {
        ++p_;
        break;
      }
    }
  }

  std::string_view e_;
  int field_;
  std::size_t p_ = 0;
};

bool IsOperator(const std::string& token, int id) {
  const std::string word = core::StringText(id);
  return !word.empty() && core::CollateCompareNoCase(token.c_str(), word.c_str()) == 0;
}

struct Choice {
  std::string word;
  int field = 0;
};

void ParseSearchExpression(std::string expression, int field, Choice& choice) {
  if (expression.empty()) return;
  BlankNegatedTerms(expression);
  TokenReader reader(expression, field);
  while (std::optional<Token> t = reader.Next()) {
    if (t->group) {
      ParseSearchExpression(t->text, t->field, choice);
      continue;
    }
    if (t->text.empty()) continue;
    if (IsOperator(t->text, 3602) || IsOperator(t->text, 3603)) continue;
    if (IsOperator(t->text, 3604)) {
      reader.Next();
      continue;
    }
    if (t->text.find_first_of("*?") != std::string::npos) continue;
    if (choice.word.empty() || (t->field == 1 && choice.field != 1)) {
      choice.word = t->text.substr(0, kSearchWordSize - 1);
      choice.field = t->field;
    }
  }
}

}  // namespace

std::string PickSearchWord(std::string_view expression) {
  Choice choice;
  ParseSearchExpression(std::string(expression), 0, choice);
  return choice.word;
}

int ReadControlFile(int handle, std::string* searchWord, std::string* path) {
  if (dosfs::Seek(handle, 0, 0) != 0) return -1;
  const std::string head = ReadConverted(handle, kControlScan);
  if (head.empty() || head[0] != '!') return -1;
  const std::size_t second = head.find('!', 1);
  if (second == std::string::npos) return -1;
  *searchWord = PickSearchWord(std::string_view(head).substr(1, second - 1));
  if (dosfs::Seek(handle, static_cast<long long>(second) + 1, 0) < 0) return -1;
  std::string tail = ReadConverted(handle, kMaxPathLength);
  if (tail.empty()) return -1;
  tail.erase(0, tail.find_first_not_of(' ') == std::string::npos ? tail.size() : tail.find_first_not_of(' '));
  *path = tail;
  return 0;
}

}  // namespace ql::previewer
