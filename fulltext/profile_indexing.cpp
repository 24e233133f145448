#include "fulltext/profile_indexing.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "core/client_requests.h"
#include "core/data_dictionary.h"
#include "core/engine_codes.h"
#include "core/error_state.h"
#include "core/key_builder.h"
#include "core/record_fields.h"
#include "core/record_forms.h"
#include "core/request_state.h"
#include "core/session_context.h"
#include "core/table_operations.h"
#include "fulltext/bulk_posting.h"
#include "fulltext/fulltext_state.h"
#include "fulltext/word_lists.h"
#include "fulltext/request_word_poster.h"
#include "fulltext/text_readers.h"

namespace ql::fulltext {

namespace {

constexpr int kProfilesTable = 0;
constexpr std::size_t kProfileLength = 573;
constexpr int kFieldDocument = 1;
constexpr int kFieldSecurity = 4;
constexpr int kFieldFile = 8;
constexpr int kFieldStatus = 31;
constexpr int kFieldWordListPosition = 36;
constexpr int kFieldWordListLength = 37;
constexpr int kFieldComments = 43;
constexpr std::size_t kSecurityTextLimit = 80;
constexpr std::size_t kCommentText = 160;
constexpr std::size_t kCommentCarry = 20;
// A queue entry that keeps changing under us is given up after this many rounds (logged).
constexpr int kQueueRounds = 8;

// Sections 2 ... 81.
constexpr std::array<int, 80> kIndexedFields = [] {
  std::array<int, 80> list{};
  const int first[] = {9, 3, 5, 10, 11, 26, 27, 28, 29, 6, 4, 7, 8};
  for (int i = 0; i < 13; ++i) list[i] = first[i];
  for (int f = 12; f <= 25; ++f) list[13 + f - 12] = f;  // sections 15 to 28
  list[27] = kFieldComments;                            // section 29
  list[78] = 30;                                        // section 80
  list[79] = 41;                                        // section 81
  return list;
}();

std::string FieldTextOf(std::span<const std::uint8_t> record, int f) {
  const auto bytes = core::FieldView(record, f);
  const char* text = reinterpret_cast<const char*>(bytes.data());
  return std::string(text, strnlen(text, bytes.size()));
}

void CollectText(WordTree& tree, std::string_view text, int section) {
  MemoryTokenReader reader(text);
  TokenBuffer token;
  token.section = section;
  tree.CollectWords(reader, token);
}

// The old (section < 0) or new value of one field into the tree, or, for dates and numbers,
// posted at once. false when a direct post failed.
bool CollectField(WordTree& tree, RequestWordPoster& poster, std::span<const std::uint8_t> record,
                  int f, int section) {
  if (f == kFieldComments) {
    IndexCommentChain(static_cast<long>(core::GetFieldNumber(record, f)), tree, section);
    return true;
  }
  const char type = core::FieldType(f);
  if (type == 'D' || type == 'N' || type == 'n') {
    const std::uint32_t raw = core::GetFieldNumber(record, f);
    if (raw == 0) return true;
    long value = static_cast<long>(raw);
    if (type == 'D') value = static_cast<long>(raw >> 16) * 10000 + ((raw >> 8) & 0xFF) * 100 + (raw & 0xFF);
    if (type == 'N') value = core::GetFieldSigned(record, f);
    const std::string word = std::to_string(value) + "%" + std::to_string(std::abs(section));
    poster.PostWord(word, poster.KnownRecord(word), section < 0);
    return poster.lastFailure() == 0;
  }
  if (f == kFieldSecurity) {
    CollectText(tree, SecurityTextToIndex(FieldTextOf(record, f)), section);
    return true;
  }
  if (f == kFieldFile && FieldTextOf(record, kFieldStatus) != "E") return true;
  CollectText(tree, FieldTextOf(record, f), section);
  return true;
}

// The section of an entry of the list; a custom field linked to another custom field e (the
// CONTROL record's link byte 168 + n) is indexed in the section of field e + 9.
int SectionOf(std::size_t entry) {
  const int f = kIndexedFields[entry];
  if (f >= 10 && f <= 25) {
    const int link = core::CurrentRequestState().controlRecord[168 + (f - 9)];
    if (link >= 1 && link <= 16) {
      const auto it = std::find(kIndexedFields.begin(), kIndexedFields.end(), link + 9);
      if (it != kIndexedFields.end()) return static_cast<int>(it - kIndexedFields.begin()) + 2;
    }
  }
  return static_cast<int>(entry) + 2;
}

std::vector<std::uint8_t> StoredCopy(const std::uint8_t* record) {
  std::vector<std::uint8_t> copy(record, record + kProfileLength);
  core::DelocaliseRecord(kProfilesTable, copy);
  return copy;
}

}  // namespace

std::span<const int> IndexedFieldList() { return kIndexedFields; }

std::string SecurityTextToIndex(std::string_view storedList) {
  std::vector<std::uint8_t> field(kSecurityTextLimit + 1, 0);
  std::memcpy(field.data(), storedList.data(), std::min(storedList.size(), kSecurityTextLimit));
  core::LocaliseSecurityWord(field, true);
  return reinterpret_cast<const char*>(field.data());
}

void IndexCommentChain(long first, WordTree& tree, int section) {
  std::string carry, text;
  // A chain is walked once; a loop in a damaged chain stops at a record met before.
  std::vector<long> seen;
  for (long n = first; n > 0 && std::find(seen.begin(), seen.end(), n) == seen.end();) {
    seen.push_back(n);
    const long next = core::ReadComment(n, text);
    if (next < 0) break;
    std::string piece = carry + text;
    carry.clear();
    if (piece.size() >= kCommentText - 1) {
      // A word running on into the next record is kept whole: the tail after the last blank
      // or line feed waits for the next comment.
      const std::size_t cut = piece.find_last_of(" \n");
      if (cut != std::string::npos) {
        carry = piece.substr(cut + 1);
        piece.resize(cut);
        if (carry.size() > kCommentCarry) {
          carry.resize(kCommentCarry);
          carry[kCommentCarry - 1] = ' ';
        }
      }
    }
    CollectText(tree, piece, section);
    n = next;
  }
  if (!carry.empty()) CollectText(tree, carry, section);
}

int IndexProfile(int op, const std::uint8_t* before, const std::uint8_t* after) {
  if (core::ContextExists() && core::GetContextWord(core::kCtxHostMode) != 0) return 0;
  const bool hasOld = (op == 2 || op == 3) && before != nullptr;
  const bool hasNew = op != 3 && after != nullptr;
  if (!hasOld && !hasNew) return 0;
  std::vector<std::uint8_t> oldRecord, newRecord;
  if (hasOld) oldRecord = StoredCopy(before);
  if (hasNew) newRecord = StoredCopy(after);
  const std::uint32_t document =
      core::GetFieldNumber(op == 3 ? oldRecord : newRecord, kFieldDocument);
  if (document == 0) return 0;
  // Words are collected by the dataset's lists: loaded on the first use when the program did
  // not load them at its start.
  if (!FullText().tablesLoaded) LoadIndexingTables();

  SessionIndexingServices services;
  RequestWordPoster poster(services, document);
  for (std::size_t i = 0; i < kIndexedFields.size(); ++i) {
    const int f = kIndexedFields[i];
    if (f == 0) continue;
    const int section = SectionOf(i);
    if (op == 2 && hasOld && hasNew) {
      const auto a = core::FieldView(oldRecord, f);
      const auto b = core::FieldView(newRecord, f);
      if (std::equal(a.begin(), a.end(), b.begin(), b.end())) continue;
    }
    WordTree tree(services, poster);
    bool oldPosted = true;
    if (hasOld) oldPosted = CollectField(tree, poster, oldRecord, f, -section);
    if (hasNew && oldPosted) CollectField(tree, poster, newRecord, f, section);
    tree.PostRemovals();
    tree.Free();
  }
  return 0;
}

int QueueIndexRequest(int kind, const std::uint8_t* profileBytes) {
  const std::span<const std::uint8_t> profile(profileBytes, kProfileLength);
  const std::uint32_t document = core::GetFieldNumber(profile, kFieldDocument);
  std::array<std::uint8_t, kRequestRecordLength> entry{};
  core::PutLe32(entry.data(), document);
  const auto security = core::FieldView(profile, kFieldSecurity);
  std::memcpy(entry.data() + 8, security.data(), std::min<std::size_t>(security.size(), 66));
  const std::uint16_t kindFlag = kind == 3 ? kQueueRemoveOnly : 0;
  std::array<std::uint8_t, 64> key{};
  core::BuildKey(kRequestsTable, 1, key, entry);

  // The word list as the stored profile has it, else as the given one.
  auto refreshWordList = [&](std::span<std::uint8_t> record) {
    std::vector<std::uint8_t> stored(kProfileLength, 0);
    std::array<std::uint8_t, 64> profileKey{};
    core::BuildKey(kProfilesTable, 1, profileKey, profile);
    // The caller's PROFILES cursor (a walk, a delete in progress) stays where it was.
    core::ClientCursorState& cursor = core::CurrentRequestState().cursor;
    const std::uint32_t current = cursor.currentRecord[kProfilesTable];
    const auto slots = cursor.slots[kProfilesTable];
    std::array<std::uint8_t, core::kCursorIndexes * core::kCursorKeyBytes> keys{};
    std::memcpy(keys.data(), cursor.SavedKey(kProfilesTable, 1), keys.size());
    const bool found = core::FindRecord(kProfilesTable, 1, profileKey.data(), stored) == 0 &&
                       core::GetFieldNumber(stored, kFieldDocument) == document;
    cursor.currentRecord[kProfilesTable] = current;
    cursor.slots[kProfilesTable] = slots;
    std::memcpy(cursor.SavedKey(kProfilesTable, 1), keys.data(), keys.size());
    const std::span<const std::uint8_t> source = found ? std::span<const std::uint8_t>(stored) : profile;
    core::PutLe32(record.data() + 76, core::GetFieldNumber(source, kFieldWordListPosition));
    core::PutLe16(record.data() + 80, static_cast<std::uint16_t>(core::GetFieldNumber(source, kFieldWordListLength)));
  };

  int status = 0;
  // Every failure starts again from the find, so each round works on what is stored now; a
  // record deleted meanwhile is simply added anew.
  for (int round = 0; round < kQueueRounds; ++round) {
    std::array<std::uint8_t, kRequestRecordLength> stored{};
    if (core::FindRecord(kRequestsTable, 1, key.data(), stored) != 0) {
      std::array<std::uint8_t, kRequestRecordLength> added = entry;
      core::PutLe16(added.data() + 74, static_cast<std::uint16_t>(kindFlag | kQueueWriting));
      status = core::AddTableRecord(kRequestsTable, added);
      // Another session queued the document meanwhile: its entry is updated next round, for a
      // deletion as well, so that the deletion's flag is not lost.
      if (status != 0) continue;
      std::array<std::uint8_t, kRequestRecordLength> before = added;
      std::array<std::uint8_t, kRequestRecordLength> after = added;
      core::PutLe16(after.data() + 74, kindFlag);
      refreshWordList(after);
      status = core::ChangeTableRecord(kRequestsTable, before, after);
      if (status == 0) return 0;
      continue;
    }
    std::uint16_t flags = core::GetLe16(stored.data() + 74);
    if (flags & kQueueWriting) {
      // Left by an interrupted writer.
      status = core::DeleteTableRecord(kRequestsTable);
      continue;
    }
    std::array<std::uint8_t, kRequestRecordLength> before = stored;
    std::array<std::uint8_t, kRequestRecordLength> after = stored;
    if (flags & kQueueTaken)
      flags |= kQueueRequeued;
    else if (flags & kQueueRetry)
      flags &= static_cast<std::uint16_t>(~kQueueRetry);
    flags |= kindFlag;
    core::PutLe16(after.data() + 74, flags);
    refreshWordList(after);
    status = core::ChangeTableRecord(kRequestsTable, before, after);
    if (status == 0) return 0;
  }
  core::SetLastErrorText("The indexing queue entry of document " + std::to_string(document) +
                         " could not be written");
  return status == 0 ? -1 : status;
}

}  // namespace ql::fulltext
