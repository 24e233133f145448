/*
 * Brings a copied PROFILES table back in line with the dataset's own former records. MergeProfiles
 * takes the dataset hold, lets MergeFiles swap the files in, runs one Merge, then posts the
 * collected words before the files are closed. Merge notes number and place of the records on both
 * sides and sorts the two lists; Run then compares their heads and deletes, adds or updates,
 * advancing only the side it has dealt with. Records are read again by place when their turn
 * comes. Deletes, rereads and changes work on the record number in the shared request state, so it
 * is set before them.
 */
#include "rebuild/profile_merge.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "core/data_dictionary.h"
#include "core/engine_codes.h"
#include "core/error_state.h"
#include "core/hooks.h"
#include "core/record_fields.h"
#include "core/request_opcode.h"
#include "core/request_state.h"
#include "core/string_files.h"
#include "core/client_requests.h"
#include "core/table_files.h"
#include "core/table_operations.h"
#include "fulltext/bulk_posting.h"
#include "fulltext/content_indexing.h"
#include "fulltext/profile_indexing.h"
#include "rebuild/dialogs.h"
#include "rebuild/exclusive_use.h"
#include "rebuild/merge_files.h"
#include "rebuild/profile_records.h"
#include "rebuild/rebuild_state.h"
#include "storage/document_events.h"

namespace ql::rebuild {
namespace {

using core::kProfiles;

constexpr int kBoxWithCaption = 2;
constexpr int kBoxWithoutCaption = 0;
constexpr int kProfileNotWritten = 549;
constexpr int kDuplicateKey = 597;
constexpr int kNotAdded = 657;
constexpr int kNotDeleted = 685;
constexpr int kUpdateTries = 6;

// A table document at or above the copy's next number raises none of these, so the total shown
// leaves it out.
struct Counts {
  std::uint32_t added = 0, updated = 0, deleted = 0, unchanged = 0;
};

// Values go to labels 404, 406, 408, 410 and 412, the last being the sum; LabelCounts puts the
// captions on the odd labels before them, so both arrays must keep the same order.
void ShowCounts(const Counts& c) {
  const std::uint32_t values[] = {c.added, c.updated, c.deleted, c.unchanged,
                                  c.added + c.updated + c.deleted + c.unchanged};
  for (int i = 0; i < 5; ++i) {
    char text[16];
    std::snprintf(text, sizeof text, "%6lu", static_cast<unsigned long>(values[i]));
    ShowProgressText(404 + 2 * i, text);
  }
}

void LabelCounts() {
  const int labels[] = {4035, 4063, 4036, 4064, 4034};
  for (int i = 0; i < 5; ++i) ShowProgressText(403 + 2 * i, core::StringText(labels[i]));
}

std::string WithDocument(const std::string& text, std::uint32_t document) {
  return text + " (" + std::to_string(document) + ")";
}

bool FieldsDiffer(const Record& a, const Record& b, int field) {
  const auto x = core::FieldView(a, field);
  const auto y = core::FieldView(b, field);
  return !std::equal(x.begin(), x.end(), y.begin(), y.end());
}

// Document event 7 for the location (fields 7 and 8) of a record: 0 the file is there.
int FileInformation(std::span<const std::uint8_t> record) {
  storage::EventArguments location;
  location.firstDirectory = core::GetFieldText(record, kFieldLocation);
  location.firstFile = core::GetFieldText(record, kFieldFileName);
  storage::DocumentEventArea area;
  area.record = &location;
  const int answer =
      storage::RunDocumentEvent(7, core::GetFieldNumber(record, kFieldDocument), 0, area, {}, true);
  if (answer == -2) core::hooks::ShowErrorBox(core::LastErrorText().c_str(), kBoxWithoutCaption);
  return answer;
}

// Where one side's records lie, in the order of their document numbers: the merge walks
// both sides in step by number, which file order follows only until a freed slot is used
// again.
struct Place {
  std::uint32_t document = 0;
  std::uint32_t at = 0;  // profiles.bak: the record's index; the table: its record number
};

// Stable, so records that share a number keep their file order.
void SortByDocument(std::vector<Place>& places) {
  std::stable_sort(places.begin(), places.end(),
                   [](const Place& a, const Place& b) { return a.document < b.document; });
}

// One merge: the two sides walked in step by document number.
class Merge {
 public:
  explicit Merge(MergeFiles& files) : files_(files) {
    // Deleted slots and records without a valid number are passed over.
    Record record;
    // The index also counts the records passed over, because ReadBackupAt numbers them from the
    // start of the file: if record 0 is deleted, the next is noted as 1.
    for (std::uint32_t index = 0; files_.ReadBackup(record); ++index)
      if (core::GetLe32(record.data()) != 0xFFFFFFFFu && IsValidDocument(Document(record)))
        bakPlaces_.push_back({Document(record), index});
    // The records the merge adds are not among these, so it never compares them again.
    FileOrderWalk walk(kProfiles, 0);
    while (walk.Next(record) == 0) tablePlaces_.push_back({Document(record), walk.current()});
    SortByDocument(bakPlaces_);
    SortByDocument(tablePlaces_);
  }

  // 0, or -1 with the failure's text in LastErrorText.
  int Run() {
    // Example with next document 100, table 5, 7 and profiles.bak 5, 9, 120: 5 is updated, 7 is
    // deleted because 9 is already past it, then the table has ended and 9 and 120 are added.
    bool needBak = true, needTable = true;
    for (;;) {
      if (needBak) ReadBak();
      if (needTable) ReadTable();
      needBak = needTable = false;
      if (bakEnded_ && tableEnded_) return 0;
      const std::uint32_t next = files_.nextDocument();
      // The 0 of an ended side is never compared, since the branches test the ended flags first.
      const std::uint32_t tableDocument = tableEnded_ ? 0 : Document(table_record_);
      const std::uint32_t bakDocument = bakEnded_ ? 0 : Document(bak_);
      int status = 0;
      // This test must come first: once profiles.bak has ended, the next branch would delete the
      // copy's newer documents too.
      if (!tableEnded_ && tableDocument >= next) {
        needTable = true;  // the copy's own newer document stays as it is
      } else if (bakEnded_ || (!tableEnded_ && tableDocument < bakDocument && bakDocument < next)) {
        status = Delete();  // this directory no longer holds the document
        needTable = true;
      } else if (tableEnded_ || bakDocument >= next || bakDocument < tableDocument) {
        status = Add();  // newer than the copy, or a document the copy lacks
        needBak = true;
      } else {
        status = Update();
        needBak = needTable = true;
      }
      ShowCounts(counts_);
      if (status != 0) return -1;
    }
  }

 private:
  static std::uint32_t Document(const Record& r) { return core::GetFieldNumber(r, kFieldDocument); }

  // A record that can no longer be read whole, or now shows another number than when the list was
  // made, is passed over without being counted.
  void ReadBak() {
    while (nextBak_ < bakPlaces_.size()) {
      const Place& place = bakPlaces_[nextBak_++];
      if (files_.ReadBackupAt(place.at, bak_) && Document(bak_) == place.document) return;
    }
    bakEnded_ = true;
  }

  // The next record of the copied table, unless a delete took it away meanwhile.
  void ReadTable() {
    while (nextTable_ < tablePlaces_.size()) {
      const Place& place = tablePlaces_[nextTable_++];
      Current() = place.at;
      table_record_.assign(core::RecordLength(kProfiles), 0);
      if (core::SendRecordOp(core::OpReread, kProfiles, table_record_) == 0 &&
          Document(table_record_) == place.document) {
        // Kept apart from the shared cursor, which other table calls may move; Delete and Update
        // set the cursor from it.
        tableNumber_ = place.at;
        return;
      }
    }
    tableEnded_ = true;
  }

  std::uint32_t& Current() { return core::CurrentRequestState().cursor.currentRecord[kProfiles]; }

  int Delete() {
    ++counts_.deleted;
    Current() = tableNumber_;
    core::SetLastErrorText("");
    const int status = core::DeleteTableRecord(kProfiles);
    if (status == 0 || status == 1) return 0;  // 1: the profile went, its file stayed
    std::string text = core::LastErrorText();
    if (text.empty()) text = core::StringText(kNotDeleted);
    core::SetLastErrorText(WithDocument(text, Document(table_record_)));
    return -1;
  }

  int Add() {
    ++counts_.added;
    Record record = bak_;
    // The position and length in profiles.bak belong to the word lists the copy has replaced, so
    // they must not be carried over.
    core::PutFieldNumber(record, kFieldListPosition, 0);
    core::PutFieldNumber(record, kFieldListLength, 0);
    if (fulltext::IsContentIndexed(record)) {
      core::PutFieldNumber(record, kFieldQueued, Today());
      fulltext::QueueIndexRequest(1, record.data());
    }
    const int status = core::AddTableRecord(kProfiles, record);
    if (status == 0) return 0;
    // A number already in the table is reported but does not stop the merge. Two records numbered
    // 5 in profiles.bak can lead here: the first updates the table's 5, the second is then below
    // the table's next number and goes to Add.
    if (core::ErrorNumber() == core::kErrDuplicateKey) {
      const std::string text = WithDocument(core::StringText(kDuplicateKey), Document(bak_));
      core::hooks::ShowErrorBox(text.c_str(), kBoxWithCaption);
      return 0;
    }
    core::SetLastErrorText(WithDocument(core::StringText(kNotAdded), Document(bak_)));
    return -1;
  }

  int Update() {
    // Whole records are compared, word-list fields included, so a profile whose list merely moved
    // counts as updated.
    if (bak_ == table_record_) {
      ++counts_.unchanged;
      return 0;
    }
    ++counts_.updated;
    const bool oldIndexed = fulltext::IsContentIndexed(table_record_);
    const bool newIndexed =
        FieldsDiffer(bak_, table_record_, kFieldDocumentType) ? fulltext::IsContentIndexed(bak_) : oldIndexed;
    Record updated = bak_;
    // The copied word list stays with its profile.
    core::PutFieldNumber(updated, kFieldListPosition, core::GetFieldNumber(table_record_, kFieldListPosition));
    core::PutFieldNumber(updated, kFieldListLength, core::GetFieldNumber(table_record_, kFieldListLength));
    const bool redated = newIndexed && FieldsDiffer(bak_, table_record_, kFieldRevised);
    if (oldIndexed && !newIndexed) core::PutFieldNumber(updated, kFieldQueued, 0);
    if (redated) core::PutFieldNumber(updated, kFieldQueued, Today());
    // The old image for the change: first the record ReadTable got, after a failed try the one
    // read again. The new image stays the same throughout.
    Record stored = table_record_;
    for (int attempt = 0; attempt < kUpdateTries; ++attempt) {
      Record before = stored;
      Record after = updated;
      Current() = tableNumber_;
      if (core::ChangeTableRecord(kProfiles, before, after) == 0) {
        // Queued only after the write succeeded, so a failed update leaves no index request
        // behind.
        if (oldIndexed && !newIndexed) fulltext::QueueIndexRequest(3, after.data());
        if (redated) fulltext::QueueIndexRequest(1, after.data());
        return 0;
      }
      const bool changedMeanwhile = core::ErrorNumber() == core::kErrRecordChanged;
      Current() = tableNumber_;
      if (core::SendRecordOp(core::OpReread, kProfiles, stored) != 0) break;
      // Asked after any failed change, not just a concurrent one; when the stored location wins,
      // the whole update is dropped and the merge goes on.
      if (KeepStoredLocation(updated, stored) == 1) return 0;
      if (!changedMeanwhile) break;
    }
    core::SetLastErrorText(WithDocument(core::StringText(kProfileNotWritten), Document(bak_)));
    return -1;
  }

  MergeFiles& files_;
  std::vector<Place> bakPlaces_, tablePlaces_;
  std::size_t nextBak_ = 0, nextTable_ = 0;
  Record bak_, table_record_;
  std::uint32_t tableNumber_ = 0;
  bool bakEnded_ = false, tableEnded_ = false;
  Counts counts_;
};

}  // namespace

int KeepStoredLocation(std::span<const std::uint8_t> updated, std::span<const std::uint8_t> stored) {
  if (core::GetFieldText(updated, kFieldLocation) == core::GetFieldText(stored, kFieldLocation) &&
      core::GetFieldText(updated, kFieldFileName) == core::GetFieldText(stored, kFieldFileName))
    return 0;
  // Only -1 for the new location together with 0 for the stored one lets the stored record win; -2
  // for either keeps the update.
  if (FileInformation(updated) != -1) return 0;
  return FileInformation(stored) == 0 ? 1 : 0;
}

int MergeProfiles(const std::string& secondDirectory) {
  DatasetHold hold;
  if (hold.Take(false) != 0) return -1;
  CreateMergeDialog();
  LabelCounts();
  ShowCounts({});
  ShowProgressText(402, secondDirectory);
  std::string thisDirectory = State().choice.DatasetDirectory();
  // The fallback must come before back(), which is undefined on an empty string.
  if (thisDirectory.empty()) thisDirectory = core::EngineDataDirectory();
  if (thisDirectory.back() != '\\') thisDirectory += '\\';
  MergeFiles files;
  if (files.Open(thisDirectory, secondDirectory) != 0) return -1;
  ShowProgressText(413, core::StringText(4017));
  int result;
  {
    // Lives only in this block, so it is gone before the files it refers to are closed.
    Merge merge(files);
    result = merge.Run();
  }
  // Whatever the end, the words collected so far are posted.
  const int posted = fulltext::CollectBulkPosting({}, false, 0, true);
  files.Close();
  if (result != 0) {
    const std::string text = core::LastErrorText();
    core::hooks::ShowErrorBox(text.c_str(), kBoxWithCaption);
    return -1;
  }
  if (posted != 0) return -1;  // the collector showed why
  ShowProgressText(413, core::StringText(4033));
  hold.Release();
  return 0;
}

}  // namespace ql::rebuild
