/*
 * Decides whether the session's user gets full, view-only or no access to a document.
 * CheckDocumentSecurity first tries the cases that need no walk through the entries, then gathers
 * the user's id, groups and ownership in a Reader and goes through the security list from left to
 * right. In list mode the first entry that names the user or one of the groups settles the answer.
 * If no entry does, the last word of the list decides, and where that fits no rule either the
 * answer is no access.
 */
#include "core/document_security.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/byte_order.h"
#include "core/char_case.h"
#include "core/localised_words.h"
#include "core/record_fields.h"
#include "core/request_state.h"
#include "core/security_list.h"
#include "core/session_context.h"

namespace ql::core {
namespace {

constexpr int kFieldAuthor = 3;
constexpr int kFieldSecurity = 4;
constexpr int kFieldCreator = 27;
constexpr int kControlSecurityMode = 169;
constexpr int kNoSecurityString = 3873;
constexpr int kListModeString = 3652;
constexpr int kFullAccessLetterString = 3697;
constexpr int kViewLetterString = 3698;
constexpr std::size_t kGroupEntry = 9;
constexpr std::size_t kGroupIdLength = 8;

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return UpperChar(x) == UpperChar(y);
         });
}

// A localised letter of '\0' matches nothing, so a zero byte in a group entry is not taken for it.
bool SameLetter(char c, int stringId) {
  const char letter = LocalisedLetter(stringId);
  return letter != '\0' && UpperChar(c) == UpperChar(letter);
}

// The result points into the caller's text, which must outlive it. Empty or all-blank text gives
// an empty view.
std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

struct Reader {
  std::string user;
  std::vector<std::uint8_t> groups;
  std::size_t groupCount = 0;
  bool ownsDocument = false;
};

// The access a list entry gives the user, or -1 when it names someone else.
int EntryAccess(const Reader& reader, std::string_view entry, std::string_view suffix) {
  // The user id is tried before the groups, so a personal entry wins over a group of the same
  // name. A suffix other than "-" and the view letter still gives full access.
  if (!reader.user.empty() && SameText(entry, reader.user))
    return suffix.size() == 2 && suffix[0] == '-' && SameLetter(suffix[1], kViewLetterString)
               ? kViewOnly
               : kFullAccess;
  for (std::size_t g = 0; g < reader.groupCount; ++g) {
    const char* id = reinterpret_cast<const char*>(reader.groups.data() + g * kGroupEntry);
    // An id that fills all 8 bytes has no terminator, so the length stops at 8; the access letter
    // is the byte after it, id[8].
    const std::string_view group = Trimmed(std::string_view(id, strnlen(id, kGroupIdLength)));
    if (!group.empty() && SameText(entry, group))
      return SameLetter(id[kGroupIdLength], kFullAccessLetterString) ? kFullAccess : kViewOnly;
  }
  return -1;
}

}  // namespace

int CheckDocumentSecurity(std::span<const std::uint8_t> profile) {
  if (!ContextExists()) return kFullAccess;
  std::uint8_t exempt = 0;
  GetContextItem(kCtxSecurityExempt, std::span(&exempt, 1));
  if (UpperChar(static_cast<char>(exempt)) == YesLetter()) return kFullAccess;
  const std::string field = GetFieldText(profile, kFieldSecurity);
  const std::string_view list = Trimmed(field);
  if (list.empty()) return kFullAccess;
  const std::string mode = GetFieldText(CurrentRequestState().controlRecord, kControlSecurityMode);
  if (!mode.empty() && SameLetter(mode[0], kNoSecurityString)) return kFullAccess;
  // The whole list is compared, so the public word opens the document here just when it stands
  // alone.
  if (SameText(list, LocalisedString(string_id::kPublic))) return kFullAccess;

  Reader reader;
  reader.user = std::string(Trimmed(GetContextText(kCtxUserId)));
  // Without the test for an empty user id, a session with no user would equal a blank author or
  // creator field and own the document.
  reader.ownsDocument = !reader.user.empty() &&
                        (SameText(Trimmed(GetFieldText(profile, kFieldAuthor)), reader.user) ||
                         SameText(Trimmed(GetFieldText(profile, kFieldCreator)), reader.user));
  reader.groups.resize(ContextItemSize(kCtxUserGroups), 0);
  GetContextItem(kCtxUserGroups, reader.groups);
  // The stored count is held down to the whole entries the buffer has: a 90-byte item holds 10, so
  // a count of 12 gives 10.
  reader.groupCount = std::min<std::size_t>(static_cast<std::uint16_t>(GetContextWord(kCtxUserGroupCount)),
                                            reader.groups.size() / kGroupEntry);
  const bool listMode = !mode.empty() && SameLetter(mode[0], kListModeString);
  const std::string privateWord = LocalisedString(string_id::kPrivate);
  const std::string semiPrivateWord = LocalisedString(string_id::kSemiPrivate);

  std::string_view last;
  bool first = true;
  std::size_t length = 0;
  for (const char* at = ParseListToken(field.c_str(), nullptr, &length); at != nullptr;
       at = ParseListToken(at + length, nullptr, &length)) {
    const std::string_view entry(at, length);
    // The "-x" suffix ParseListToken left out of the entry's length.
    const std::string_view rest(at + length);
    const std::string_view suffix = rest.substr(0, rest.size() >= 2 && rest[0] == '-' ? 2 : 0);
    // Private as the first entry gives the owner full access before a later entry, such as the
    // owner's id with the view suffix, can limit it.
    if (first && SameText(entry, privateWord) && reader.ownsDocument) return kFullAccess;
    first = false;
    if (listMode) {
      const int access = EntryAccess(reader, entry, suffix);
      // Order counts: a group entry that grants viewing, placed before the user's own full-access
      // entry, makes the answer view only.
      if (access >= 0) return access;
    }
    last = entry;
  }
  // Semi-private as the last word lets people other than the owner view; private in that place
  // leaves them with no access.
  if (SameText(last, semiPrivateWord)) return reader.ownsDocument ? kFullAccess : kViewOnly;
  if (SameText(last, privateWord) && reader.ownsDocument) return kFullAccess;
  return kNoAccess;
}

}  // namespace ql::core
