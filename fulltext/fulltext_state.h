// The full-text state of one database session (a member of core::SessionGlobals): the held
// set copies, the loaded word lists, the open .kdt files of the executing side, its cursor
// on WORDS, the bulk posting table of the rebuild and the indexing log of program 17.
#pragma once

#include "core/request_state.h"
#include "fulltext/bulk_posting.h"
#include "fulltext/held_sets.h"
#include "fulltext/index_chars.h"
#include "fulltext/indexing_log.h"
#include "fulltext/word_lists.h"
#include "fulltext/word_postings.h"
#include "fulltext/word_record_memory.h"

namespace ql::fulltext {

struct FullTextState {
  HeldSetList heldSets;
  IndexCharTable indexChars;
  StopWordList stopWords;
  int numericRule = kDefaultNumericRule;
  bool tablesLoaded = false;
  int postingHandle = -1;   // ps.kdt
  int wordListHandle = -1;  // pwl.kdt
  // The executing side's own cursor on WORDS, apart from the client's.
  core::ClientCursorState wordsCursor;
  // The status of the last term search that failed (post_status), for the query evaluator
  // of the DOS library, which clears it before a query.
  int searchStatus = 0;
  BulkPostingTable bulk;
  IndexingLogState indexingLog;
  PostingWork postingWork;
  // The client side's WORDS record numbers of the words this session posted.
  WordRecordMemory wordRecords;
};

// The state of the session in force.
FullTextState& FullText();

}  // namespace ql::fulltext
