/*
 * Works out one user's access to one document by walking the profile's security list from left to
 * right until an entry decides. Two checks come before the list and can grant full access alone:
 * security switched off for the dataset, and a user who is exempt. Within the list an entry is
 * tried as a user code, then as one of the fixed words, then as a group, so the order of entries
 * and of these tests both shape the answer.
 */
#include "mailutil/user_access.h"

#include <string>
#include <vector>

#include "core/data_dictionary.h"
#include "core/record_fields.h"
#include "dos/api.h"
#include "mailutil/control_record.h"
#include "mailutil/dataset_records.h"
#include "mailutil/library_text.h"
#include "mailutil/localised_words.h"
#include "mailutil/record_layout.h"

namespace ql::mailutil {
namespace {

constexpr int kReadOnlySuffixText = 3620;
constexpr int kPublicText = 3647;
constexpr int kSemiPrivateText = 3648;
constexpr int kPrivateText = 3649;
constexpr int kFullAccessLetterText = 3697;
constexpr std::size_t kSecurityListLength = 65;
constexpr int kMemberGroupField = 125;
constexpr int kMemberUserField = 126;
constexpr int kMemberLetterField = 127;

int Answer(int access, AccessReason why, AccessReason* reason) {
  if (reason != nullptr) *reason = why;
  return access;
}

bool SameAsString(std::string_view entry, int id) { return MatchesString(id, 0, entry, 0, "", nullptr); }

// The membership of the user in a group: its access letter, or none.
bool FindMembership(std::string_view group, std::string_view userCode, std::string& letter) {
  // Group and user code together form the search key. A field that cannot be put or a find that
  // fails counts as no membership, and the caller goes on to the next entry.
  std::vector<std::uint8_t> member(core::RecordLength(core::kSecUser), 0);
  if (!core::PutFieldText(member, kMemberGroupField, group) ||
      !core::PutFieldText(member, kMemberUserField, userCode))
    return false;
  if (dos::ApiFindRecord(core::kSecUser, 1, member) != 0) return false;
  letter = core::GetFieldText(member, kMemberLetterField);
  return true;
}

}  // namespace

int CheckUserAccess(std::string_view userCode, std::span<const std::uint8_t> profile,
                    AccessReason* reason, std::span<const std::uint8_t> control) {
  const std::span<const std::uint8_t> record = ControlRecordOr(control);
  const std::string_view securityLetter(
      reinterpret_cast<const char*>(record.data()) + control_offset::kSecurityLetter, 1);
  if (IsLetterOf(string_id::kNotInUse, securityLetter))
    return Answer(kFullAccess, AccessReason::kSecurityOff, reason);
  if (IsSecurityExempt(userCode)) return Answer(kFullAccess, AccessReason::kExempt, reason);
  const bool usersListed = IsLetterOf(string_id::kUserEntries, securityLetter);

  const std::string author = core::GetFieldText(profile, profile_field::kAuthor);
  const std::string creator = core::GetFieldText(profile, profile_field::kCreator);
  // Without the test for an empty user code, a profile with a blank author or creator would make a
  // nameless user its owner.
  const bool owner = !userCode.empty() && (author == userCode || creator == userCode);
  std::string list = core::GetFieldText(profile, profile_field::kSecurity);
  if (list.size() > kSecurityListLength) list.resize(kSecurityListLength);

  const char readOnlyLetter = LocalisedLetter(kReadOnlySuffixText);
  std::size_t at = 0;
  while (at < list.size()) {
    // The last entry has no blank after it, so the find gives npos and the minimum turns that into
    // the list's end. For "AB CD" the entries end at 2 and 5, and the start moves from 0 to 3 to
    // 6, which stops the loop.
    const std::size_t end = std::min(list.find(' ', at), list.size());
    const std::string_view entry = std::string_view(list).substr(at, end - at);
    at = end + 1;
    // Leading or doubled blanks give empty entries, which must not reach the word and group tests.
    if (entry.empty()) continue;
    if (usersListed && !userCode.empty()) {
      if (entry == userCode) return Answer(kFullAccess, AccessReason::kUserEntry, reason);
      // If the letter were R, user ANN would match "ANN-R": five characters, the code's three plus
      // two.
      if (readOnlyLetter != '\0' && entry.size() == userCode.size() + 2 &&
          entry.substr(0, userCode.size()) == userCode && entry[userCode.size()] == '-' &&
          entry.back() == readOnlyLetter)
        return Answer(kReadAccess, AccessReason::kUserEntry, reason);
    }
    if (SameAsString(entry, kPublicText)) return Answer(kFullAccess, AccessReason::kPublic, reason);
    const bool isPrivate = SameAsString(entry, kPrivateText);
    // Both words end the walk, for owners and others alike, so a group entry counts only when it
    // stands before them.
    if (isPrivate || SameAsString(entry, kSemiPrivateText)) {
      if (owner) return Answer(kFullAccess, AccessReason::kOwner, reason);
      return isPrivate ? Answer(kNoAccess, AccessReason::kPrivate, reason)
                       : Answer(kReadAccess, AccessReason::kSemiPrivate, reason);
    }
    std::string letter;
    if (FindMembership(entry, userCode, letter)) {
      return IsLetterOf(kFullAccessLetterText, letter) ? Answer(kFullAccess, AccessReason::kGroupEntry, reason)
                                                       : Answer(kReadAccess, AccessReason::kGroupEntry, reason);
    }
  }
  // An empty list, or one where no entry applies to the user, denies access.
  return Answer(kNoAccess, AccessReason::kNone, reason);
}

}  // namespace ql::mailutil
