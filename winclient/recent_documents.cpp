/*
 * Keeps the signed-on user's recent documents as a block of number fields inside that user's own
 * USERS record. Reading copies the fields into a RecentDocuments value, adding reorders that value
 * in memory only, and writing puts the whole block back. RememberRecentDocument runs the three in
 * that order, while ShowRecentDocuments only reads and passes the numbers to the host's list.
 */
#include "winclient/recent_documents.h"

#include <algorithm>
#include <vector>

#include "core/client_requests.h"
#include "core/data_dictionary.h"
#include "core/key_builder.h"
#include "core/format_text.h"
#include "core/hooks.h"
#include "core/lookup_caches.h"
#include "core/record_fields.h"
#include "core/session_context.h"
#include "core/string_files.h"
#include "core/table_operations.h"
#include "winclient/client_state.h"
#include "winclient/handler_support.h"
#include "winclient/profile_records.h"
#include "winclient/rights.h"
#include "winclient/screen_record.h"

namespace ql::winclient {
namespace {

constexpr int kUserId = 55;
constexpr int kFirstRecentField = 67;
constexpr int kUserMissingId = 564;
constexpr int kNotStoredId = 617;
constexpr int kCaptionId = 2016;
constexpr int kRecentListState = -7;


// The id is compared again after the find, with trailing blanks cut, so a record of another user
// counts as missing even when the find answers 0.
std::optional<Record> ReadUser() {
  Record user(core::RecordLength(core::kUsers), 0);
  core::PutFieldText(user, kUserId, CurrentUserId());
  std::array<std::uint8_t, core::kKeyBufferSize> key{};
  core::BuildKey(core::kUsers, 1, key, user);
  if (core::FindRecord(core::kUsers, 1, key.data(), user) != 0 || TrimRight(core::GetFieldText(user, kUserId)) != CurrentUserId())
    return std::nullopt;
  return user;
}

}  // namespace

std::optional<RecentDocuments> ReadRecentDocuments() {
  const auto user = ReadUser();
  if (!user) {
    core::hooks::ShowErrorBox(core::FormatText("%s%s,%s", core::StringText(kUserMissingId).c_str(), CurrentUserId().c_str(),
                                               core::GetContextText(core::kCtxDefaultDataset).c_str())
                                  .c_str(),
                              2);
    return std::nullopt;
  }
  RecentDocuments list;
  bool ended = false;
  // Numbers behind the first zero are copied but not counted: fields 5, 9, 0, 7 give count 2.
  // WriteRecentDocuments later stores 0 for them, as it goes by the count.
  for (int i = 0; i < kRecentDocuments; ++i) {
    list.numbers[static_cast<std::size_t>(i)] = core::GetFieldNumber(*user, kFirstRecentField + i);
    if (list.numbers[static_cast<std::size_t>(i)] == 0) ended = true;
    if (!ended) ++list.count;
  }
  return list;
}

// Adding 7 to 5, 9, 7 finds it at index 2, shifts 5 and 9 down and gives 7, 5, 9 with the count
// still 3. A new number first gains a slot at the end, or takes over the last slot of a full list.
// The document must not be 0, which would end the list at the next read.
void AddRecentDocument(RecentDocuments& list, std::uint32_t document) {
  auto& n = list.numbers;
  const auto end = n.begin() + list.count;
  auto at = std::find(n.begin(), end, document);
  if (at == end) {
    if (list.count < kRecentDocuments) ++list.count;
    at = n.begin() + list.count - 1;
  }
  std::move_backward(n.begin(), at, at + 1);
  n[0] = document;
}

bool WriteRecentDocuments(const RecentDocuments& list) {
  const std::int16_t journal = core::GetContextWord(core::kCtxJournalOn);
  core::SetContextWord(core::kCtxJournalOn, 0);
  bool stored = false;
  // Each try reads the record afresh, so the other fields come from the latest record and only the
  // list is replaced. A missing user ends the tries and is reported like a failed change.
  for (int attempt = 0; attempt < kChangeTries && !stored; ++attempt) {
    auto before = ReadUser();
    if (!before) break;
    Record after = *before;
    for (int i = 0; i < kRecentDocuments; ++i)
      core::PutFieldNumber(after, kFirstRecentField + i, i < list.count ? list.numbers[static_cast<std::size_t>(i)] : 0);
    stored = core::ChangeTableRecord(core::kUsers, *before, after) == 0;
  }
  // Reached on success and failure alike, so the journal setting the caller had is put back either
  // way.
  core::SetContextWord(core::kCtxJournalOn, journal);
  if (!stored) core::hooks::ShowErrorBox(core::StringText(kNotStoredId).c_str(), 2);
  ReloadScreenRecord();
  return stored;
}

void RememberRecentDocument(std::uint32_t document) {
  auto list = ReadRecentDocuments();
  if (!list) return;
  AddRecentDocument(*list, document);
  WriteRecentDocuments(*list);
}

int ShowRecentDocuments() {
  auto list = ReadRecentDocuments();
  if (!list) return 0;
  SetMessageBuffer(core::StringText(kCaptionId));
  // Each right adds one bit to the base of 16: rights 86 and 85 without 84 give 16 + 8 + 32 = 56.
  int flags = 16;
  if (HasUserRight(86)) flags |= 8;
  if (HasUserRight(85)) flags |= 0x20;
  if (HasUserRight(84) && ClientMode() == 0) flags |= 256;
  std::vector<std::uint8_t> rights(core::ContextItemSize(core::kCtxUserRights), 0);
  core::GetContextItem(core::kCtxUserRights, rights);
  const int state = ProgramState();
  SetProgramState(kRecentListState);
  int a = 0, b = 0, c = 0, d = 0;
  const auto next = core::hooks::ShowDocumentList(rights.data(), list->numbers.data(), list->count, &a, &b, &c, &d, flags);
  SetProgramState(state);
  return static_cast<int>(next);
}

}  // namespace ql::winclient
