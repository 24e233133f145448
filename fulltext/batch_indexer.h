// The batch indexer: works through the REQUESTS queue (the entry's format is described in
// profile_indexing.h) and indexes the text of each queued document. Each document is fetched
// through document event 21 into a temporary copy, "<dir>tempin.<run>" in the workstation's
// temporary directory (WORKSTATION field 143 of context item 44), read by the reader its
// first bytes choose, its words of section 1 collected against its old word list, the
// differences posted and the new word list stored in pwl.kdt; then the profile is told where
// the list lies and the entry is removed. It runs as program id 17: errors go to the log
// "status\inderr.<run>" (deleted after a run without errors) and Escape ends the run.
//
// An entry is claimed with a checked update (flags 0x01 and 0x04, the claim time in unix
// seconds), so of several indexers on several workstations only one takes it; another one
// leaves a claimed entry alone for 6 hours, one whose indexing failed for 3 hours.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/byte_order.h"
#include "fulltext/profile_indexing.h"

namespace ql::fulltext {

// A REQUESTS entry in display form with the number of its record.
struct QueueEntry {
  std::array<std::uint8_t, kRequestRecordLength> bytes{};
  std::uint32_t recordNumber = 0;

  std::uint32_t Document() const { return core::GetLe32(bytes.data()); }
  std::uint32_t TakenAt() const { return core::GetLe32(bytes.data() + 4); }
  void SetTakenAt(std::uint32_t t) { core::PutLe32(bytes.data() + 4, t); }
  std::uint16_t Flags() const { return core::GetLe16(bytes.data() + 74); }
  void SetFlags(std::uint16_t f) { core::PutLe16(bytes.data() + 74, f); }
  std::uint32_t ListPosition() const { return core::GetLe32(bytes.data() + 76); }
  std::uint16_t ListLength() const { return core::GetLe16(bytes.data() + 80); }
  void SetList(std::uint32_t position, std::uint16_t length) {
    core::PutLe32(bytes.data() + 76, position);
    core::PutLe16(bytes.data() + 80, length);
  }
};

// Results of IndexQueuedDocument.
inline constexpr int kIndexed = 0;
inline constexpr int kRetryLater = 1;
inline constexpr int kDropEntry = 2;

// What indexing one document left for FinishQueueEntry.
struct IndexOutcome {
  int result = kRetryLater;
  // The word list's block now (only meaningful for kIndexed): where the profile and the
  // entry must point, and whether that differs from where they pointed before.
  std::uint32_t listPosition = 0;
  std::uint16_t listLength = 0;
  bool listMoved = false;
};

// The state of one run.
struct BatchRun {
  std::int64_t start = 0;
  int number = 0;           // the run number of the log and the temporary copy
  std::string logPath;      // "status\inderr.<number>"
  std::string copyPath;     // the temporary copy
  std::uint32_t scanPosition = 0;
  bool rescan = false;
  bool scanEndShown = false;
  int indexedThisScan = 0;
  int abortCode = 0;        // 1 Escape, 5 a limit of the run was reached
  bool stopped = false;     // the queue is empty and the program is to end (state 144)
  std::uint64_t totalBytes = 0;
  std::uint64_t totalSeconds = 0;
};

// RunBatchIndexer: runs the queue until it is empty and the idle wait ends, a limit of the
// run is reached (context item 38: a time in unix seconds after which no entry is taken, 0
// none; item 39: the minutes a run may take, 0 none, -1 end the program with state 144 once
// the queue is empty) or Escape is pressed. Answers the program state.
int RunBatchIndexer();

// NextQueueEntry: 1 with a claimed entry, 0 when the run must stop.
int NextQueueEntry(BatchRun& run, QueueEntry& entry);
// IndexQueuedDocument: kIndexed, kRetryLater (the entry stays and is tried again later) or
// kDropEntry (the document is gone or cannot be indexed).
IndexOutcome IndexQueuedDocument(BatchRun& run, const QueueEntry& entry);
// FinishQueueEntry: updates or removes the entry and points the profile at the new list.
void FinishQueueEntry(BatchRun& run, QueueEntry& entry, const IndexOutcome& outcome);
// IdleWait: waits up to 120 seconds for a key between scans (Escape ends the run).
void IdleWait(BatchRun& run);

}  // namespace ql::fulltext
