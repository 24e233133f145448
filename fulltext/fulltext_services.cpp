/*
 * Fills the core's two service tables with functions that pass each call on to the full-text
 * library, so the core reaches posting files, word-list blocks and profile indexing through the
 * tables alone. The functions capture nothing and hold no state of their own.
 */
#include "fulltext/fulltext_services.h"

#include <cstring>

#include "core/error_state.h"
#include "core/fulltext_seam.h"
#include "core/table_ops_seams.h"
#include "fulltext/indexing_services.h"
#include "fulltext/posting_files.h"
#include "fulltext/profile_indexing.h"
#include "fulltext/word_postings.h"

namespace ql::fulltext {

void RegisterFullTextServices() {
  core::FullTextServices& fts = core::CurrentFullTextServices();
  fts.findWordPostings = [](const std::uint8_t* term, std::span<std::uint8_t> set) -> long {
    return FindWordPostings(term, set);
  };
  // The span stays writable all the way: whatever UpdateWordPosting changes in it, the core sees
  // in its own buffer.
  fts.updateWordPosting = [](std::span<std::uint8_t> headerAndSet) {
    return UpdateWordPosting(headerAndSet);
  };
  // The position goes on by reference, so the append can set the caller's variable; the read and
  // the write take it by value.
  fts.appendPwlBlock = [](std::span<const std::uint8_t> block, std::uint32_t& position) {
    return AppendPwlBlock(block, position);
  };
  fts.readPwlBlock = [](std::uint32_t position, std::span<std::uint8_t> block) {
    return ReadPwlBlock(position, block);
  };
  fts.writePwlBlock = [](std::uint32_t position, std::span<const std::uint8_t> block) {
    WritePwlBlock(position, block);
  };
  fts.closeFullTextFiles = [] { CloseFullTextFiles(); };
  // The client calls of opcodes 18, 19, 31 and 32 report their failures through this.
  fts.reportIndexingError = [] { BoxIndexingServices().ReportIndexingError(core::LastErrorText()); };

  core::TableOpsServices& ops = core::CurrentTableOpsServices();
  ops.indexProfile = [](int op, const std::uint8_t* before, const std::uint8_t* after) {
    return IndexProfile(op, before, after);
  };
  ops.queueIndexRequest = [](int op, const std::uint8_t* profile) {
    return QueueIndexRequest(op, profile);
  };
}

}  // namespace ql::fulltext
