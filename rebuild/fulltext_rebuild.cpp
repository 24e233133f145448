/*
 * Rebuilds the full-text index in two phases. An archive phase, run under a DatasetHold, empties
 * WORDS, ps.kdt and pwl.kdt or cuts them down to the marked documents; ProfilePass then walks the
 * profiles in file order, indexes them and queues document texts. A record range skips the first
 * phase and goes straight to the pass. Both phases steer the engine through the shared cursor
 * (currentRecord), so steps that move it must put it back before the walk goes on. Failures are
 * shown where they happen and travel up as -1.
 */
#include "rebuild/fulltext_rebuild.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "core/client_requests.h"
#include "core/custom_field_types.h"
#include "core/data_dictionary.h"
#include "core/engine_codes.h"
#include "core/engine_error_report.h"
#include "core/error_state.h"
#include "core/hooks.h"
#include "core/record_fields.h"
#include "core/request_state.h"
#include "core/string_files.h"
#include "core/table_files.h"
#include "core/table_operations.h"
#include "fulltext/bulk_posting.h"
#include "fulltext/content_indexing.h"
#include "fulltext/document_set.h"
#include "fulltext/posting_files.h"
#include "fulltext/profile_indexing.h"
#include "fulltext/word_record.h"
#include "platform/dosfs/dosfs.h"
#include "rebuild/archive_files.h"
#include "rebuild/dialogs.h"
#include "rebuild/exclusive_use.h"
#include "rebuild/profile_records.h"
#include "rebuild/rebuild_state.h"
#include "rebuild/table_scan.h"
#include "platform/winsys/window.h"

namespace ql::rebuild {
namespace {

using core::kProfiles;
using core::kRequests;
using core::kWords;

constexpr int kBoxWithCaption = 2;
constexpr int kBoxWithoutCaption = 0;
constexpr int kCannotCreate = 515;
constexpr int kProfileNotWritten = 549;
constexpr int kDuplicateKey = 597;
constexpr int kWordNotWritten = 637;
constexpr int kNoMemory = 796;
constexpr int kProfileLost = 4021;
constexpr std::size_t kNumberBatch = 200;
constexpr std::uint32_t kListEvery = 100;
constexpr std::uint32_t kPassEvery = 50;
constexpr int kWordTries = 6;

// Keeps the text as the last error as well as showing it, and gives -1 so that a caller can report
// and leave in one return statement.
int Fail(const std::string& text, int mode = kBoxWithCaption) {
  core::SetLastErrorText(text);
  core::hooks::ShowErrorBox(text.c_str(), mode);
  return -1;
}

std::string LabelWithCount(int stringId, std::uint32_t count) {
  return core::StringText(stringId) + " (" + std::to_string(count) + ")";
}

// RecreateTable (opcode 29), reported with the table's file when it fails.
int RecreateOrReport(int table) {
  if (core::RecreateTable(table) == 0) return 0;
  // Taken before the message is put together, so that the string and file-name calls below cannot
  // replace it.
  const int error = core::ErrorNumber();
  char text[300];
  std::snprintf(text, sizeof text, "%s:%s\n%d - %s", core::StringText(kCannotCreate).c_str(),
                DatasetFile(core::DataFileName(table)).c_str(), error, dosfs::ErrorText(error));
  return Fail(text);
}

int ProfileNotWritten() { return Fail(core::StringText(kProfileNotWritten)); }

// The numbers of the marked documents, gathered in sorted batches into one set.
class MarkedDocuments {
 public:
  // Both buffers have the full set size because Flush swaps them. set_ starts as a valid empty
  // set, which the first union needs as its left side.
  MarkedDocuments() : set_(fulltext::SetLimit(), 0), work_(fulltext::SetLimit(), 0) {
    fulltext::MakeEmptySet(set_);
  }
  bool Add(std::uint32_t document) {
    batch_.push_back(document);
    // Flushes by itself at every 200th number only. With 450 documents the set is extended at 200
    // and at 400, and the last 50 wait until the caller calls Flush; without that call they would
    // be missing from the set.
    return batch_.size() < kNumberBatch || Flush();
  }
  bool Flush() {
    if (batch_.empty()) return true;
    // Profiles arrive in file order, which need not be document order, so the batch is sorted
    // before the set is built from it.
    std::sort(batch_.begin(), batch_.end());
    std::vector<std::uint8_t> numbers(fulltext::SetLimit(), 0);
    const bool ok = fulltext::BuildSetFromList(batch_, numbers) == 0 &&
                    fulltext::UnionSets(set(), numbers, work_) == 0;
    batch_.clear();
    // The union is written to work_ and becomes the set only when it succeeded. After a failure
    // the set is unchanged but the batch is gone, so the callers give up on false.
    if (ok) set_.swap(work_);
    return ok;
  }
  // A view of the used part of set_, not a copy: the next Flush swaps the buffer under it, so take
  // it again after adding.
  fulltext::SetBytes set() const { return fulltext::SetBytes(set_).first(fulltext::GetSetSize(set_)); }
  bool empty() const { return fulltext::IsEmptySet(set()); }

 private:
  std::vector<std::uint32_t> batch_;
  std::vector<std::uint8_t> set_;
  std::vector<std::uint8_t> work_;
};

// CopyMarkedWordLists: every marked document's list moves from arcpwl.kdt to the new pwl.kdt
// (0 and 0 when it cannot be read); the marked documents are gathered. 0 or -1.
int CopyMarkedWordLists(ArchiveFile& lists, MarkedDocuments& marked) {
  FileOrderWalk walk(kProfiles, 0);
  ShowProgressText(302, LabelWithCount(4044, walk.slots()));
  ShowProgressText(303, core::StringText(4045));
  Record profile;
  std::uint32_t seen = 0;
  while (walk.Next(profile) == 0) {
    if (++seen % kListEvery == 0) ShowCount(304, seen);
    const std::uint32_t document = core::GetFieldNumber(profile, kFieldDocument);
    if (!IsMarked(profile) || !IsValidDocument(document)) continue;
    // Gathered before the length is looked at: a marked document without a word list must still
    // keep its postings in FilterArchivedPostings.
    if (!marked.Add(document)) return Fail(core::StringText(kNoMemory));
    const auto length = static_cast<std::uint16_t>(core::GetFieldNumber(profile, kFieldListLength));
    if (length == 0) continue;
    const std::vector<std::uint8_t> block =
        lists.ReadBlock(core::GetFieldNumber(profile, kFieldListPosition), length, walk.current(),
                        ArchiveBlockKind::kWordList);
    std::uint32_t position = 0;
    // Stays 0 unless the block was read, is not an empty set and was appended, so a list that is
    // lost leaves the fields at 0 and 0.
    std::uint16_t kept = 0;
    if (!block.empty() && !fulltext::IsEmptySet(block) &&
        core::AppendWordListBlockWhole(block, position) == 0)
      kept = length;
    // Done even when the list was lost, because the old position is an offset in arcpwl.kdt and
    // means nothing in the new pwl.kdt.
    if (RewriteProfile(walk.current(), profile, [&](Record& r) {
          core::PutFieldNumber(r, kFieldListPosition, kept != 0 ? position : 0);
          core::PutFieldNumber(r, kFieldListLength, kept);
        }) != 0)
      return ProfileNotWritten();
  }
  // The last batch is usually short of 200 and is still waiting here.
  if (!marked.Flush()) return Fail(core::StringText(kNoMemory));
  return 0;
}

// Rewrites the WORDS record the walk stands on, up to 6 tries while it changed meanwhile.
int RewriteWord(std::uint32_t number, const fulltext::WordRecord& before, const fulltext::WordRecord& after) {
  for (int attempt = 0; attempt < kWordTries; ++attempt) {
    // Both images are built anew for each try, so nothing that a failed call did to them carries
    // over into the next one.
    Record b(before.bytes.begin(), before.bytes.end());
    Record a(after.bytes.begin(), after.bytes.end());
    core::CurrentRequestState().cursor.currentRecord[kWords] = number;
    if (core::ChangeTableRecord(kWords, b, a) == 0) return 0;
    // Only a record that changed meanwhile is worth another try. Any other error leaves the loop
    // at once and ends in the same message as a sixth failed try.
    if (core::ErrorNumber() != core::kErrRecordChanged) break;
  }
  return Fail(core::StringText(kWordNotWritten));
}

// FilterArchivedPostings: every WORDS posting becomes its marked documents, written anew with
// growth room; a word none of them has is deleted. 0 or -1.
int FilterArchivedPostings(ArchiveFile& postings, const MarkedDocuments& marked) {
  const std::uint32_t profileSlots = CountTableRecords(kProfiles);
  FileOrderWalk walk(kWords, 0);
  ShowProgressText(302, LabelWithCount(4046, walk.slots()));
  ShowProgressText(303, core::StringText(4047));
  std::vector<std::uint8_t> one(fulltext::SetLimit(), 0);
  std::vector<std::uint8_t> kept(fulltext::SetLimit(), 0);
  Record bytes;
  std::uint32_t seen = 0;
  while (walk.Next(bytes) == 0) {
    if (++seen % kListEvery == 0) ShowCount(304, seen);
    fulltext::WordRecord word;
    std::copy(bytes.begin(), bytes.begin() + fulltext::kWordRecordLength, word.bytes.begin());
    std::vector<std::uint8_t> posting;
    // A posting length of 0 means that the word has a single document, whose number stands in the
    // offset field itself. Length 0 with offset 1234 becomes the set holding just 1234, and ps.kdt
    // is not read.
    if (word.PostingLength() == 0) {
      const std::uint32_t document = word.PostingOffset();
      if (IsValidDocument(document) && fulltext::BuildSetFromList(std::span(&document, 1), one) == 0)
        posting.assign(one.begin(), one.begin() + fulltext::GetSetSize(one));
    } else {
      posting = postings.ReadBlock(word.PostingOffset(), word.PostingLength(), walk.current(),
                                   ArchiveBlockKind::kPosting);
      // A posting that claims more documents than there are profiles is damaged.
      if (!fulltext::FitsItsBlock(posting) || fulltext::SetElementCount(posting) > profileSlots)
        posting.clear();
    }
    fulltext::MakeEmptySet(kept);
    if (!posting.empty() && fulltext::IntersectSets(posting, marked.set(), kept) != 0) fulltext::MakeEmptySet(kept);
    const std::uint32_t number = walk.current();
    if (fulltext::IsEmptySet(kept)) {
      // The delete names only the table; the record it removes is the one the cursor stands on.
      core::CurrentRequestState().cursor.currentRecord[kWords] = number;
      if (core::DeleteTableRecord(kWords) != 0) return Fail(core::LastErrorText());
      continue;
    }
    // The record as it was read must stay untouched, since RewriteWord passes it as the before
    // image. Only this copy gets the new posting.
    fulltext::WordRecord after = word;
    if (AppendPostingWithRoom(after, fulltext::SetBytes(kept).first(fulltext::GetSetSize(kept))) != 0) return -1;
    if (RewriteWord(number, word, after) != 0) return -1;
  }
  return 0;
}

// The archive phase of RebuildFullText, with the dataset held. 0 or -1.
int ArchiveAndRecreate() {
  DatasetHold hold;
  if (hold.Take(false) != 0) return -1;
  BuildLogPaths();
  winsys::SetWindowText(CreateProgressDialog(), core::StringText(4043));
  const std::initializer_list<ArchiveName> archives = {{"ps.kdt", "arcps.kdt"}, {"pwl.kdt", "arcpwl.kdt"}};
  if (ConfirmArchiveReplacement(archives) != 0) return -1;
  if (RecreateOrReport(kRequests) != 0) return -1;
  // The engine's own handles on ps.kdt and pwl.kdt are given up before the files are archived and
  // replaced by empty ones.
  fulltext::CloseFullTextFiles();
  if (MakeArchiveCopies(archives) != 0) return -1;
  if (CreateEmptyFile("ps.kdt") != 0 || CreateEmptyFile("pwl.kdt") != 0) return -1;
  {
    ArchiveFile lists, postings;
    if (!lists.Open("arcpwl.kdt") || !postings.Open("arcps.kdt") || fulltext::OpenPostingFile() < 0) return -1;
    MarkedDocuments marked;
    // Must come first: it fills the marked set that the choice below and FilterArchivedPostings
    // depend on.
    if (CopyMarkedWordLists(lists, marked) != 0) return -1;
    // With no marked document every word would be deleted one by one, so the whole table is made
    // new instead.
    if (marked.empty()) {
      core::CloseTableIfLocal(kWords);
      if (RecreateOrReport(kWords) != 0) return -1;
    } else if (FilterArchivedPostings(postings, marked) != 0) {
      return -1;
    }
  }
  // Reached only after both copying steps succeeded. On the failures above the archive copies
  // stay, as they are then the only full copy of the old lists and postings.
  dosfs::DeleteFile(DatasetFile("arcps.kdt"));
  dosfs::DeleteFile(DatasetFile("arcpwl.kdt"));
  hold.Release();
  return 0;
}

// Flushes what the bulk collector holds on every way out of the pass.
class BulkFlush {
 public:
  ~BulkFlush() {
    if (!done_) Now();
  }
  // 0, or non-zero when words could not be posted (the collector showed why).
  int Now() {
    // Set before the flush, so that the destructor does not flush a second time, even when this
    // one failed.
    done_ = true;
    return fulltext::CollectBulkPosting({}, false, 0, true);
  }

 private:
  bool done_ = false;
};

// Queues the document and brings the walk's position back when queueing moved it.
int QueueDocument(std::uint32_t number, const Record& profile) {
  fulltext::QueueIndexRequest(1, profile.data());
  // A reference into the shared cursor, read after the queue call: it shows whether queueing moved
  // the position, and the assignment below puts it back.
  std::uint32_t& current = core::CurrentRequestState().cursor.currentRecord[kProfiles];
  if (current == number) return 0;
  if (current == 0) {
    core::hooks::ShowErrorBox(core::StringText(kProfileLost).c_str(), kBoxWithoutCaption);
  } else {
    core::hooks::ShowErrorBox(core::StringText(kDuplicateKey).c_str(), kBoxWithCaption);
  }
  // Without this the walk would go on from the wrong record. The result is 0 in both cases, so a
  // message shown here does not stop the pass.
  current = number;
  return 0;
}

// The profile pass: every profile of the range indexed again; its word-list fields cleared
// unless it is marked (or all of them with "NOARC"), its text queued when it belongs in the
// index. 0 or -1.
int ProfilePass(const RecordRange& range, bool noArchive) {
  CreateNoticeDialog(LineFeedsToBlanks(core::StringText(4016)));
  const winsys::HWND dialog = CreateProgressDialog();
  winsys::SetWindowText(dialog, core::StringText(4012));
  ShowProgressText(302, core::StringText(4017));
  if (range.first != 0) {
    char text[64];
    ShowProgressText(303, core::StringText(4018));
    if (range.last != 0) {
      std::snprintf(text, sizeof text, "%10ld - %10ld", range.first, range.last);
    } else {
      std::snprintf(text, sizeof text, "%10ld - %s", range.first, core::StringText(4019).c_str());
    }
    ShowProgressText(304, text);
  }
  ShowProgressText(305, core::StringText(4022));
  if (fulltext::OpenPostingFile() < 0) return -1;
  BulkFlush flush;
  const std::uint32_t today = Today();
  // The walk starts behind the number it is given: a first record of 50 passes 49 so that 50 is
  // the first one delivered, while 0 and 1 both pass 0.
  FileOrderWalk walk(kProfiles, static_cast<std::uint32_t>(std::max(0L, range.first - 1)));
  Record profile;
  std::uint32_t indexed = 0;
  int status = 0;
  while ((status = walk.Next(profile)) == 0) {
    const std::uint32_t number = walk.current();
    // The walk goes in rising record order, so the first number past the range ends it. A last
    // record of 0 sets no limit.
    if (range.last != 0 && number > static_cast<std::uint32_t>(range.last)) break;
    if (!IsValidDocument(core::GetFieldNumber(profile, kFieldDocument))) continue;
    fulltext::IndexProfile(4, nullptr, profile.data());
    if (++indexed % kPassEvery == 0) ShowCount(306, indexed);
    const bool contentIndexed = fulltext::IsContentIndexed(profile);
    // Such a profile has nothing to clear and nothing to queue: its list length and queue field
    // are already 0, so the rewrite is saved.
    if (!contentIndexed && core::GetFieldNumber(profile, kFieldListLength) == 0 &&
        core::GetFieldNumber(profile, kFieldQueued) == 0)
      continue;
    bool queued = false;
    if (RewriteProfile(number, profile, [&](Record& r) {
          const bool marked = IsMarked(r);
          // Decided on the record that is being written, so that the date stored in it and the
          // request made after the rewrite agree. A marked document is not queued; its words come
          // from the archive.
          queued = fulltext::IsContentIndexed(r) && !marked;
          // In RebuildFullText a marked profile already points into the new pwl.kdt, and clearing
          // it would lose the list just copied. An unmarked one still holds a position from the
          // old file.
          if (!marked || noArchive) {
            core::PutFieldNumber(r, kFieldListPosition, 0);
            core::PutFieldNumber(r, kFieldListLength, 0);
          }
          core::PutFieldNumber(r, kFieldQueued, queued ? today : 0);
        }) != 0)
      return ProfileNotWritten();
    // Queued only once the profile with its new date has been written.
    if (queued) QueueDocument(number, profile);
  }
  ShowCount(306, indexed);
  // Running off the end is the normal way out of an open-ended walk; another engine error there
  // fails the pass.
  if (status != 0 && range.last == 0 && core::ErrorNumber() != core::kErrEnd) {
    core::ReportEngineError();
    return -1;
  }
  // Flushed here rather than left to the destructor, because only this call can turn words that
  // were not posted into a -1.
  return flush.Now() == 0 ? 0 : -1;
}

}  // namespace

// "100-200" gives 100 to 200, "100" gives 100 to the end, and "abc" gives 0-0, the whole table.
// "200-100" gives 200 to 200, because the last number is raised to the first.
RecordRange ReadRecordRange(const std::string& text) {
  RecordRange range;
  const char* p = text.c_str();
  while (*p == ' ') ++p;
  char* end = nullptr;
  // Needs its own branch, because the scan below would read "-200" as a negative first number.
  // Here it gives 1 to 200, and "-0" gives 0-0.
  if (*p == '-' && std::isdigit(static_cast<unsigned char>(p[1]))) {
    range.last = std::strtol(p + 1, &end, 10);
    range.first = range.last > 0 ? 1 : 0;
    return range;
  }
  long first = 0, last = 0;
  const int read = std::sscanf(p, "%ld-%ld", &first, &last);
  if (read >= 1 && first > 0) range.first = first;
  if (read == 2 && last > 0 && range.first != 0) range.last = std::max(last, range.first);
  return range;
}

int WaitForServerIdle() {
  CreateProgressDialog();
  ShowProgressText(302, core::StringText(4048));
  std::uint32_t open = 0, peak = 0;
  core::ReadSessionCounters(open, peak);
  // The top bit of the open counter marks the dataset as held, and it makes the value negative as
  // a signed number: 0x80000001 keeps waiting, 3 goes on.
  while (static_cast<std::int32_t>(open) < 0) {
    // Twelve waits of five seconds, so the counters are read again about once a minute.
    for (int i = 0; i < 12; ++i) core::hooks::WaitMilliseconds(5000);
    core::ReadSessionCounters(open, peak);
  }
  return 0;
}

int RebuildFullText() {
  core::SetCustomFieldTypes();
  State().wordListsArchived = false;
  BuildLogPaths();
  const RecordRange range = ReadRecordRange(State().options.range);
  if (range.first == 0) {
    if (ArchiveAndRecreate() != 0) return -1;
  } else {
    WaitForServerIdle();
  }
  // The false keeps the word-list fields of the marked documents, with or without a range.
  return ProfilePass(range, false);
}

int RebuildIndexFromArchive(bool noArchive) {
  core::SetCustomFieldTypes();
  State().wordListsArchived = false;
  BuildLogPaths();
  winsys::SetWindowText(CreateProgressDialog(), core::StringText(4012));
  const RecordRange range = ReadRecordRange(State().options.range);
  if (range.first != 0) return ProfilePass(range, noArchive);
  {
    DatasetHold hold;
    if (hold.Take(false) != 0) return -1;
    ShowProgressText(302, core::StringText(4015));
    // Asked before anything is closed or changed, so a refusal leaves the dataset as it was.
    if (!noArchive &&
        ConfirmArchiveReplacement({{"words.dat", "arcwords.dat"}, {"pwl.kdt", "arcpwl.kdt"}}) != 0)
      return -1;
    core::CloseTableIfLocal(kWords);
    fulltext::CloseFullTextFiles();
    // words.dat has to be archived before WORDS is recreated in the next step, which empties it.
    if (!noArchive && MakeArchiveCopies({{"words.dat", "arcwords.dat"}}) != 0) return -1;
    if (RecreateOrReport(kWords) != 0 || RecreateOrReport(kRequests) != 0) return -1;
    if (CreateEmptyFile("ps.kdt") != 0) return -1;
    // Likewise pwl.kdt is archived before an empty file takes its name.
    if (!noArchive && MakeArchiveCopies({{"pwl.kdt", "arcpwl.kdt"}}) != 0) return -1;
    if (CreateEmptyFile("pwl.kdt") != 0) return -1;
    // Set only when every step above succeeded. RestoreWordLists relies on archive copies made in
    // this run.
    State().wordListsArchived = !noArchive;
    // Released before the long profile pass, which runs without the hold.
    hold.Release();
  }
  return ProfilePass(range, noArchive);
}

}  // namespace ql::rebuild
