/*
 * Turns a typed list of security words and codes into one fixed order, or refuses it with a
 * message. RebuildSecurityList first reads all entries, noting the special words as flags and
 * sorting the codes into two groups, and only then joins them. The typed order therefore matters
 * only within a group. Nothing is kept between calls.
 */
#include "winclient/security_list_rules.h"

#include <algorithm>
#include <vector>

#include "core/char_case.h"
#include "core/collation.h"
#include "core/localised_words.h"
#include "core/security_list.h"
#include "core/string_files.h"
#include "winclient/dataset_control.h"
#include "winclient/handler_support.h"

namespace ql::winclient {
namespace {

constexpr int kBadEntryId = 553;
constexpr int kTooLongId = 618;
constexpr int kViewLetterId = 3698;
constexpr int kReadLetterId = 3697;

// An id whose text is empty matches no entry.
bool SameWord(const std::string& a, int id) {
  const std::string word = core::StringText(id);
  return !word.empty() && core::CollateCompareNoCase(a.c_str(), word.c_str()) == 0;
}

}  // namespace

std::optional<std::string> RebuildSecurityList(const std::string& typed, std::size_t limit, std::string* message) {
  bool isPublic = false, isPrivate = false, isSemiPrivate = false;
  std::vector<std::string> withLetter;
  std::vector<std::string> plain;
  const char* cursor = typed.c_str();
  std::size_t length = 0;
  for (const char* entry = core::ParseListToken(cursor, nullptr, &length); entry != nullptr;
       entry = core::ParseListToken(entry + length, nullptr, &length)) {
    const std::string name(entry, length);
    std::string whole = name;
    // `length` covers the name alone, so the suffix is read just past it: in "abc-v" the name is
    // "abc" and the letter stands at length + 1.
    if (entry[length] == '-') {
      const char letter = core::UpperChar(entry[length + 1]);
      if (letter != FirstLetterOf(kViewLetterId) && letter != FirstLetterOf(kReadLetterId)) {
        if (message != nullptr) *message = core::StringText(kBadEntryId) + ": " + std::string(entry, length + 2);
        return std::nullopt;
      }
      whole = Upper(name) + "-" + std::string(1, letter);
    }
    // The words are compared without their suffix, so a special word typed with a valid letter
    // still counts as that word.
    if (SameWord(name, core::string_id::kPublic)) isPublic = true;
    else if (SameWord(name, core::string_id::kPrivate)) isPrivate = true;
    else if (SameWord(name, core::string_id::kSemiPrivate)) isSemiPrivate = true;
    else {
      // `whole` is longer than `name` only when a suffix was added above.
      std::vector<std::string>& into = whole.size() > name.size() ? withLetter : plain;
      const std::string code = Upper(whole);
      const auto seen = [&](const std::vector<std::string>& list) {
        // Codes are compared up to the "-", and the first one typed wins: "abc abc-v" keeps only
        // the plain ABC, "abc-v abc" only the one with the letter.
        return std::any_of(list.begin(), list.end(), [&](const std::string& c) { return c.substr(0, c.find('-')) == Upper(name); });
      };
      if (!seen(withLetter) && !seen(plain)) into.push_back(code);
    }
  }
  // This return comes before the length test, as none of the other entries is used.
  if (isPublic) return core::StringText(core::string_id::kPublic);
  std::vector<std::string> order;
  if (isPrivate && !isSemiPrivate) order.push_back(core::StringText(core::string_id::kPrivate));
  order.insert(order.end(), withLetter.begin(), withLetter.end());
  order.insert(order.end(), plain.begin(), plain.end());
  if (isSemiPrivate) order.push_back(core::StringText(core::string_id::kSemiPrivate));
  std::string list;
  for (const std::string& part : order) {
    // The blanks between entries count towards the limit but the last one does not: with a limit
    // of 64, "ABC " leaves 60 characters for the next entry.
    if (list.size() + part.size() > limit) {
      if (message != nullptr) *message = core::StringText(kTooLongId);
      return std::nullopt;
    }
    list += part + " ";
  }
  while (!list.empty() && list.back() == ' ') list.pop_back();
  return list;
}

}  // namespace ql::winclient
