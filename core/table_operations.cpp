// The replication journal duroruv.dat, a file of the dataset directory: entries follow one
// another with no header and no length field; an entry's length follows from its table:
//
//    0  1 byte         table number
//    1  1 byte         operation: 'A' add, 'C' change, 'D' delete
//    2  record length  'A': the added record; 'C': the before image; 'D': the record as it
//                      was before the delete
//    2 + record length 'C' only: the after image
//
// Records in the journal are in stored form. Only the tables of IsJournalledTable are
// journalled, and only while the session's journal switch is on.
#include "core/table_operations.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "core/byte_order.h"
#include "core/client_requests.h"
#include "core/code_pages.h"
#include "core/collation.h"
#include "core/connection.h"
#include "core/data_dictionary.h"
#include "core/error_state.h"
#include "core/flavour.h"
#include "core/hooks.h"
#include "core/key_builder.h"
#include "core/lookup_caches.h"
#include "core/record_fields.h"
#include "core/record_forms.h"
#include "core/request_messages.h"
#include "core/request_opcode.h"
#include "core/request_state.h"
#include "core/localised_words.h"
#include "core/table_ops_seams.h"
#include "platform/dosfs/dosfs.h"

namespace ql::core {
namespace {

using Record = std::vector<std::uint8_t>;

// Field numbers run on across tables instead of restarting in each: 1 belongs to PROFILES, 114 to
// COMMENT, 258 to VERSIONS. GetFieldNumber and PutFieldText get no table argument, so a number
// must be paired with a record of its own table.
constexpr int kFieldDocNumber = 1;
constexpr int kFieldStatusLetter = 31;
constexpr int kFieldVersion = 38;
constexpr int kFieldGroup = 40;
constexpr int kFieldCommentHead = 43;
constexpr int kFieldCommentFlag = 44;
constexpr int kFieldCommentOwner = 114;
constexpr int kFieldCommentNext = 115;
constexpr int kFieldCommentNumber = 116;
constexpr int kFieldCommentText = 117;
constexpr int kFieldSecUserGroup = 125;
constexpr int kFieldSecUserUser = 126;
constexpr int kFieldVersionDoc = 258;
constexpr int kFieldVersionNumber = 259;
constexpr int kFieldDatasetName = 265;
constexpr int kFieldDsGlobalGroup = 271;
constexpr int kFieldRestoreDoc = 272;
constexpr int kFieldStoreName = 291;
constexpr std::size_t kCommentTextLength = 160;
// Bounds the loops that read a row and write it back with a checked update, which can fail when
// the row no longer matches its before image.
constexpr int kLinkTries = 3;

Record NewRecord(int table) { return Record(RecordLength(table), 0); }

// For the tables listed here DeleteTableRecord works with a zero-filled record. That does no harm
// because none of them is journalled or has a case in its cascade switch; a table given either
// must leave this list, or the journal and the cascade would get zeros.
bool RereadsBeforeDelete(int table) {
  switch (table) {
    case kBilling: case kComment: case kWords: case kRequests: case kRestore: case kActivity:
    case kJobs:
      return false;
    default:
      return IsTableNumber(table);
  }
}

void SetErrorText(int id) { SetLastErrorText(RequestMessage(id).substr(0, 200)); }

char FirstLetterOf(int id) {
  const std::string text = RequestMessage(id);
  return text.empty() ? '\0' : text[0];
}

// The letter is taken from message 3659, not from a constant, so it follows the message text. An
// empty message answers false, even for a profile whose byte 512 is zero.
bool HasStatusLetterForFileDelete(const Record& profile) {
  const char letter = FirstLetterOf(3659);
  return letter != '\0' && static_cast<char>(profile[512]) == letter;
}

// Both spans must hold at least RecordLength(table) bytes, as that many are copied. With a record
// length of 100, an add or delete gives an entry of 102 bytes and a change one of 202. The
// conversion to stored form works on the copies, so the caller's records stay in display form.
void WriteJournal(int table, char op, std::span<const std::uint8_t> first,
                  std::span<const std::uint8_t> second = {}) {
  if (!IsJournalledTable(table) || !IsJournalOn()) return;
  const std::size_t length = RecordLength(table);
  Record entry(2 + length * (second.empty() ? 1 : 2), 0);
  entry[0] = static_cast<std::uint8_t>(table);
  entry[1] = static_cast<std::uint8_t>(op);
  std::span<std::uint8_t> image(entry.data() + 2, length);
  std::memcpy(image.data(), first.data(), length);
  DelocaliseRecord(table, image);
  if (!second.empty()) {
    std::span<std::uint8_t> after(entry.data() + 2 + length, length);
    std::memcpy(after.data(), second.data(), length);
    DelocaliseRecord(table, after);
  }
  // The table operation has already taken place by now. A failed journal write is shown to the
  // user but does not undo it or change its status.
  if (WriteDataFile(kJournalFileName, entry, 2) < 0) {
    const std::string text = RequestMessage(805);
    hooks::ShowErrorBox(text.c_str(), 2);
  }
}

// Deletes every row of `table` that index `index` finds with `value` in `field`.
void DeleteRowsWithValue(int table, int index, int field, std::string_view value,
                         const std::uint8_t* skipRecord = nullptr) {
  Record probe = NewRecord(table);
  PutFieldText(probe, field, value);
  std::array<std::uint8_t, kKeyBufferSize> key{};
  if (BuildKey(table, index, key, probe) < 0) return;
  Record row = NewRecord(table);
  // A failed find does not end the search: the current row is reread instead, and the value check
  // in the loop decides whether it belongs.
  if (FindRecord(table, index, key.data(), row) != 0 && SendRecordOp(OpReread, table, row) != 0)
    return;
  const std::string wanted(value);
  for (;;) {
    const std::string have = GetFieldText(row, field);
    // The index keeps equal values together, so the first different value ends the run. Equality
    // is that of the collation, not of the bytes.
    if (CollateCompare(have.c_str(), wanted.c_str()) != 0) return;
    const bool skip = skipRecord != nullptr &&
                      std::memcmp(row.data(), skipRecord, RecordLength(table)) == 0;
    // Going through DeleteTableRecord gives the row its own journal entry and cascades. It acts on
    // the table's current record, so nothing between reading the row and this call may move the
    // cursor.
    if (!skip) DeleteTableRecord(table);
    if (StepRecord(OpNext, table, index, row) != 0) return;
  }
}

// Makes record n of the table current and reads it.
int ReadRecordNumber(int table, std::uint32_t n, std::span<std::uint8_t> record) {
  // The table's cursor stays on record n afterwards. Callers rely on this to delete or update the
  // record they have just read.
  CurrentRequestState().cursor.currentRecord[table] = n;
  return SendRecordOp(OpReread, table, record);
}

// VERSIONS rows of a document, each with its file when the profile's letter asks for it.
void DeleteDocumentVersions(std::uint32_t document, bool deleteFiles) {
  Record probe = NewRecord(kVersions);
  PutFieldNumber(probe, kFieldVersionDoc, document);
  std::array<std::uint8_t, kKeyBufferSize> key{};
  if (BuildKey(kVersions, 1, key, probe) < 0) return;
  Record row = NewRecord(kVersions);
  if (FindRecord(kVersions, 1, key.data(), row) != 0 &&
      SendRecordOp(OpReread, kVersions, row) != 0)
    return;
  while (GetFieldNumber(row, kFieldVersionDoc) == document) {
    // The event needs the version number from the row, so it runs before the row is deleted. Its
    // result is not looked at: the row goes either way.
    if (deleteFiles)
      RunDocumentEvent(6, document, static_cast<int>(GetFieldNumber(row, kFieldVersionNumber)));
    // The bare DeleteRecord is used on purpose. The profile is already gone here, so
    // DeleteTableRecord would not find the owner and would run the file event whatever the
    // profile's letter said; deleteFiles carries that decision instead.
    DeleteRecord(kVersions);
    if (StepRecord(OpNext, kVersions, 1, row) != 0) return;
  }
}

void DeleteRestoreRow(std::uint32_t document) {
  Record probe = NewRecord(kRestore);
  PutFieldNumber(probe, kFieldRestoreDoc, document);
  std::array<std::uint8_t, kKeyBufferSize> key{};
  if (BuildKey(kRestore, 1, key, probe) < 0) return;
  Record row = NewRecord(kRestore);
  // Just one row is removed, and only on an exact match. A document without a restore row is no
  // error.
  if (FindRecord(kRestore, 1, key.data(), row) == 0) DeleteTableRecord(kRestore);
}

// A profile group (field 40) left with one member is dissolved: that member's field 40 is
// cleared, so that no profile stays linked to a group of itself.
void CleanUpProfileGroup(std::uint32_t group) {
  // Group 0 means the profile is in no group.
  if (group == 0) return;
  Record probe = NewRecord(kProfiles);
  PutFieldNumber(probe, kFieldGroup, group);
  std::array<std::uint8_t, kKeyBufferSize> key{};
  if (BuildKey(kProfiles, 2, key, probe) < 0) return;
  Record first = NewRecord(kProfiles);
  if (FindRecord(kProfiles, 2, key.data(), first) != 0) return;
  // Stepping moves the cursor, so the first member's record number is kept for the update below.
  const std::uint32_t firstRecord = CurrentRequestState().cursor.currentRecord[kProfiles];
  Record next = NewRecord(kProfiles);
  int steps = 0;
  // Counts further members of the group. With two members steps becomes 1 and the group stays;
  // with one it remains 0 and the group is dissolved. More than two steps would tell nothing new.
  while (steps < 2 && StepRecord(OpNext, kProfiles, 2, next) == 0 &&
         GetFieldNumber(next, kFieldGroup) == group)
    ++steps;
  if (steps != 0) return;
  // Every try reads the row afresh, so that the before image matches what is stored now. Retrying
  // with the old image would fail again.
  for (int attempt = 0; attempt < kLinkTries; ++attempt) {
    Record before = NewRecord(kProfiles);
    if (ReadRecordNumber(kProfiles, firstRecord, before) != 0) break;
    Record after = before;
    PutFieldNumber(after, kFieldGroup, 0);
    if (ChangeTableRecord(kProfiles, before, after) == 0) return;
  }
  SetErrorText(602);
  const std::string text = LastErrorText();
  hooks::ShowErrorBox(text.c_str(), 2);
}

// The document-file step of a profile delete: 0 go on, 1 go on with the file left behind,
// -1 refuse the delete.
int DeleteProfileDocumentFile(const Record& profile) {
  if (!HasStatusLetterForFileDelete(profile)) return 0;
  const std::uint32_t document = GetFieldNumber(profile, kFieldDocNumber);
  const int version = static_cast<int>(GetFieldNumber(profile, kFieldVersion));
  if (RunDocumentEvent(6, document, version) == 0) return 0;
  // The file could not be deleted. If event 7 answers -1 as well, the profile may go, with a text
  // and result 1; any other answer refuses the delete, so that the profile is kept along with its
  // file.
  if (RunDocumentEvent(7, document, version) == -1) {
    SetErrorText(694);
    return 1;
  }
  return -1;
}

}  // namespace

// Rows that a cascade removes from SECUSER, DSGLOBAL or DATASETS get 'D' entries of their own.
// PROFILES, COMMENT and VERSIONS are not in the list, so a profile delete writes nothing to the
// journal.
bool IsJournalledTable(int table) {
  switch (table) {
    case kUsers: case kApplicat: case kDocTypes: case kCustom: case kAccess: case kSecurity:
    case kSecUser: case kWorkstation: case kControl: case kReports: case kDatasets:
    case kDsGroups: case kDsGlobal: case kScreen:
      return true;
    default:
      return false;
  }
}

int AddTableRecord(int table, std::span<std::uint8_t> record) {
  // The record is stored first; on failure the cache, the postings and the journal stay untouched.
  // WriteComment relies on the new record being the table's current one afterwards.
  const int status = SendRecordOp(OpAdd, table, record);
  if (status != 0) return status;
  InvalidateLookupCache(CacheBitOfTable(table));
  if (table == kProfiles) IndexProfile(1, nullptr, record.data());
  WriteJournal(table, 'A', record);
  return 0;
}

int ChangeTableRecord(int table, std::span<std::uint8_t> before, std::span<std::uint8_t> after) {
  const int status = UpdateRecordChecked(table, before, after);
  if (status != 0) return status;
  InvalidateLookupCache(CacheBitOfTable(table));
  if (table == kProfiles) {
    IndexProfile(2, before.data(), after.data());
    const std::uint32_t oldHead = GetFieldNumber(before, kFieldCommentHead);
    // A changed head gives up the old chain. Going from 500 to 620 deletes the comments from 500
    // on; from 0 to 620 deletes nothing. Putting a new comment in front of an old chain by
    // changing the head would therefore destroy the old comments.
    if (oldHead != GetFieldNumber(after, kFieldCommentHead)) DeleteCommentChain(oldHead);
  }
  // The request state holds its own copy of the control record, which would go stale without this.
  // `after` must have at least kControlRecordLength bytes.
  if (table == kControl)
    std::memcpy(CurrentRequestState().controlRecord.data(), after.data(), kControlRecordLength);
  WriteJournal(table, 'C', before, after);
  return 0;
}

int DeleteTableRecord(int table) {
  if (!IsTableNumber(table)) return -1;
  Record record = NewRecord(table);
  // This copy is the sole source for the journal entry and the cascades once the row is gone. If
  // it cannot be read, nothing has been deleted yet.
  if (RereadsBeforeDelete(table)) {
    const int status = SendRecordOp(OpReread, table, record);
    if (status != 0) {
      SetErrorText(table == kProfiles ? 558 : 503);
      return status;
    }
  }
  int result = 0;
  if (table == kProfiles) {
    // The file step comes first: it alone may still refuse the delete.
    result = DeleteProfileDocumentFile(record);
    if (result < 0) return -1;
  } else if (table == kVersions) {
    const std::uint32_t document = GetFieldNumber(record, kFieldVersionDoc);
    Record owner = NewRecord(kProfiles);
    PutFieldNumber(owner, kFieldDocNumber, document);
    std::array<std::uint8_t, kKeyBufferSize> key{};
    // The document event may run code that moves the VERSIONS cursor. The position is put back
    // before DeleteRecord, which would otherwise delete another version's row.
    const std::uint32_t current = CurrentRequestState().cursor.currentRecord[kVersions];
    // A version whose profile cannot be found also has its file deleted; a profile that is found
    // decides by its letter.
    bool deleteFile = true;
    if (BuildKey(kProfiles, 1, key, owner) >= 0 && FindRecord(kProfiles, 1, key.data(), owner) == 0)
      deleteFile = HasStatusLetterForFileDelete(owner);
    if (deleteFile)
      RunDocumentEvent(6, document, static_cast<int>(GetFieldNumber(record, kFieldVersionNumber)));
    CurrentRequestState().cursor.currentRecord[kVersions] = current;
  }

  const int status = DeleteRecord(table);
  if (status != 0) {
    SetErrorText(685);
    return status;
  }
  InvalidateLookupCache(CacheBitOfTable(table));
  WriteJournal(table, 'D', record);

  switch (table) {
    case kProfiles: {
      // Only a profile that is gone loses its postings, comments, versions and restore row.
      const std::uint32_t document = GetFieldNumber(record, kFieldDocNumber);
      IndexProfile(3, record.data(), nullptr);
      QueueIndexRequest(3, record.data());
      DeleteCommentChain(GetFieldNumber(record, kFieldCommentHead));
      DeleteDocumentVersions(document, HasStatusLetterForFileDelete(record));
      DeleteRestoreRow(document);
      // Runs after the profile's own row is deleted, so that the members counted are those that
      // remain.
      CleanUpProfileGroup(GetFieldNumber(record, kFieldGroup));
      return result;
    }
    case kUsers:
      // The first field of USERS is the user id, by which index 2 of SECUSER finds the
      // memberships. SECURITY and DSGROUPS below use their first field in the same way.
      DeleteUserMemberships(GetFieldText(record, TableFields(kUsers)[0]));
      break;
    case kSecurity:
      DeleteGroupMembers(GetFieldText(record, TableFields(kSecurity)[0]));
      break;
    case kDatasets:
      DeleteDatasetRows(record);
      break;
    case kDsGroups:
      DeleteGroupDatasets(GetFieldText(record, TableFields(kDsGroups)[0]));
      break;
    case kStore:
      DeleteStoreFile(GetFieldText(record, kFieldStoreName));
      break;
    default:
      break;
  }
  return 0;
}

int DeleteStoreFile(std::string_view storeName) {
  // For a store named LETTERS the file is sf\LETTERS. DeleteTableRecord ignores the result, so a
  // store's row goes even if its file cannot be deleted.
  return DeleteDataFile("sf\\" + std::string(storeName));
}

void DeleteGroupMembers(std::string_view groupId) {
  // Index and field must be chosen together: index 1 of SECUSER leads by group, index 2 by user.
  // With a mismatched pair the value check would end the loop too early.
  DeleteRowsWithValue(kSecUser, 1, kFieldSecUserGroup, groupId);
}

void DeleteUserMemberships(std::string_view userId) {
  DeleteRowsWithValue(kSecUser, 2, kFieldSecUserUser, userId);
}

void DeleteGroupDatasets(std::string_view groupName) {
  DeleteRowsWithValue(kDsGlobal, 2, kFieldDsGlobalGroup, groupName);
}

void DeleteDatasetRows(std::span<const std::uint8_t> dataset) {
  DeleteRowsWithValue(kDatasets, 2, kFieldDatasetName, GetFieldText(dataset, kFieldDatasetName),
                      dataset.data());
}

long ReadComment(long n, std::string& text) {
  text.clear();
  // Returning n unchanged lets a caller feed each result back in as the next number: 0 ends the
  // chain, -1 reports a failure.
  if (n <= 0) return n;
  Record comment = NewRecord(kComment);
  if (ReadRecordNumber(kComment, static_cast<std::uint32_t>(n), comment) != 0) return -1;
  const auto bytes = FieldBytes(comment, kFieldCommentText);
  const std::size_t length = std::min(kCommentTextLength, bytes.size());
  const auto* begin = reinterpret_cast<const char*>(bytes.data());
  // A text that fills the whole field has no terminating zero, hence the bounded length.
  text.assign(begin, strnlen(begin, length));
  return static_cast<long>(GetFieldNumber(comment, kFieldCommentNext));
}

// To build a chain for a profile, pass 0 first: say comment 57 is created and field 43 of `record`
// becomes 57. Then pass 57: comment 58 is created and comment 57 gets 58 as its next. An empty
// text still creates a comment; only a null pointer selects link mode.
long WriteComment(long after, int table, std::span<std::uint8_t> record, const char* text) {
  RequestState& state = CurrentRequestState();
  if (!IsTableNumber(table) || record.size() < RecordLength(table)) return -1;
  if (text != nullptr) {
    Record comment = NewRecord(kComment);
    PutFieldNumber(comment, kFieldCommentOwner,
                   table == kProfiles ? GetFieldNumber(record, kFieldDocNumber) : 0);
    PutFieldNumber(comment, kFieldCommentNumber, static_cast<std::uint32_t>(after));
    PutFieldText(comment, kFieldCommentText,
                 std::string_view(text).substr(0, kCommentTextLength));
    if (AddTableRecord(kComment, comment) != 0) return -1;
    // Linking moves the COMMENT cursor to the predecessor, so the new number is saved now. It is
    // needed for the link, for taking the comment out again and as the result.
    const std::uint32_t created = state.cursor.currentRecord[kComment];
    if (after != 0) {
      bool linked = false;
      for (int attempt = 0; attempt < kLinkTries && !linked; ++attempt) {
        Record before = NewRecord(kComment);
        // A failed read uses up a try as well, so the loop ends after kLinkTries in any case.
        if (ReadRecordNumber(kComment, static_cast<std::uint32_t>(after), before) != 0) continue;
        Record changed = before;
        PutFieldNumber(changed, kFieldCommentNext, created);
        linked = ChangeTableRecord(kComment, before, changed) == 0;
      }
      if (!linked) {
        // An unlinked comment would be lost in the file: take it out again.
        state.cursor.currentRecord[kComment] = created;
        DeleteTableRecord(kComment);
        SetErrorNumber(kErrCommentLink);
        return -1;
      }
    } else if (table == kProfiles) {
      // The stored profile is not touched here. Until the caller saves `record`, no profile leads
      // to the new comment.
      PutFieldNumber(record, kFieldCommentHead, created);
    }
    state.cursor.currentRecord[kComment] = created;
    return created;
  }

  // Link mode: the stored record of the table takes `after` as its comment head.
  std::array<std::uint8_t, kKeyBufferSize> key{};
  Record stored = NewRecord(table);
  // On entry `record` needs just the fields of key 1; the rest comes from the stored row.
  if (BuildKey(table, 1, key, record) < 0 || FindRecord(table, 1, key.data(), stored) != 0) {
    SetErrorNumber(503);
    return -1;
  }
  for (int attempt = 0; attempt < kLinkTries; ++attempt) {
    // Overwrites the caller's record with the stored row, so unsaved edits in it are lost. This
    // keeps the update from carrying old field values back into the table.
    std::memcpy(record.data(), stored.data(), stored.size());
    if (table == kProfiles) {
      PutFieldNumber(record, kFieldCommentHead, static_cast<std::uint32_t>(after));
      const char no = NoLetter();
      PutFieldText(record, kFieldCommentFlag, std::string_view(&no, 1));
    }
    Record before = stored;
    // For PROFILES this also deletes the previous chain when the head differs, through
    // ChangeTableRecord.
    if (ChangeTableRecord(table, before, record) == 0) return 0;
    // Fetches the row as it stands now, so that the next try starts from a matching before image.
    if (SendRecordOp(OpReread, table, stored) != 0) break;
  }
  SetErrorNumber(kErrCommentLink);
  return -1;
}

void DeleteCommentChain(long first) {
  long n = first;
  while (n != 0) {
    Record comment = NewRecord(kComment);
    if (ReadRecordNumber(kComment, static_cast<std::uint32_t>(n), comment) != 0) return;
    // The link must be read before the delete. For a chain 57, 58 the loop deletes 57, goes on to
    // 58 and stops at its next of 0. A comment that cannot be read ends the walk, and what follows
    // it stays.
    const long next = static_cast<long>(GetFieldNumber(comment, kFieldCommentNext));
    DeleteTableRecord(kComment);
    if (next == n) return;  // a chain that points at itself would never end
    n = next;
  }
}

int CopyFileBlocks(std::string_view sourcePath, std::string_view targetPath, bool keepDate) {
  // DOS takes paths in its own code page; the Windows programs hold ANSI text.
  const std::string source = IsDosBuild() ? std::string(sourcePath) : AnsiToOem(sourcePath);
  const std::string target = IsDosBuild() ? std::string(targetPath) : AnsiToOem(targetPath);
  // Denying writers keeps the source from changing during the copy.
  const int in = dosfs::Open(source, dosfs::kRead, dosfs::Share::kDenyWrite);
  if (in < 0) {
    SetErrorNumber(dosfs::LastError());
    return dosfs::LastError();
  }
  const int out = dosfs::Open(target, dosfs::kWrite | dosfs::kCreate | dosfs::kTruncate,
                              dosfs::Share::kDenyReadWrite);
  if (out < 0) {
    // Saved before the source is closed, as another dosfs call may replace the last error.
    const int error = dosfs::LastError();
    dosfs::Close(in);
    SetErrorNumber(error);
    return error;
  }
  std::array<std::uint8_t, 2048> buffer{};
  int result = 0;
  for (;;) {
    const long got = dosfs::Read(in, buffer.data(), buffer.size());
    if (got < 0) {
      result = dosfs::LastError();
      break;
    }
    if (got == 0) break;
    const long put = dosfs::Write(out, buffer.data(), static_cast<std::uint32_t>(got));
    if (put < 0) {
      result = dosfs::LastError();
      break;
    }
    // DOS reports a full disk by writing fewer bytes than asked, without an error, so the count
    // has to be compared.
    if (put < got) {
      result = -1;
      break;
    }
  }
  // The time is set through the open handle, after the last write, since a later write would stamp
  // the file anew.
  if (result == 0 && keepDate) {
    if (const auto when = dosfs::GetFileTime(in)) dosfs::SetFileTime(out, *when);
  }
  dosfs::Close(out);
  dosfs::Close(in);
  if (result == 0) {
    // Attributes go by path and are set once the target is closed and complete. After a failed
    // copy they are left alone, and the partial target stays on disk.
    if (const auto attributes = dosfs::GetFileAttributes(source))
      dosfs::SetFileAttributes(target, *attributes);
  }
  // Success also sets the error number, to 0, so an earlier error does not linger.
  SetErrorNumber(result);
  return result;
}

}  // namespace ql::core
