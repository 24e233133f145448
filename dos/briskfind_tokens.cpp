/*
 * Reads a query text one token at a time for the evaluator: an operator, a group in parentheses,
 * or a word in the form the index stores. Each call takes a position and answers the one after the
 * token, so the caller drives the reading and may read the same place twice. A word is mapped to
 * index characters, converted for the field in effect and then checked against the caller's
 * capacity. Quotes that hold no date are blanked in the caller's text without changing its length,
 * so positions already handed out stay valid.
 */
#include "dos/briskfind_tokens.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

#include "core/data_dictionary.h"
#include "core/dates.h"
#include "core/record_fields.h"
#include "core/record_forms.h"
#include "core/session_context.h"
#include "dos/briskfind_query.h"
#include "fulltext/index_chars.h"
#include "fulltext/indexing_services.h"
#include "fulltext/word_lists.h"

namespace ql::dos {
namespace {

constexpr int kNumberSection = 1;
constexpr int kApplicationSection = 11;
constexpr int kSecuritySection = 12;
constexpr int kInUseSection = 80;
constexpr int kApplicationField = 6;
constexpr int kInUseField = 30;
// Caps the characters atoi reads from a field prefix, which keeps the number well inside an int.
constexpr std::size_t kFieldDigits = 5;

bool IsOperator(char c) { return c == kAndOperator || c == kOrOperator || c == kAndNotOperator; }
bool IsWildcard(char c) { return c == '*' || c == '?'; }
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// The byte's index characters appended to `word`; false when it maps to nothing.
bool AppendMapped(char c, std::string& word) {
  // One byte can yield up to two index characters, so a word may grow longer than the text typed
  // for it.
  std::uint8_t out[2];
  const int n = fulltext::MapIndexChar(static_cast<std::uint8_t>(c), out);
  word.append(reinterpret_cast<const char*>(out), static_cast<std::size_t>(n));
  return n > 0;
}

bool Maps(char c) {
  std::string ignored;
  return AppendMapped(c, ignored);
}

// Characters that begin a token although they map to nothing.
bool BeginsToken(char c) { return IsWildcard(c) || c == '"' || c == '(' || IsOperator(c); }

int NumberRule() {
  return core::ContextExists() ? core::GetContextWord(core::kCtxNumberWordLength)
                               : fulltext::SessionNumericRule();
}

// The display form of a word searched in `field` turned into the form indexing stores.
void ConvertWordOfField(std::string& word, int field) {
  if (word.empty()) return;
  switch (field) {
    case kNumberSection: {
      const int rule = NumberRule();
      // A negative rule turns the cut off. With a rule of 4, 1234567 becomes 1234, while 12a4567
      // and 123 stay as they are.
      if (rule < 0 || !IsDigit(word[0]) || word.size() < static_cast<std::size_t>(rule)) return;
      if (std::all_of(word.begin(), word.begin() + rule, IsDigit))
        word.resize(static_cast<std::size_t>(rule));
      return;
    }
    case kInUseSection: {
      // The flag is a single letter; it passes through an otherwise empty profile record because
      // the conversion works on whole records.
      if (word.size() != 1) return;
      std::vector<std::uint8_t> profile(core::RecordLength(core::kProfiles), 0);
      core::PutFieldText(profile, kInUseField, word);
      core::DelocaliseFlagLetters(profile, core::kProfiles);
      word = core::GetFieldText(profile, kInUseField);
      return;
    }
    case kSecuritySection: {
      // The conversion word collection makes, so that the word is the one indexing posted.
      fulltext::BoxIndexingServices services;
      word = services.DelocaliseSecurityWord(word);
      return;
    }
    case kApplicationSection: {
      std::vector<std::uint8_t> application(core::FieldLength(kApplicationField), 0);
      // The word must be shorter than the zero-filled field, so that a terminator remains when the
      // result is read back as a C string. A longer word is left unconverted.
      if (word.size() >= application.size()) return;
      std::copy(word.begin(), word.end(), application.begin());
      core::DelocaliseExternalWord(application);
      word = reinterpret_cast<const char*>(application.data());
      return;
    }
    default: return;
  }
}

bool FitsBuffer(const std::string& word, std::size_t capacity, QueryFailure& failure) {
  // The capacity includes a terminator: 10 leaves room for 9 characters.
  if (word.size() + 1 <= capacity) return true;
  failure.Set(query_error::kSyntax, "The search word " + word + " is too long");
  return false;
}

}  // namespace

std::optional<std::string> CopySubExpression(const std::string& text, std::size_t from,
                                             std::size_t& next) {
  // The opening parenthesis lies before the start position, hence depth 1. For "(a (b c) d) e"
  // read from 1, the group is "a (b c) d" and next is 11.
  int depth = 1;
  std::size_t end = from;
  for (; end < text.size(); ++end) {
    if (text[end] == '(') ++depth;
    if (text[end] == ')' && --depth == 0) break;
  }
  // Without a closing parenthesis the group runs to the end of the text.
  next = end < text.size() ? end + 1 : end;
  std::string group = text.substr(from, end - from);
  if (std::none_of(group.begin(), group.end(), Maps)) return std::nullopt;
  return group;
}

// No value means either the end of the text or a failure, so callers must look at the failure to
// tell them apart.
std::optional<std::size_t> ReadQueryToken(std::string& text, std::size_t at, std::size_t capacity,
                                          QueryToken& token, int& field, QueryFailure& failure) {
  // Neither a date nor a plain word sets the kind below, so the default kind has to be the word.
  token = QueryToken{};
  for (;;) {
    while (at < text.size() && !BeginsToken(text[at]) && !Maps(text[at])) ++at;
    if (at >= text.size()) return std::nullopt;
    const char c = text[at];
    if (c == '(') {
      std::size_t next = 0;
      auto group = CopySubExpression(text, at + 1, next);
      if (!group) {
        failure.Set(query_error::kSyntax, "A group of the search expression holds no word");
        return std::nullopt;
      }
      token.kind = QueryToken::Kind::kGroup;
      token.text = std::move(*group);
      // The evaluator searches the group's words in this field unless they carry a prefix of their
      // own.
      token.field = field;
      return next;
    }
    if (IsOperator(c)) {
      token.kind = QueryToken::Kind::kOperator;
      token.op = c;
      return at + 1;
    }
    if (c != '"') break;
    const std::size_t close = text.find('"', at + 1);
    if (close != std::string::npos) {
      std::uint32_t date = 0;
      const int parsed = core::ParseDateText(&date, std::string_view(text).substr(at + 1, close - at - 1));
      if (parsed == 0) {
        token.text = core::FormatDatePattern(date);
        return close + 1;
      }
      // This result alone refuses the text as a bad date; other non-zero results fall through to
      // ordinary words.
      if (parsed == -2) {
        failure.Set(query_error::kSyntax, "The date " + text.substr(at, close - at + 1) + " is not valid");
        return std::nullopt;
      }
      // Not a date: its words are read as ordinary words. Both quotes go, so that the text
      // read again (the right side of an AND) does not pair this opening quote with a later one.
      text[close] = ' ';
      text[at] = ' ';
    }
    // Steps past the opening quote, also when it has no partner.
    ++at;
  }

  std::string word;
  while (at < text.size()) {
    const char c = text[at];
    // Wildcards and quotes inside a word are kept as typed; another character that maps to nothing
    // ends the word.
    if (IsWildcard(c) || c == '"') {
      word.push_back(c);
    } else if (!AppendMapped(c, word)) {
      break;
    }
    ++at;
  }
  if (word.size() > kMaxQueryWord) word.resize(kMaxQueryWord);

  if (!word.empty() && IsDigit(word[0]) && at < text.size() && text[at] == '=') {
    // A field prefix: the number as typed names the section.
    const int prefixField = std::atoi(word.substr(0, kFieldDigits).c_str());
    ++at;
    while (at < text.size() && text[at] == ' ') ++at;
    // A prefixed group gets the number as its field, and no suffix is added to its text.
    if (at < text.size() && text[at] == '(') {
      int groupField = prefixField;
      const auto next = ReadQueryToken(text, at, capacity, token, groupField, failure);
      field = groupField;
      return next;
    }
    int inner = prefixField;
    const auto next = ReadQueryToken(text, at, capacity, token, inner, failure);
    // A quoted date passes as a word here. The end of the text, an operator or a group fails, and
    // this message replaces one set by the inner read.
    if (!next || token.kind != QueryToken::Kind::kWord) {
      failure.Set(query_error::kSyntax, "The field " + word + "= names no search word");
      return std::nullopt;
    }
    // The prefix moves behind the word: 8= before a word gives that word followed by %8.
    // PrepareWord finds the percent sign and adds no field of its own.
    token.text += '%';
    token.text += word;
    // The inner read checked the word without its suffix, so the longer text is checked again.
    if (!FitsBuffer(token.text, capacity, failure)) return std::nullopt;
    field = 0;
    return next;
  }

  // After a prefix, the inner read arrives here with the prefix number as field, so the word gets
  // that section's conversion.
  ConvertWordOfField(word, field);
  if (!FitsBuffer(word, capacity, failure)) return std::nullopt;
  token.text = std::move(word);
  return at;
}

}  // namespace ql::dos
