// Indexing the text of one queued document (the batch indexer's IndexQueuedDocument).
#include <cstring>
#include <optional>
#include <vector>

#include "core/client_requests.h"
#include "core/data_dictionary.h"
#include "core/document_security.h"
#include "core/error_state.h"
#include "core/hooks.h"
#include "core/key_builder.h"
#include "core/localised_words.h"
#include "core/char_case.h"
#include "core/record_fields.h"
#include "core/table_ops_seams.h"
#include "fulltext/batch_indexer.h"
#include "fulltext/document_reader.h"
#include "fulltext/fulltext_messages.h"
#include "fulltext/indexer_display.h"
#include "fulltext/indexing_log.h"
#include "fulltext/request_word_poster.h"
#include "fulltext/word_list_tracking.h"
#include "fulltext/word_tree.h"
#include "platform/clock/clock.h"
#include "platform/dosfs/dosfs.h"

namespace ql::fulltext {
namespace {

// Brings the word index up to date for one queue entry: it checks access, fetches and opens a copy
// of the document, loads the old word list, runs the tokens through a word tree that posts
// additions and removals, and then stores the new list. The outcome's list fields start as the
// entry's own and change only after posting has succeeded, so an early return leaves the old list
// in force. A remove-only entry skips fetching, reading and storing. The BatchRun carries the
// abort code, the copy's path and the throughput totals.
constexpr int kFetchingString = 2105;
constexpr int kReadingListString = 2106;
constexpr int kCollectingString = 2102;
constexpr int kOpenFailed = 514;
constexpr int kEncrypted = 620;
constexpr int kDamagedList = 830;
constexpr std::uint32_t kLargestList = 1000000;
// Spare bytes added to an appended block, so that a list that grows a little can later be
// rewritten in place: a 100-byte list gets a block of 110.
constexpr std::uint16_t kListRoom = 10;
constexpr int kEscape = 27;
constexpr int kFieldSecurity = 4;
constexpr int kFieldInUse = 30;
constexpr std::size_t kEntrySecurity = 8;
constexpr std::size_t kEntrySecurityLength = 66;

// The pump of a batch run: Escape ends the run after the current pass.
class BatchIndexingServices final : public SessionIndexingServices {
 public:
  explicit BatchIndexingServices(BatchRun& run) : run_(run) {}
  void PumpIndexing() override {
    // The order matters: a key is read only when the run is not yet aborted and input is pending.
    if (run_.abortCode == 0 && core::hooks::IsInputPending() && core::hooks::ReadMenuKey() == kEscape) {
      run_.abortCode = -1;
      CurrentIndexerDisplay().Aborted();
    }
    core::hooks::PumpMessages();
  }
  bool Aborted() const override { return run_.abortCode != 0; }

 private:
  BatchRun& run_;
};

std::optional<std::vector<std::uint8_t>> FindProfile(std::uint32_t document) {
  std::vector<std::uint8_t> profile(core::RecordLength(core::kProfiles), 0);
  core::PutFieldNumber(profile, 1, document);
  std::array<std::uint8_t, core::kKeyBufferSize> key{};
  core::BuildKey(core::kProfiles, 1, key, profile);
  // A status of 0 is not enough: the number is compared as well, so a search that lands on another
  // document's record counts as not found.
  if (core::FindRecord(core::kProfiles, 1, key.data(), profile) != 0 ||
      core::GetFieldNumber(profile, 1) != document)
    return std::nullopt;
  return profile;
}

// The profile the access rule reads: the document's number and the entry's security list.
std::vector<std::uint8_t> SecurityProbe(const QueueEntry& entry) {
  std::vector<std::uint8_t> probe(core::RecordLength(core::kProfiles), 0);
  core::PutFieldNumber(probe, 1, entry.Document());
  // The field may fill all its 66 bytes without a terminator, so the length is bounded.
  const char* text = reinterpret_cast<const char*>(entry.bytes.data() + kEntrySecurity);
  core::PutFieldText(probe, kFieldSecurity, std::string(text, strnlen(text, kEntrySecurityLength)));
  return probe;
}

// After a failed fetch: whether the document is gone (its profile missing, or its file
// missing while nobody has it in use) or is to be tried again.
int GoneOrLater(std::uint32_t document) {
  const auto profile = FindProfile(document);
  if (!profile) return kDropEntry;
  // Event 7 is asked only after event 8 has answered 0; any other answer to event 8 leads to a
  // retry, not to a dropped entry.
  const int directory = core::RunDocumentEvent(8, document, 0);
  if (directory == 0) {
    const int info = core::RunDocumentEvent(7, document, 0);
    if (info == -1) {
      const std::string inUse = core::GetFieldText(*profile, kFieldInUse);
      return !inUse.empty() && core::UpperChar(inUse[0]) == core::YesLetter() ? kRetryLater : kDropEntry;
    }
    if (info == -2) ReportIndexingError(core::LastErrorText());
    return kRetryLater;
  }
  if (directory == -2) ReportIndexingError(core::LastErrorText());
  return kRetryLater;
}

std::string OpenFailure(const std::string& path) {
  // Taken before the calls below, so that none of them can replace the error.
  const int error = dosfs::LastError();
  return MessageText(kOpenFailed) + ":" + path + "\n" + std::to_string(error) + " - " + dosfs::ErrorText(error);
}

// The throughput shown after a document: bytes x 60 / seconds over the run, in thousands.
void ShowThroughput(BatchRun& run, std::uint64_t bytes, std::int64_t seconds) {
  // A clock set back during the document would give a negative time; it counts as 0.
  const auto spent = static_cast<std::uint64_t>(std::max<std::int64_t>(seconds, 0));
  // Totals that would wrap start again with this document alone; the last test keeps the
  // multiplication by 60 below within 64 bits.
  if (run.totalBytes + bytes < run.totalBytes || run.totalSeconds + spent < run.totalSeconds ||
      (run.totalBytes + bytes) > UINT64_MAX / 60) {
    run.totalBytes = 0;
    run.totalSeconds = 0;
  }
  run.totalBytes += bytes;
  run.totalSeconds += spent;
  // 100000 bytes in 45 seconds give 6000000 / 45 = 133333, passed on as 133 and the tenth 3. The
  // minimum of 1 avoids a division by zero in a run of less than a second.
  const std::uint64_t rate = run.totalBytes * 60 / std::max<std::uint64_t>(run.totalSeconds, 1);
  CurrentIndexerDisplay().DocumentDone(static_cast<long>(rate / 1000), static_cast<int>(rate % 1000 / 100));
}

}  // namespace

IndexOutcome IndexQueuedDocument(BatchRun& run, const QueueEntry& entry) {
  IndexOutcome outcome;
  outcome.listPosition = entry.ListPosition();
  outcome.listLength = entry.ListLength();
  const std::uint32_t document = entry.Document();
  const bool removeOnly = (entry.Flags() & kQueueRemoveOnly) != 0;
  if (core::CheckDocumentSecurity(SecurityProbe(entry)) == core::kNoAccess) return outcome;
  IndexerDisplay& display = CurrentIndexerDisplay();
  const std::int64_t started = clock::WallSeconds();

  DocumentFile file;
  // Runs on every return below, after a failed fetch too. It is declared after the file, so it
  // closes the file before deleting the copy, and before the reader, which is therefore destroyed
  // while the file is still open.
  struct CopyRemover {
    const std::string& path;
    DocumentFile& file;
    ~CopyRemover() {
      file.Close();
      dosfs::DeleteFile(path);
    }
  } remover{run.copyPath, file};
  if (!removeOnly) {
    display.StepStarted(kFetchingString);
    dosfs::DeleteFile(run.copyPath);  // a copy left behind is never indexed in its place
    if (core::FetchDocumentCopy(document, run.copyPath) != 0) {
      ReportIndexingError(core::LastErrorText());
      outcome.result = GoneOrLater(document);
      return outcome;
    }
    if (!file.Open(run.copyPath)) {
      ReportIndexingError(OpenFailure(run.copyPath));
      return outcome;
    }
  }

  BatchIndexingServices services(run);
  TokenBuffer token;
  token.section = 1;
  std::optional<DocumentTokenReader> reader;
  if (!removeOnly) {
    reader.emplace(file, services, token);
    if (reader->result() == DocumentTokenReader::OpenResult::kEncrypted) {
      ReportIndexingError(MessageText(kEncrypted));
      outcome.result = kDropEntry;
      return outcome;
    }
  }

  // The old word list: a damaged one is logged and replaced by a list in a block of its own.
  RunningWordList list;
  bool damaged = false;
  // A length of 0 means the document has no list yet; the running list then starts empty and is
  // not taken for damaged.
  if (entry.ListLength() != 0) {
    display.StepStarted(kReadingListString);
    const std::vector<std::uint8_t> old = core::ReadWordListBlock(entry.ListPosition(), entry.ListLength());
    if (old.empty() || !FitsItsBlock(old) || SetElementCount(old) > kLargestList) {
      ReportIndexingError(MessageText(kDamagedList) + " " + std::to_string(document));
      damaged = true;
    } else {
      list = RunningWordList(old);
    }
  }
  // With a length of 0 any set that has members is too large for the old block, so the store below
  // appends a new one and never writes over the damaged block.
  const std::uint32_t oldPosition = damaged ? 0 : entry.ListPosition();
  const std::uint16_t oldLength = damaged ? 0 : entry.ListLength();

  RequestWordPoster poster(services, document);
  bool failed = false;
  {
    // The posts made through the tree are tracked in the list; the block ends both helpers before
    // the list is stored.
    TrackedWordList tracking(list);
    WordTree tree(services, poster);
    if (!damaged) tree.LoadOldWordList(list.set());
    if (reader) {
      display.StepStarted(kCollectingString);
      tree.CollectWords(*reader, token);
    }
    tree.PostRemovals();
    // An abort counts as a failure because the words may come from only part of the document.
    failed = poster.anyFailure() || tree.outOfMemory() || list.failed() || services.Aborted();
    tree.Free();
  }
  if (failed) return outcome;  // not done: the entry keeps its list and waits

  if (!removeOnly) {
    const SetBytes set = list.set();
    const auto size = static_cast<std::uint16_t>(GetSetSize(set));
    if (list.members() == 0) {
      outcome.listPosition = 0;
      outcome.listLength = 0;
    } else if (size > oldLength) {
      // With an old block of 110 bytes, a set of 115 goes to a new block of 125, while one of 108
      // is rewritten in place.
      std::uint32_t position = 0;
      if (core::AppendWordListBlock(set, position, static_cast<std::uint16_t>(size + kListRoom)) != 0)
        return outcome;
      outcome.listPosition = position;
      // This is the length of the block with its spare room, not of the set; the next run compares
      // its set with it.
      outcome.listLength = static_cast<std::uint16_t>(size + kListRoom);
    } else {
      // The rewrite answers nothing: a failure is reported, and counted, as any other.
      const int errors = IndexingErrorsCounted();
      core::WriteWordListBlock(set, oldPosition);
      if (IndexingErrorsCounted() != errors) return outcome;
      outcome.listPosition = oldPosition;
      outcome.listLength = oldLength;
    }
    // Compared with the entry and not with oldPosition, so replacing a damaged list counts as a
    // move too.
    outcome.listMoved = outcome.listPosition != entry.ListPosition() || outcome.listLength != entry.ListLength();
    ShowThroughput(run, file.Size(), clock::WallSeconds() - started);
  }
  outcome.result = kIndexed;
  return outcome;
}

}  // namespace ql::fulltext
