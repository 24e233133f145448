/*
 * Narrows a query's hits to the documents the signed-on user is granted, using set algebra on
 * index searches. FilterHits starts from the hits and takes away what each grant covers; what is
 * left at the end is denied, and the hits less that remainder are the answer. BriskfindQuery asks
 * NeedsSecurityFilter first and then calls FilterHitsBySecurity, which hands out an empty set when
 * a step fails.
 */
#include "dos/briskfind_security.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/char_case.h"
#include "core/localised_words.h"
#include "core/record_fields.h"
#include "core/request_state.h"
#include "core/session_context.h"
#include "core/string_files.h"
#include "fulltext/posted_words.h"

namespace ql::dos {
namespace {

constexpr int kSecurityModeField = 169;
constexpr int kNoSecurityText = 3873;
constexpr int kAuthorSection = 3;
constexpr int kCreatorSection = 8;
constexpr int kSecuritySection = 12;
// Entries lie nine bytes apart and a name takes at most the first eight, so the second group
// starts at byte 9.
constexpr std::size_t kGroupEntry = 9;
constexpr std::size_t kGroupName = 8;
// The security words in the stored form of a security list: their code bytes.
constexpr char kPrivateCode = 1;
constexpr char kPublicCode = 2;
constexpr char kSemiPrivateCode = 3;

bool SameLetter(char a, char b) { return core::UpperChar(a) == core::UpperChar(b); }

std::vector<std::string> SecurityWord(char code) {
  return fulltext::PostedSecurityListWords(std::string(1, code));
}

// The words that name the user (or a group) in the security list of section 12.
std::vector<std::string> ListedName(const std::string& name) {
  return fulltext::PostedWords(name, kSecuritySection);
}

// result := result minus the documents of the words.
int RemoveHits(const std::vector<std::string>& words, QuerySet& result) {
  QuerySet found;
  if (const int error = SearchAllTerms(words, found); error != 0) return error;
  // The set is both left operand and output here, so CombineSets has to accept one object in both
  // places.
  return CombineSets(SetOp::kSubtract, result, found, result);
}

std::vector<std::string> UserGroups(int count) {
  std::vector<std::uint8_t> item(core::ContextItemSize(core::kCtxUserGroups), 0);
  core::GetContextItem(core::kCtxUserGroups, item);
  // A negative count becomes 0 and one beyond the item's room is cut, so the loop stays inside the
  // item.
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(count, 0)),
                                              item.size() / kGroupEntry);
  std::vector<std::string> groups;
  for (std::size_t g = 0; g < n; ++g) {
    const char* name = reinterpret_cast<const char*>(item.data() + g * kGroupEntry);
    // A name of the full eight characters needs no terminator, as strnlen stops there.
    groups.emplace_back(name, strnlen(name, kGroupName));
  }
  return groups;
}

int FilterHits(const QuerySet& hits, int groups, QuerySet& out) {
  const std::string user = core::GetContextText(core::kCtxUserId);
  QuerySet authored, created, own, privateDocs, ownPrivate, rest;
  if (const int e = SearchAllTerms(fulltext::PostedWords(user, kAuthorSection), authored)) return e;
  if (const int e = SearchAllTerms(fulltext::PostedWords(user, kCreatorSection), created)) return e;
  if (const int e = CombineSets(SetOp::kUnion, authored, created, own)) return e;
  if (const int e = SearchAllTerms(SecurityWord(kPrivateCode), privateDocs)) return e;
  if (const int e = CombineSets(SetOp::kIntersect, own, privateDocs, ownPrivate)) return e;
  // rest: the hits nothing has granted yet.
  if (const int e = CombineSets(SetOp::kSubtract, hits, ownPrivate, rest)) return e;
  std::vector<std::vector<std::string>> grants{SecurityWord(kPublicCode),
                                              SecurityWord(kSemiPrivateCode), ListedName(user)};
  for (const std::string& group : UserGroups(groups)) grants.push_back(ListedName(group));
  for (const auto& words : grants) {
    // Once no hit is left to grant, the remaining searches are skipped.
    if (rest.empty()) break;
    if (const int e = RemoveHits(words, rest)) return e;
  }
  // With hits 1 to 4, own private document 2 and public document 3, rest goes from 1, 3, 4 to 1,
  // 4, and the answer is 2 and 3.
  return CombineSets(SetOp::kSubtract, hits, rest, out);
}

}  // namespace

bool NeedsSecurityFilter() {
  const std::string mode =
      core::GetFieldText(core::CurrentRequestState().controlRecord, kSecurityModeField);
  const std::string none = core::StringText(kNoSecurityText);
  // An empty mode or string settles nothing; the user's exemption then decides.
  if (!mode.empty() && !none.empty() && SameLetter(mode[0], none[0])) return false;
  std::uint8_t exempt = 0;
  core::GetContextItem(core::kCtxSecurityExempt, std::span(&exempt, 1));
  return !SameLetter(static_cast<char>(exempt), core::YesLetter());
}

int FilterHitsBySecurity(QuerySet hits, int groups, QuerySet& out) {
  out = QuerySet();
  const int error = FilterHits(hits, groups, out);
  if (error != 0) out = QuerySet();
  return error;
}

}  // namespace ql::dos
