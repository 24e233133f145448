/*
 * Takes queued documents one at a time from the requests table: claim, index, then delete the
 * entry or release it for a later try. RunBatchIndexer drives the loop, NextQueueEntry claims with
 * a checked update, and FinishQueueEntry settles the entry by the outcome. BatchRun carries the
 * scan position and the reasons to stop between them. Table calls act on the record the shared
 * request cursor points at, so the helpers set the cursor from the entry's record number before
 * they reread or update.
 */
#include "fulltext/batch_indexer.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <span>
#include <vector>

#include "core/client_requests.h"
#include "core/data_dictionary.h"
#include "core/engine_codes.h"
#include "core/error_state.h"
#include "core/hooks.h"
#include "core/key_builder.h"
#include "core/message_boxes.h"
#include "core/normalise_path.h"
#include "core/program_id.h"
#include "core/program_state.h"
#include "core/record_fields.h"
#include "core/request_opcode.h"
#include "core/request_state.h"
#include "core/session_context.h"
#include "fulltext/fulltext_messages.h"
#include "fulltext/indexer_display.h"
#include "fulltext/indexing_log.h"
#include "platform/clock/clock.h"

namespace ql::fulltext {
namespace {

constexpr std::int64_t kClaimedWait = 21600;  // another run's claim: 6 hours
constexpr std::int64_t kRetryWait = 10800;    // a failed document: 3 hours
constexpr int kIdleSeconds = 120;
constexpr int kEscape = 27;
constexpr int kEndProgramState = 144;
constexpr std::int16_t kEndWhenEmpty = -1;
constexpr int kStartString = 2101;
constexpr int kLogNotWritten = 1512;
constexpr int kAppend = 2;
// A checked update that keeps meeting a changed entry gives up after this many re-reads.
constexpr int kUpdateTries = 8;
constexpr std::size_t kWorkstationTempDirectory = 128;
constexpr std::size_t kWorkstationTempLength = 67;
constexpr int kFieldWordListPosition = 36;
constexpr int kFieldWordListLength = 37;
constexpr std::uint16_t kTakenFlags = kQueueTaken | kQueueRequeued | kQueueRetry;

core::ClientCursorState& Cursor() { return core::CurrentRequestState().cursor; }

std::string DateAndTime(const std::tm& t) {
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

// The temporary copy: "%s%s.%d" of the workstation's temporary directory, "tempin" and the run.
std::string CopyPath(int run) {
  std::vector<std::uint8_t> workstation(core::ContextItemSize(core::kCtxWorkstation), 0);
  core::GetContextItem(core::kCtxWorkstation, workstation);
  std::string directory;
  // An item shorter than 128 + 67 = 195 bytes leaves the directory empty, and the copy gets a
  // relative name. strnlen keeps the read inside the field when it is filled to its last byte.
  if (workstation.size() >= kWorkstationTempDirectory + kWorkstationTempLength) {
    const char* text = reinterpret_cast<const char*>(workstation.data() + kWorkstationTempDirectory);
    const std::string stored(text, strnlen(text, kWorkstationTempLength));
    if (core::NormalisePath(stored, directory) != 0) directory = stored;
  }
  // A bare drive such as C: gets no backslash, giving C:tempin.3, while C:\TEMP gives
  // C:\TEMP\tempin.3.
  if (!directory.empty() && directory.back() != '\\' && directory.back() != ':') directory += '\\';
  return directory + "tempin." + std::to_string(run);
}

bool LimitReached(const BatchRun& run) {
  const std::int64_t now = clock::WallSeconds();
  const std::uint32_t stopAt = core::GetContextLong(core::kCtxIndexStopTime);
  if (stopAt != 0 && now >= static_cast<std::int64_t>(stopAt)) return true;
  const std::int16_t minutes = core::GetContextWord(core::kCtxIndexRunMinutes);
  // Zero and the -1 of kEndWhenEmpty set no time limit here. With 30 minutes the limit is reached
  // 1800 seconds after run.start.
  return minutes > 0 && now - run.start >= std::int64_t{minutes} * 60;
}

// The first entry at or after document `from`: 1 found, 0 none left.
int FindEntryFrom(std::uint32_t from, QueueEntry& entry) {
  QueueEntry search;
  core::PutLe32(search.bytes.data(), from);
  std::array<std::uint8_t, core::kKeyBufferSize> key{};
  core::BuildKey(kRequestsTable, 1, key, search.bytes);
  int status = core::FindRecord(kRequestsTable, 1, key.data(), entry.bytes);
  // With no entry for exactly this number the search answers not found, and a nonzero current
  // record is then the neighbour it stopped at, which the reread loads. With entries 5 and 9, a
  // search from 6 yields 9.
  if (status != 0 && core::ErrorNumber() == core::kErrNotFound &&
      Cursor().currentRecord[kRequestsTable] != 0)
    status = core::SendRecordOp(core::OpReread, kRequestsTable, entry.bytes);
  // An entry that cannot be read is passed over for the next one in key order.
  for (int skipped = 0; status != 0 && Cursor().currentRecord[kRequestsTable] != 0 && skipped < kUpdateTries;
       ++skipped)
    status = core::StepRecord(core::OpNext, kRequestsTable, 1, entry.bytes);
  if (status != 0) return 0;
  entry.recordNumber = Cursor().currentRecord[kRequestsTable];
  return 1;
}

bool RereadEntry(QueueEntry& entry) {
  Cursor().currentRecord[kRequestsTable] = entry.recordNumber;
  return core::SendRecordOp(core::OpReread, kRequestsTable, entry.bytes) == 0;
}

// The checked update of the entry to what `change` makes of it. After a changed-meanwhile
// answer the entry is read again and changed anew, a bounded number of times; an entry that
// is gone ends the tries. True when the update was made (`entry` is then the record stored).
bool UpdateEntry(QueueEntry& entry, const std::function<void(QueueEntry&)>& change) {
  for (int attempt = 0; attempt < kUpdateTries; ++attempt) {
    // before is what the stored record must still equal; change works on a fresh copy in each
    // round, so it has to derive its result from the entry it is given.
    QueueEntry before = entry;
    QueueEntry after = entry;
    change(after);
    Cursor().currentRecord[kRequestsTable] = entry.recordNumber;
    if (core::UpdateRecordChecked(kRequestsTable, before.bytes, after.bytes) == 0) {
      entry = after;
      return true;
    }
    // The document number is compared because the record may by now hold another document's entry,
    // which must not be changed.
    if (core::ErrorNumber() != core::kErrRecordChanged || !RereadEntry(entry) ||
        entry.Document() != before.Document())
      return false;
  }
  return false;
}

// Points the profile at the document's new word list, unless another writer already moved it
// from where the entry said it was.
void PointProfileAtList(const QueueEntry& entry, const IndexOutcome& outcome) {
  std::vector<std::uint8_t> search(core::RecordLength(core::kProfiles), 0);
  core::PutFieldNumber(search, 1, entry.Document());
  std::array<std::uint8_t, core::kKeyBufferSize> key{};
  core::BuildKey(core::kProfiles, 1, key, search);
  for (int attempt = 0; attempt < kUpdateTries; ++attempt) {
    std::vector<std::uint8_t> before(search.size(), 0);
    if (core::FindRecord(core::kProfiles, 1, key.data(), before) != 0) return;
    // entry must still hold the list position from before this indexing, as the profile is
    // compared with it. A mismatch means the profile names another list, which stays in place.
    if (core::GetFieldNumber(before, kFieldWordListPosition) != entry.ListPosition() ||
        core::GetFieldNumber(before, kFieldWordListLength) != entry.ListLength())
      return;
    std::vector<std::uint8_t> after = before;
    core::PutFieldNumber(after, kFieldWordListPosition, outcome.listPosition);
    core::PutFieldNumber(after, kFieldWordListLength, outcome.listLength);
    if (core::UpdateRecordChecked(core::kProfiles, before, after) == 0) return;
  }
}

}  // namespace

void IdleWait(BatchRun& run) {
  CurrentIndexerDisplay().Idle(clock::LocalTime());
  if (LimitReached(run)) {
    run.abortCode = 5;
    return;
  }
  if (core::GetContextWord(core::kCtxIndexRunMinutes) == kEndWhenEmpty) {
    core::SetProgramState(kEndProgramState);
    run.stopped = true;
    return;
  }
  if (core::hooks::WaitForKeyOrTimeout(kIdleSeconds) == kEscape) {
    run.abortCode = 1;
    CurrentIndexerDisplay().Aborted();
  }
}

int NextQueueEntry(BatchRun& run, QueueEntry& entry) {
  for (;;) {
    if (run.abortCode != 0 || run.stopped) return 0;
    if (LimitReached(run)) {
      run.abortCode = 5;
      return 0;
    }
    core::hooks::PumpMessages();
    if (run.rescan) {
      run.scanPosition = 0;
      run.indexedThisScan = 0;
      run.rescan = false;
      run.scanEndShown = false;
    }
    QueueEntry found;
    if (FindEntryFrom(run.scanPosition, found) == 0) {
      if (!run.scanEndShown) CurrentIndexerDisplay().ScanEnded(clock::LocalTime());
      run.scanEndShown = true;
      run.rescan = true;
      // A scan that finished something is followed by another at once; the wait comes after a scan
      // that finished nothing, which keeps an idle queue from being read in a tight loop.
      if (run.indexedThisScan == 0) IdleWait(run);
      continue;
    }
    // Moving past the entry before the tests below means a skipped one is not met again until the
    // next scan.
    run.scanPosition = found.Document() + 1;
    const std::uint16_t flags = found.Flags();
    const std::int64_t now = clock::WallSeconds();
    const std::int64_t taken = found.TakenAt();
    // A claim made at 100000 holds until 121600. A claim time ahead of this clock also counts as
    // held, as another workstation's clock may run fast.
    if ((flags & kQueueTaken) && (now - taken < kClaimedWait || taken > now)) continue;
    // This decides for failed entries: FinishQueueEntry clears taken but leaves retry and the
    // claim time, so the 3 hours run from the claim, not from the failure.
    if ((flags & kQueueRetry) && now - taken < kRetryWait) continue;
    if (flags & kQueueWriting) continue;
    QueueEntry claimed = found;
    claimed.SetFlags(static_cast<std::uint16_t>((flags & ~kTakenFlags) | kQueueTaken | kQueueRetry));
    claimed.SetTakenAt(static_cast<std::uint32_t>(now));
    Cursor().currentRecord[kRequestsTable] = found.recordNumber;
    // If another indexer changed the entry since it was read, the update fails and the loop goes
    // on with the next document.
    if (core::UpdateRecordChecked(kRequestsTable, found.bytes, claimed.bytes) == 0) {
      entry = claimed;
      return 1;
    }
  }
}

void FinishQueueEntry(BatchRun& run, QueueEntry& entry, const IndexOutcome& outcome) {
  const bool aborted = run.abortCode != 0;
  if (outcome.result == kRetryLater) {
    // Tried again after 3 hours (at once after an abort); its word list stays as it was, and
    // so does a removal still to be made (0x08).
    UpdateEntry(entry, [aborted](QueueEntry& e) {
      std::uint16_t flags = e.Flags() & ~(kQueueTaken | kQueueRequeued);
      if (aborted) flags &= static_cast<std::uint16_t>(~kQueueRetry);
      e.SetFlags(flags);
    });
    return;
  }
  ++run.indexedThisScan;
  const bool indexed = outcome.result == kIndexed && !(entry.Flags() & kQueueRemoveOnly);
  // This must come before the entry receives the new list, since the old position in it is what
  // the profile is checked against.
  if (indexed && outcome.listMoved) PointProfileAtList(entry, outcome);
  QueueEntry marked = entry;
  marked.SetFlags(marked.Flags() | kQueueWriting);
  if (indexed) marked.SetList(outcome.listPosition, outcome.listLength);
  Cursor().currentRecord[kRequestsTable] = entry.recordNumber;
  // Success shows that the entry is unchanged since the claim, and the deletion then takes the
  // record at the cursor. Deleting without this check would lose a request queued again while its
  // document was being indexed.
  if (core::UpdateRecordChecked(kRequestsTable, entry.bytes, marked.bytes) == 0) {
    core::DeleteRecord(kRequestsTable);
    return;
  }
  // Queued again meanwhile: it waits for a later scan, with the list it has now.
  if (core::ErrorNumber() != core::kErrRecordChanged || !RereadEntry(entry)) return;
  UpdateEntry(entry, [&](QueueEntry& e) {
    e.SetFlags(static_cast<std::uint16_t>(e.Flags() & ~kTakenFlags));
    // Without the new position here, the next PointProfileAtList would find entry and profile
    // apart and leave the profile unchanged.
    if (indexed) e.SetList(outcome.listPosition, outcome.listLength);
  });
}

int RunBatchIndexer() {
  const core::ScopedProgramId program(core::kProgramBatchIndexer);
  IndexerDisplay& display = CurrentIndexerDisplay();
  BatchRun run;
  run.start = clock::WallSeconds();
  display.Open();
  run.number = std::max(0, core::RequestFileSequence());
  run.logPath = "status\\inderr." + std::to_string(run.number);
  run.copyPath = CopyPath(run.number);
  IndexingLogScope log(run.logPath);
  const std::string start = "\n" + MessageText(kStartString) + " " + DateAndTime(clock::LocalTime()) + "\r\n";
  const bool logged =
      core::WriteDataFile(run.logPath, std::span(reinterpret_cast<const std::uint8_t*>(start.data()), start.size()),
                          kAppend) >= 0;
  // The question is put only when the start line could not be written; a refusal skips the queue
  // and goes straight to the clean-up.
  if (logged || core::NeedConfirm(kLogNotWritten)) {
    QueueEntry entry;
    while (run.abortCode == 0 && NextQueueEntry(run, entry) == 1) {
      display.DocumentStarted(entry.Document());
      log.SetDocument(entry.Document());
      const IndexOutcome outcome = IndexQueuedDocument(run, entry);
      // Runs after an abort during indexing as well, so the claim is given back and the entry is
      // not left held for 6 hours.
      FinishQueueEntry(run, entry, outcome);
    }
  }
  if (log.errors() > 0) {
    display.ErrorsLogged(log.errors(), run.number);
  } else {
    core::DeleteDataFile(run.logPath);
  }
  display.Close();
  return core::CurrentProgramState();
}

}  // namespace ql::fulltext
