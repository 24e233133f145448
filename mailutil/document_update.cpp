/*
 * Writes a changed document profile and keeps the document's files in step with it. The path is
 * rebuilt and the new directory made first, then the files are copied, then the profile is
 * written, and only after that are the old files deleted, so a failure up to the write leaves the
 * old files where they were. A relocation object remembers the copies made and the version record
 * renamed, and takes them back when a later step fails. The status decides how much happens:
 * external documents skip the path and directory work, and only internal ones have files moved.
 */
#include "mailutil/document_update.h"

#include <optional>
#include <string>
#include <vector>

#include "core/data_dictionary.h"
#include "core/record_fields.h"
#include "dos/api.h"
#include "mailutil/document_files.h"
#include "mailutil/library_text.h"
#include "mailutil/localised_words.h"
#include "mailutil/log.h"
#include "mailutil/record_layout.h"
#include "mailutil/result_codes.h"
#include "mailutil/status_display.h"
#include "mailutil/text_indexing.h"

namespace ql::mailutil {
namespace {

constexpr int kEndOfTable = -103;

using Record = std::vector<std::uint8_t>;

std::string Text(std::span<const std::uint8_t> record, int field) { return core::GetFieldText(record, field); }

// DOS names are case-blind: a path that differs only in case is the same place.
bool SamePlace(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b, int field) {
  return UpperText(Text(a, field)) == UpperText(Text(b, field));
}

// One update: the document, its old and new places, and what has been done that a failure
// must take back.
class Relocation {
 public:
  // The places are read out of the records here, so the object must be built after the new path
  // has been put into `after`; later changes to either record do not reach it.
  Relocation(std::span<const std::uint8_t> before, std::span<const std::uint8_t> after, unsigned flags, Stream* log)
      : document_(core::GetFieldNumber(after, profile_field::kDocumentNumber)),
        version_(static_cast<std::uint16_t>(core::GetFieldNumber(after, profile_field::kVersion))),
        oldDirectory_(Text(before, profile_field::kDirectory)),
        oldName_(Text(before, profile_field::kFileName)),
        newDirectory_(Text(after, profile_field::kDirectory)),
        newName_(Text(after, profile_field::kFileName)),
        flags_(flags),
        log_(log) {}

  bool moved() const { return fileCopied_; }

  // The file (and its versions) copied to the new place: 0, or 200 after taking back what
  // was done.
  int MoveFile() {
    if ((flags_ & kUpdateShowMoves) != 0) ShowStatus(0, "Moving file: %.65s", ToDisplayText(newName_).c_str());
    // Only the result for a missing file lets the move go on. A warning means the module could not
    // tell, and is treated like a file that exists.
    if (OamQueryFile(document_, version_, newDirectory_, newName_, nullptr, log_) != kResultFail) {
      // Found, or not known to be absent: a file there is never overwritten.
      LogMessage(log_, "Error: File (%s) already exists in new location.", Shown(newDirectory_, newName_).c_str());
      LogMessage(log_, "     Document %ld not moved!", static_cast<long>(document_));
      return kResultFail;
    }
    if (OamCopyFile(document_, version_, oldDirectory_, oldName_, newDirectory_, newName_, kOamCopyThroughOam, log_) !=
        kResultOk) {
      LogMessage(log_, "Error: Unable to move file %s to %s", Shown(oldDirectory_, oldName_).c_str(),
                 Shown(newDirectory_, newName_).c_str());
      LogMessage(log_, "     Document %ld not moved!", static_cast<long>(document_));
      return kResultFail;
    }
    // From here on there is a copy to take back, so later failures in this method have to go
    // through `Undo`.
    fileCopied_ = true;
    if (version_ <= 1) return kResultOk;
    // Earlier versions lie in the document's directory under their own names. They need copying
    // only when the directory changes; when just the name changes, correcting the current
    // version's record is enough.
    const int versions =
        UpperText(oldDirectory_) != UpperText(newDirectory_) ? MoveVersionFiles() : RenameCurrentVersion();
    if (versions != kResultOk) Undo();
    return versions == kResultOk ? kResultOk : kResultFail;
  }

  // After the profile was written: the old files go.
  void DeleteOldFiles() {
    // Without a completed copy the old place still holds the document's only file, so nothing may
    // be deleted.
    if (!fileCopied_) return;
    OamDeleteFile(document_, version_, oldDirectory_, oldName_, log_);
    for (const std::string& name : versionFiles_) OamDeleteFile(document_, version_, oldDirectory_, name, log_);
  }

  // After a failure: the copies go, the current version's file name is as it was.
  void Undo() {
    if (fileCopied_) OamDeleteFile(document_, version_, newDirectory_, newName_, log_);
    // Each part of the undo clears its own record of what was done, so a second call does nothing
    // and `DeleteOldFiles` can no longer act.
    fileCopied_ = false;
    DeleteVersionCopies();
    // Set only after the version record was really changed, so a rename that failed is not
    // "restored".
    if (renamedFrom_) {
      std::string ignored;
      ChangeCurrentVersionName(*renamedFrom_, ignored);
      renamedFrom_.reset();
    }
  }

 private:
  std::string Shown(const std::string& directory, const std::string& name) const {
    return ToDisplayText(directory + name);
  }

  void DeleteVersionCopies() {
    // The list holds only copies that succeeded, so a version file that stopped the move is not
    // deleted from the new directory here.
    while (!versionFiles_.empty()) {
      OamDeleteFile(document_, version_, newDirectory_, versionFiles_.back(), log_);
      versionFiles_.pop_back();
    }
  }

  // The current version's VERSIONS record names `name`; its old name in `oldName`. 0, 100
  // when the record is missing, 200.
  int ChangeCurrentVersionName(const std::string& name, std::string& oldName) {
    Record before(core::RecordLength(core::kVersions), 0);
    core::PutFieldNumber(before, version_field::kDocumentNumber, document_);
    core::PutFieldNumber(before, version_field::kVersion, version_);
    if (const int found = dos::ApiFindRecord(core::kVersions, 1, before); found != 0) {
      LogMessage(log_, "Can't find version record for current version.  (Doc: %lu Ver: %u)",
                 static_cast<unsigned long>(document_), static_cast<unsigned>(version_));
      LogErrorCode(found, log_);
      return kResultWarning;
    }
    // The update takes the record as found and as wanted, so the change is made in a copy and the
    // other fields stay as they were read.
    Record after = before;
    oldName = Text(before, version_field::kFileName);
    core::PutFieldText(after, version_field::kFileName, name);
    if (const int written = dos::ApiUpdateRecord(core::kVersions, before, after); written != 0) {
      LogMessage(log_, "Error changing file name in last version record of doc: %ld.", static_cast<long>(document_));
      LogErrorCode(written, log_);
      return kResultFail;
    }
    return kResultOk;
  }

  int RenameCurrentVersion() {
    std::string oldName;
    // A missing version record is only a warning to the method called, but here it fails the move,
    // because the record would go on naming the old file.
    if (ChangeCurrentVersionName(newName_, oldName) != kResultOk) return kResultFail;
    renamedFrom_ = oldName;
    return kResultOk;
  }

  // The version files of a document that changed its directory, each copied under its own
  // name; the current version's record takes the new file name.
  int MoveVersionFiles() {
    std::vector<std::pair<std::uint16_t, std::string>> versions;
    Record row(core::RecordLength(core::kVersions), 0);
    core::PutFieldNumber(row, version_field::kDocumentNumber, document_);
    // The walk starts at version 1 and follows the index through the document's later versions
    // until another document's record or the end of the table.
    core::PutFieldNumber(row, version_field::kVersion, 1);
    int read = dos::ApiFindRecord(core::kVersions, 1, row);
    if (read != 0) read = dos::ApiRereadRecord(core::kVersions, row);
    // The records are read first: the copies and the rename below must not move the walk.
    while (read == 0 && core::GetFieldNumber(row, version_field::kDocumentNumber) == document_) {
      versions.emplace_back(static_cast<std::uint16_t>(core::GetFieldNumber(row, version_field::kVersion)),
                            Text(row, version_field::kFileName));
      read = dos::ApiNextRecord(core::kVersions, 1, row);
    }
    // A walk that stopped on another document's record has `read` at 0 and is complete. Otherwise
    // the error code decides: -103 and -101 are accepted as a normal end, and anything else fails
    // before a version file is copied.
    if (read != 0 && dos::ApiGetErrorCode() != kEndOfTable && dos::ApiGetErrorCode() != -101) {
      LogMessage(log_, "Error reading version records for profile %lu", static_cast<unsigned long>(document_));
      LogErrorCode(read, log_);
      return kResultFail;
    }
    for (const auto& [number, name] : versions) {
      // The current version's file was already copied by `MoveFile`. For a document at version 3,
      // only the files of versions 1 and 2 are copied here.
      if (number == version_) continue;
      if ((flags_ & kUpdateShowMoves) != 0) ShowStatus(0, "Moving file: %.65s\r", ToDisplayText(name).c_str());
      if (OamCopyFile(document_, number, oldDirectory_, name, newDirectory_, name, kOamCopyThroughOam, log_) !=
          kResultOk) {
        LogMessage(log_, "Error copying version file %s to %s.\n  Document %lu not updated.",
                   Shown(oldDirectory_, name).c_str(), Shown(newDirectory_, name).c_str(),
                   static_cast<unsigned long>(document_));
        return kResultFail;
      }
      // Noted only after the copy succeeded; the list serves both `Undo`, which deletes these
      // names in the new directory, and `DeleteOldFiles`, which deletes them in the old one.
      versionFiles_.push_back(name);
    }
    // The record is renamed last, so a failed copy leaves VERSIONS unchanged and only files have
    // to be taken back.
    return RenameCurrentVersion();
  }

  std::uint32_t document_;
  std::uint16_t version_;
  std::string oldDirectory_, oldName_, newDirectory_, newName_;
  unsigned flags_;
  Stream* log_;
  bool fileCopied_ = false;
  std::vector<std::string> versionFiles_;   // copied into the new directory
  std::optional<std::string> renamedFrom_;  // the current version's name before
};

}  // namespace

int UpdateDocument(std::span<const std::uint8_t> before, std::span<std::uint8_t> after, unsigned flags, Stream* log) {
  const std::uint32_t document = core::GetFieldNumber(after, profile_field::kDocumentNumber);
  const auto version = static_cast<std::uint16_t>(core::GetFieldNumber(after, profile_field::kVersion));
  const std::string status = Text(after, profile_field::kStatus);
  if (!IsLetterOf(string_id::kExternal, status)) {
    // Either flag keeps the directory and name the caller put into `after`; without them the path
    // is built anew from the profile.
    if ((flags & (kUpdateKeepPath | kUpdateKeepFile)) == 0) {
      if (const int built = dos::ApiBuildDocPath(after); built != 0) {
        LogMessage(log, "Unable to build new path for document %lu.", static_cast<unsigned long>(document));
        LogErrorCode(built, log);
        return kResultFail;
      }
    }
    // Read after the path was built, as the build may have changed it. An unchanged directory,
    // compared without regard to case, is not created again.
    const std::string directory = Text(after, profile_field::kDirectory);
    if (!SamePlace(after, before, profile_field::kDirectory) &&
        OamCreateDirectory(document, version, directory, log) != kResultOk) {
      LogMessage(log, "Unable to Create directory %s.\n  Document %lu not updated.", ToDisplayText(directory).c_str(),
                 static_cast<unsigned long>(document));
      return kResultFail;
    }
  }
  Relocation relocation(before, after, flags, log);
  // The comparison ignores case because a move to the same place under another spelling would find
  // its own file there and be refused.
  const bool pathChanged =
      !SamePlace(after, before, profile_field::kDirectory) || !SamePlace(after, before, profile_field::kFileName);
  if (IsLetterOf(string_id::kInternal, status) && (flags & kUpdateKeepFile) == 0 && pathChanged &&
      relocation.MoveFile() != kResultOk)
    return kResultFail;
  // The update gets its own copy, since `before` is read-only and is compared with `after` again
  // below.
  Record stored(before.begin(), before.end());
  if (const int written = dos::ApiUpdateRecord(core::kProfiles, stored, after); written != 0) {
    LogMessage(log, "Error trying to update document %ld", static_cast<long>(document));
    LogErrorCode(written, log);
    // The stored profile still names the old place, so the copies go and the version record gets
    // its old file name back.
    relocation.Undo();
    return kResultFail;
  }
  // Indexing is queued only when the type or application changed, and only once the profile is
  // written, so a failed update queues nothing.
  if (Text(after, profile_field::kDocumentType) != Text(before, profile_field::kDocumentType) ||
      Text(after, profile_field::kApplication) != Text(before, profile_field::kApplication))
    QueueTextIndexing(after, kIndexAddOrRemove, log);
  // Last of all, because until the new profile is stored the old files are the ones it refers to.
  // A deletion that fails is logged but does not fail the update.
  relocation.DeleteOldFiles();
  return kResultOk;
}

}  // namespace ql::mailutil
