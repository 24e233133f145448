/*
 * Takes a session from a dataset path to a signed-on user. SignOnUser opens the connection,
 * applies the dataset's settings from the control record, checks the user's record and has
 * LoadUserGroups collect the memberships. The results go into the session context; the caller gets
 * only a status code. The connection has to be open before any record is read, and both failure
 * paths go through FailSignOn, which closes it.
 */
#include "dos/sign_on.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/client_requests.h"
#include "core/collation.h"
#include "core/connection.h"
#include "core/custom_field_types.h"
#include "core/data_dictionary.h"
#include "core/dates.h"
#include "core/error_state.h"
#include "core/localised_words.h"
#include "core/lookup_caches.h"
#include "core/record_fields.h"
#include "core/request_opcode.h"
#include "core/request_state.h"
#include "core/session_context.h"
#include "dos/api.h"
#include "dos/entry_guard.h"
#include "dos/records.h"
#include "storage/storage_state.h"

namespace ql::dos {
namespace {

constexpr int kCannotOpenText = 777;
constexpr int kRecordNotFound = -101;
constexpr int kControlDatabaseIdField = 171;
constexpr int kControlDatePictureField = 172;
constexpr int kUserExemptField = 61;  // offset 66: the user need not pass document security
constexpr int kMemberGroupField = 125;
constexpr int kMemberUserField = 126;
constexpr int kMemberLetterField = 127;
constexpr std::size_t kGroupEntrySize = 9;
constexpr std::size_t kGroupNameBytes = 8;
constexpr std::size_t kMaxGroups = 255;
constexpr const char* kDefaultUser = "(API)";

std::span<const std::uint8_t> ControlRecord() { return core::CurrentRequestState().controlRecord; }

void SetSecurityExempt(char letter) {
  // The item is written at its full size, with zeros after the letter.
  std::vector<std::uint8_t> item(core::ContextItemSize(core::kCtxSecurityExempt), 0);
  item[0] = static_cast<std::uint8_t>(letter);
  core::SetContextItem(core::kCtxSecurityExempt, item);
}

int FailSignOn(int id, int code) {
  core::close_connection();
  return FailWithString(id, code);
}

}  // namespace

// Walks the memberships in the order of index 2 and stops at another user's record, a failed read
// or 255 entries. For a user without memberships the first record read already ends the loop, and
// the stored count is 0.
void LoadUserGroups(std::string_view userId) {
  std::vector<std::uint8_t> member(core::RecordLength(core::kSecUser), 0);
  core::PutFieldText(member, kMemberUserField, userId);
  // Positions index 2 at the user's first membership (an empty group sorts first).
  FindByKey(core::kSecUser, 2, member);
  std::vector<std::uint8_t> groups(kMaxGroups * kGroupEntrySize, 0);
  const std::string user(userId);
  std::size_t count = 0;
  int read = core::SendRecordOp(core::OpReread, core::kSecUser, member);
  while (read == 0 && count < kMaxGroups &&
         core::CollateCompare(core::GetFieldText(member, kMemberUserField).c_str(), user.c_str()) ==
             0) {
    // Entries lie 9 bytes apart: the third starts at 18 and has its letter at 26. A group name of
    // 8 characters has no terminator; a shorter one is followed by zeros.
    std::uint8_t* entry = groups.data() + count * kGroupEntrySize;
    const std::string group = core::GetFieldText(member, kMemberGroupField);
    std::memcpy(entry, group.data(), std::min(group.size(), kGroupNameBytes));
    const std::string letter = core::GetFieldText(member, kMemberLetterField);
    entry[kGroupNameBytes] = letter.empty() ? 0 : static_cast<std::uint8_t>(letter[0]);
    ++count;
    read = core::StepRecord(core::OpNext, core::kSecUser, 2, member);
  }
  core::SetContextWord(core::kCtxUserGroupCount, static_cast<std::int16_t>(count));
  std::vector<std::uint8_t> item(core::ContextItemSize(core::kCtxUserGroups), 0);
  std::memcpy(item.data(), groups.data(), std::min(item.size(), groups.size()));
  core::SetContextItem(core::kCtxUserGroups, item);
}

int SignOnUser(std::string_view dataPath, std::string_view userId) {
  // open_connection takes no path, so the connect string must be in the context before the call.
  core::SetContextText(core::kCtxConnectString, dataPath);
  if (core::open_connection() != 0) return FailSignOn(kCannotOpenText, kApiCannotOpenDataset);

  core::InvalidateLookupCaches();
  core::SetContextText(core::kCtxDefaultDataset,
                       core::GetFieldText(ControlRecord(), kControlDatabaseIdField));
  core::SetDatePicture(core::GetFieldText(ControlRecord(), kControlDatePictureField));

  if (!userId.empty()) {
    std::vector<std::uint8_t> user(core::RecordLength(core::kUsers), 0);
    const int idField = core::TableFields(core::kUsers)[0];
    // An id longer than the field is no user's: cut, it could name another one.
    const std::string_view id = userId;
    if (id.size() >= core::FieldLength(idField) || !core::PutFieldText(user, idField, id) ||
        FindByKey(core::kUsers, 1, user) != 0) {
      // An id that is too long, cannot be stored or is not found ends the same way: error number
      // -101, text 768 and code -3.
      core::SetErrorNumber(kRecordNotFound);
      return FailSignOn(kBadParameterText, kApiBadParameter);
    }
    core::SetContextText(core::kCtxUserId, id);
    const std::string exempt = core::GetFieldText(user, kUserExemptField);
    SetSecurityExempt(exempt.empty() ? '\0' : exempt[0]);
    LoadUserGroups(id);
  } else {
    // Without a user id the session is exempt from document security, and no groups are loaded.
    SetSecurityExempt(core::YesLetter());
    core::SetContextText(core::kCtxUserId, kDefaultUser);
  }

  core::SetCustomFieldTypes();
  // Marks the path map as not loaded, so that one kept from an earlier dataset is not taken for
  // this one's.
  storage::CurrentStorageState().pathMap.loaded = false;
  EnsureStopList();
  return 0;
}

}  // namespace ql::dos
