/*
 * Turns a profile buffer and a source file into a document of the dataset, and maintains comments
 * and compound groups. InitProfile fills the buffer with defaults and usually a number;
 * InsertDocument completes such a buffer in place, puts the file where the profile says and only
 * then adds the record, so that a failed add can be undone by deleting the copy. CompoundDocuments
 * works on two profiles already stored, giving them one group number and trying to take the first
 * write back when the second fails.
 */
#include "mailimport/document_insert.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/data_dictionary.h"
#include "core/record_fields.h"
#include "dos/api.h"
#include "mailimport/code_checks.h"
#include "mailutil/control_record.h"
#include "mailutil/dataset_records.h"
#include "mailutil/dates.h"
#include "mailutil/document_files.h"
#include "mailutil/file_helpers.h"
#include "mailutil/library_text.h"
#include "mailutil/localised_words.h"
#include "mailutil/log.h"
#include "mailutil/record_layout.h"
#include "mailutil/result_codes.h"
#include "mailutil/text_indexing.h"

namespace ql::mailimport {
namespace {

using namespace mailutil;
namespace pf = profile_field;

// Profile fields set here besides those of record_layout.h.
constexpr int kChargedLetter = 35;
constexpr int kWordListPosition = 36;
constexpr int kWordListLength = 37;
constexpr int kEnvironment = 39;
constexpr int kHomeDataset = 41;
constexpr int kFirstNumber = 42;  // the document's number in its home dataset
constexpr int kCommentHead = 43;
constexpr int kCommentMarker = 44;

constexpr int kUserScreenField = 62;
constexpr int kScreenCodeField = 275;
constexpr std::size_t kScreenDefaultsAt = 388;
constexpr int kDatasetCodeField = 171;
constexpr int kPublicString = 3647;
constexpr int kDosString = 3654;
constexpr std::size_t kCommentRoom = 3001;

using Record = std::vector<std::uint8_t>;

std::string Text(int id) { return GetUtilityString(id, 0, 0, "", nullptr); }
std::string Letter(int id) { return GetUtilityString(id, 0, 2, "", nullptr); }

std::string DatasetCode(std::span<const std::uint8_t> control) {
  return core::GetFieldText(ControlRecordOr(control), kDatasetCodeField).substr(0, kCodeLength);
}

// The default profile of the user's screen into the profile; 100 when the user or the screen
// is missing.
int CopyScreenDefaults(std::span<std::uint8_t> profile, const std::string& creator, Stream* log) {
  Record user(core::RecordLength(core::kUsers), 0);
  if (FindUser(creator, user) != 0) {
    LogMessage(log, "Could not find user %s.", ToDisplayText(creator).c_str());
    return kResultWarning;
  }
  const std::string screenCode = core::GetFieldText(user, kUserScreenField).substr(0, kCodeLength);
  Record screen(core::RecordLength(core::kScreen), 0);
  core::PutFieldText(screen, kScreenCodeField, screenCode);
  if (screenCode.empty() || dos::ApiFindRecord(core::kScreen, 1, screen) != 0) {
    LogMessage(log, "Could not find the screen definition %s.", ToDisplayText(screenCode).c_str());
    return kResultWarning;
  }
  // The smaller size wins, so a short buffer is not overrun; the screen record must reach
  // kScreenDefaultsAt plus that size.
  std::copy_n(screen.begin() + kScreenDefaultsAt, std::min(profile.size(), kProfileSize), profile.begin());
  return kResultOk;
}

int ReadCompoundGroup(std::uint32_t document, Record& profile, Stream* log) {
  if (ReadProfile(document, profile, nullptr) == kResultOk) return kResultOk;
  LogMessage(log, "Document number %lu not found (could not be compounded)", static_cast<unsigned long>(document));
  return kResultFail;
}

// Writes the document's compound group: 0 or the library's code.
int WriteCompoundGroup(Record& profile, std::uint32_t group) {
  // The update call takes both the record as read and the changed copy; `profile` takes over the
  // change only once it is written, so a failure leaves it as it was.
  Record after = profile;
  core::PutFieldNumber(after, pf::kCompoundGroup, group);
  const int written = dos::ApiUpdateRecord(core::kProfiles, profile, after);
  if (written == 0) profile = after;
  return written;
}

// Reads the document again and writes the group into it: 0, or 200 after the not-found or
// not-updated message.
int JoinGroup(std::uint32_t document, std::uint32_t group, Stream* log) {
  Record profile(kProfileSize, 0);
  if (ReadCompoundGroup(document, profile, log) != kResultOk) return kResultFail;
  if (WriteCompoundGroup(profile, group) == 0) return kResultOk;
  LogMessage(log, "Document number %lu not updated (could not be compounded)", static_cast<unsigned long>(document));
  return kResultFail;
}

}  // namespace

// Answers kResultWarning with a filled profile when the creator or the screen is missing, and
// kResultFail only when no number could be drawn.
int InitProfile(std::span<std::uint8_t> profile, std::span<const std::uint8_t> control, std::string_view creator,
                unsigned flags, Stream* log) {
  int result = kResultOk;
  const std::string code = UpperText(creator.substr(0, kCodeLength));
  // The creator is checked uncut: a name of nine characters draws the warning even if its first
  // eight, which go into the profile, are a user code.
  if (IsValidUser(creator, nullptr) != kResultOk) {
    LogMessage(log, "Creator user (%s) was invalid.  Could not initialize profile.",
               ToDisplayText(std::string(creator)).c_str());
    result = kResultWarning;
  }
  std::fill(profile.begin(), profile.end(), 0);
  if (CopyScreenDefaults(profile, code, log) != kResultOk) {
    std::fill(profile.begin(), profile.end(), 0);
    result = kResultWarning;
  }
  // The fields from here on are set after the screen's defaults and override them; of these only
  // the environment keeps a value the screen supplied.
  core::PutFieldText(profile, pf::kCreator, code);
  core::PutFieldNumber(profile, pf::kDateCreated, GetTodayDate());
  core::PutFieldText(profile, pf::kSecurity, Text(kPublicString));
  core::PutFieldText(profile, pf::kInUse, Letter(string_id::kNotInUse));
  core::PutFieldText(profile, pf::kStatus, Letter(string_id::kInternal));
  core::PutFieldText(profile, kChargedLetter, Letter(string_id::kNotInUse));
  if (core::GetFieldText(profile, kEnvironment).empty()) core::PutFieldText(profile, kEnvironment, Text(kDosString));
  core::PutFieldText(profile, kHomeDataset, DatasetCode(control));
  core::PutFieldNumber(profile, pf::kVersion, 1);
  // Without a number drawn here, InsertDocument draws one, provided the number field is still 0.
  if ((flags & kInitWithoutNumber) != 0) return result;
  std::uint32_t number = 0;
  if (const int drawn = dos::NewDocumentNumber(number); drawn != 0) {
    LogMessage(log, "Error getting new document number.");
    LogErrorCode(drawn, log);
    return kResultFail;
  }
  core::PutFieldNumber(profile, pf::kDocumentNumber, number);
  core::PutFieldNumber(profile, kFirstNumber, number);
  return result;
}

// Answers kResultFail as long as the record is not in the dataset; once it is, trouble with the
// comment or the read-back gives only kResultWarning, because the document exists.
int InsertDocument(std::span<std::uint8_t> profile, std::string_view source, std::string_view comment,
                   unsigned flags, Stream* log) {
  const std::string no = Letter(string_id::kNotInUse);
  // A profile copied from another document would bring along that document's index date and word
  // list, so these are cleared whatever the flags say.
  core::PutFieldNumber(profile, pf::kIndexedDate, 0);
  core::PutFieldNumber(profile, kWordListPosition, 0);
  core::PutFieldNumber(profile, kWordListLength, 0);
  if ((flags & kInsertKeepVersion) == 0) core::PutFieldNumber(profile, pf::kVersion, 1);
  core::PutFieldText(profile, kChargedLetter, no);
  if ((flags & kInsertKeepInUse) == 0) core::PutFieldText(profile, pf::kInUse, no);
  // A number already in the profile, such as the one InitProfile drew, is kept, so one document
  // does not use up two.
  std::uint32_t number = core::GetFieldNumber(profile, pf::kDocumentNumber);
  if (number == 0) {
    if (const int drawn = dos::NewDocumentNumber(number); drawn != 0) {
      LogMessage(log, "Error getting a new document number.  Profile not added.");
      LogErrorCode(drawn, log);
      return kResultFail;
    }
    core::PutFieldNumber(profile, pf::kDocumentNumber, number);
  }
  core::PutFieldText(profile, kCommentMarker, no);
  core::PutFieldNumber(profile, kCommentHead, 0);
  // Remembered before the field is filled, because it decides about the first number too. A
  // profile with home EAST and first number 512 keeps both; one with no home and 512 gets a home
  // and, as document 9001, first number 9001.
  const bool homeWasSet = !core::GetFieldText(profile, kHomeDataset).empty();
  if (!homeWasSet) core::PutFieldText(profile, kHomeDataset, DatasetCode({}));
  if (!homeWasSet || core::GetFieldNumber(profile, kFirstNumber) == 0)
    core::PutFieldNumber(profile, kFirstNumber, number);

  const bool anonymous = (flags & kInsertAnonymous) != 0;
  // Each Oam call below gets this same pair, so the copy and its undo run under one identity;
  // kInsertAnonymous makes it 0 and 0.
  const std::uint32_t oamDocument = anonymous ? 0 : number;
  const auto oamVersion = static_cast<std::uint16_t>(anonymous ? 0 : core::GetFieldNumber(profile, pf::kVersion));
  const std::string storedSource = ToStoredText(source);
  const std::string sourceDirectory = GetPathDirectory(storedSource);
  const std::string sourceName = GetPathFileName(storedSource);
  std::string directory, name;
  bool copied = false;
  // An external document gets its record only: no path is built, the source is neither copied nor
  // removed, and no indexing is queued, since `copied` stays false.
  if (!IsLetterOf(string_id::kExternal, core::GetFieldText(profile, pf::kStatus))) {
    if ((flags & kInsertKeepPath) == 0) {
      if (const int built = dos::ApiBuildDocPath(profile); built != 0) {
        LogMessage(log, "Error building the path and file for document #%lu.", static_cast<unsigned long>(number));
        LogErrorCode(built, log);
        return kResultFail;
      }
    }
    directory = core::GetFieldText(profile, pf::kDirectory);
    name = core::GetFieldText(profile, pf::kFileName);
    if (OamCreateDirectory(oamDocument, oamVersion, directory, log) != kResultOk) {
      LogMessage(log, "Error creating directory for document %lu.  File %s not inserted.",
                 static_cast<unsigned long>(number), std::string(source).c_str());
      return kResultFail;
    }
    if (!source.empty()) {
      // Another document's file may lie where the templates put this one: it is never
      // overwritten.
      if (OamQueryFile(oamDocument, oamVersion, directory, name, nullptr, nullptr) == kResultOk) {
        LogMessage(log, "Error: File (%s) already exists in new location.", ToDisplayText(directory + name).c_str());
        return kResultFail;
      }
      const int operation = (flags & kInsertSourceThroughOam) != 0 ? kOamCopyThroughOam : kOamCopy;
      if (OamCopyFile(oamDocument, oamVersion, sourceDirectory, sourceName, directory, name, operation, log) !=
          kResultOk)
        return kResultFail;
      copied = true;
    }
  }

  // The source has not been removed yet at this point, whichever flags are set, so a failed add
  // costs only the copy.
  if (const int added = dos::ApiAddRecord(core::kProfiles, profile); added != 0) {
    LogMessage(log, "Error trying to insert document %lu into the dataset.", static_cast<unsigned long>(number));
    LogErrorCode(added, log);
    // Only a file this call made is deleted: `copied` is set after the query reported no file of
    // that name and the copy succeeded. The directory stays.
    if (copied) OamDeleteFile(oamDocument, oamVersion, directory, name, log);
    return kResultFail;
  }
  if (copied) {
    if ((flags & kInsertRemoveSource) != 0) {
      // The source goes by the route it was read: through the OAM in stored form, otherwise under
      // the path the caller gave. The outcome does not change the result.
      if ((flags & kInsertSourceThroughOam) != 0)
        OamDeleteFile(oamDocument, oamVersion, sourceDirectory, sourceName, log);
      else
        RemoveFile(source);
    }
    QueueTextIndexing(profile, kIndexAddOnly, log);
  }
  int result = kResultOk;
  if (!comment.empty() && AddComment(number, comment, log) != kResultOk) result = kResultWarning;
  if ((flags & kInsertReadBack) != 0 && ReadProfile(number, profile, log) != kResultOk) result = kResultWarning;
  return result;
}

int AddComment(std::uint32_t document, std::string_view text, Stream* log) {
  std::vector<char> old(kCommentRoom, '\0');
  // The old text is not used; the call, which by the second message also marks the comment in use,
  // must succeed before the new text is put.
  if (const int held = dos::ApiGetComment(document, old, true); held != 0) {
    LogMessage(log, " Error getting comment for profile %lu.", static_cast<unsigned long>(document));
    LogErrorCode(held, log);
    LogMessage(log, "Error marking comment for profile %lu in use.", static_cast<unsigned long>(document));
    return kResultFail;
  }
  if (const int written = dos::ApiPutComment(document, text); written != 0) {
    LogMessage(log, "Error adding comment for profile %lu.", static_cast<unsigned long>(document));
    LogErrorCode(written, log);
    return kResultFail;
  }
  return kResultOk;
}

int CompoundDocuments(std::uint32_t first, std::uint32_t second, unsigned flags, Stream* log) {
  Record one(kProfileSize, 0), two(kProfileSize, 0);
  if (ReadCompoundGroup(first, one, log) != kResultOk || ReadCompoundGroup(second, two, log) != kResultOk)
    return kResultFail;
  const std::uint32_t firstGroup = core::GetFieldNumber(one, pf::kCompoundGroup);
  const std::uint32_t secondGroup = core::GetFieldNumber(two, pf::kCompoundGroup);
  // Two groups are not merged, and two documents already in one group end here as well; nothing is
  // written or logged.
  if (firstGroup != 0 && secondGroup != 0) return kResultWarning;
  if (firstGroup != 0) {
    if (WriteCompoundGroup(two, firstGroup) == 0) return kResultOk;
    LogMessage(log, "Document number %lu not updated (could not be compounded)", static_cast<unsigned long>(second));
    return kResultFail;
  }
  if (secondGroup != 0) return JoinGroup(first, secondGroup, log);

  // With kCompoundUnderFirst the first document's own number serves as the group and, as && stops
  // early, none is drawn: documents 12 and 15 both get 12.
  std::uint32_t group = first;
  if ((flags & kCompoundUnderFirst) == 0 && dos::NewDocumentNumber(group) != 0) {
    LogMessage(log, "Could not get new document number, so could not compound docs");
    return kResultFail;
  }
  if (WriteCompoundGroup(two, group) != 0) {
    LogMessage(log, "Could update doc %lu, so could not compound docs", static_cast<unsigned long>(second));
    return kResultFail;
  }
  // JoinGroup reads the first document again, which matters when both numbers name one document:
  // the copy read at the start would be older than the write above.
  if (JoinGroup(first, group, nullptr) == kResultOk) return kResultOk;
  LogMessage(log, "Failure accurred, try to back out update");
  // 0 is the value to restore, since this point is reached only when neither document had a group.
  // The result is a failure even when the restoring succeeds.
  if (ReadProfile(second, two, nullptr) != kResultOk || WriteCompoundGroup(two, 0) != 0)
    LogMessage(log, "Failed to backout update");
  return kResultFail;
}

}  // namespace ql::mailimport
