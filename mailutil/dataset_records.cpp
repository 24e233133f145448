/*
 * Looks up profiles and users by key and runs searches whose hits stay in the library's memory.
 * For a lookup the caller's buffer serves twice: it is cleared, given the key, and passed to the
 * library to receive the record. A SearchResult only borrows its hits, so they may be read until
 * FreeSearchResults and no longer.
 */
#include "mailutil/dataset_records.h"

#include <algorithm>
#include <vector>

#include "core/record_fields.h"
#include "dos/api.h"
#include "mailutil/library_text.h"
#include "mailutil/localised_words.h"
#include "mailutil/log.h"
#include "mailutil/record_layout.h"
#include "mailutil/result_codes.h"

namespace ql::mailutil {

int ReadProfile(std::uint32_t document, std::span<std::uint8_t> profile, Stream* log) {
  std::fill(profile.begin(), profile.end(), 0);
  core::PutFieldNumber(profile, profile_field::kDocumentNumber, document);
  const int result = dos::ApiFindRecord(core::kProfiles, 1, profile);
  if (result == 0) return kResultOk;
  if (log != nullptr) {
    LogMessage(log, "Error reading profile for document %lu.", static_cast<unsigned long>(document));
    LogErrorCode(result, log);
  }
  // Clears the key as well, so a caller that ignores the result does not see a profile with only
  // its number filled in.
  std::fill(profile.begin(), profile.end(), 0);
  return kResultFail;
}

int FindUser(std::string_view userCode, std::span<std::uint8_t> user) {
  if (userCode.empty() || userCode.size() > kUserCodeLength) return dos::kApiFailed;
  std::fill(user.begin(), user.end(), 0);
  core::PutFieldText(user, user_field::kUserId, userCode);
  return dos::ApiFindRecord(core::kUsers, 1, user);
}

bool IsSecurityExempt(std::string_view userCode) {
  std::vector<std::uint8_t> user(core::RecordLength(core::kUsers), 0);
  // A user who cannot be found, for whatever reason, counts as not exempt.
  return FindUser(userCode, user) == 0 && IsYesLetter(core::GetFieldText(user, user_field::kSecurityExempt));
}

int BriskfindSearch(std::string_view expression, std::uint32_t hitLimit, SearchResult& result) {
  // Emptied before the length check, so a refused search leaves no old hits. A result still held
  // must be freed beforehand, or its pointer is lost here.
  result = SearchResult{};
  if (expression.size() > kMaxSearchExpression) return dos::kApiBadParameter;
  return dos::ApiBriskfindSearch(ToStoredText(expression), &result.hits, hitLimit, &result.count,
                                 &result.filtered);
}

int FreeSearchResults(SearchResult& result, Stream* log) {
  if (result.hits == nullptr) return kResultOk;
  const int freed = dos::ApiFreeSearch(result.hits);
  // Emptied even when freeing failed, so a second call does nothing instead of passing the same
  // pointer again.
  result = SearchResult{};
  if (freed == 0) return kResultOk;
  LogMessage(log, "Error Freeing Search Results.");
  LogErrorCode(freed, log);
  return kResultFail;
}

}  // namespace ql::mailutil
