/*
 * Keeps a word list in step with posted record numbers by computing each change in a second block
 * and swapping the blocks. Posts reach the innermost tracked list through one global pointer. Each
 * TrackedWordList saves the pointer it replaces, so these objects must end in reverse order of
 * creation, and the list must outlive its tracker.
 */
#include "fulltext/word_list_tracking.h"

#include "core/program_id.h"
#include "fulltext/fulltext_messages.h"
#include "fulltext/indexing_log.h"

namespace ql::fulltext {
namespace {

RunningWordList* g_tracked = nullptr;

}  // namespace

RunningWordList::RunningWordList() : set_(SetLimit(), 0), work_(SetLimit(), 0) {}

RunningWordList::RunningWordList(SetBytes initial) : RunningWordList() {
  if (!IsEmptySet(initial) && FitsItsBlock(initial) && CopySet(initial, set_) != 0) MakeEmptySet(set_);
}

SetBytes RunningWordList::set() const {
  if (failed_) return {};
  return SetBytes(set_).first(GetSetSize(set_));
}

void RunningWordList::Track(std::uint32_t recordNumber, bool removal) {
  if (failed_ || recordNumber == 0) return;
  const SetBytes current = set();
  const int r = removal ? RemoveDocumentFromSet(current, recordNumber, work_)
                        : AddDocumentToSet(current, recordNumber, work_);
  if (r != 0) {
    ReportIndexingError(MessageText(message::kOutOfMemory));
    failed_ = true;
    return;
  }
  // The old set becomes the next call's work block, so nothing is copied or allocated here.
  set_.swap(work_);
}

TrackedWordList::TrackedWordList(RunningWordList& list) : previous_(g_tracked) { g_tracked = &list; }
TrackedWordList::~TrackedWordList() { g_tracked = previous_; }

void TrackIndexedDocument(std::uint32_t recordNumber, bool removal) {
  if (g_tracked != nullptr && core::ProgramId() == core::kProgramBatchIndexer)
    g_tracked->Track(recordNumber, removal);
}

}  // namespace ql::fulltext
