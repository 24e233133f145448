/*
 * Posts the words of one document, one request per word or into the bulk collector. PostWord packs
 * the word into a node, PostWordRemembering sends it and notes the answer in the session's memory,
 * and the record number that comes back in the node goes to the tracked word list. KnownRecord
 * looks words up in that same memory.
 */
#include "fulltext/request_word_poster.h"

#include <array>
#include <cstring>

#include "core/byte_order.h"
#include "core/client_requests.h"
#include "core/error_state.h"
#include "core/request_opcode.h"
#include "core/request_state.h"
#include "fulltext/bulk_posting.h"
#include "fulltext/fulltext_state.h"
#include "fulltext/word_list_tracking.h"
#include "fulltext/word_lists.h"
#include "fulltext/word_record.h"

namespace ql::fulltext {

std::uint32_t RequestWordPoster::PostWord(std::string_view word, std::uint32_t recordNumber,
                                          bool removal) {
  lastFailure_ = 0;
  if (IsBulkPosting()) {
    // A bulk post has no answer from a request, so the caller gets its own record number back and
    // nothing is tracked.
    if (CollectBulkPosting(word, removal, document_, false) != 0) lastFailure_ = 12;
    anyFailure_ = anyFailure_ || lastFailure_ != 0;
    return recordNumber;
  }
  // Record number in bytes 0 to 3, removal flag in byte 4, text from byte 5; longer words are cut.
  std::array<std::uint8_t, 26> node{};
  core::PutLe32(node.data(), recordNumber);
  node[4] = removal ? 1 : 0;
  std::memcpy(node.data() + 5, word.data(), std::min<std::size_t>(word.size(), kMaxWordText));
  // The single-document form: element count 0, the document in the second word.
  std::array<std::uint8_t, 8> set{};
  core::PutLe32(set.data() + 4, document_);
  core::SetLastErrorText("");
  const int status = PostWordRemembering(node, set);
  if (status != 0) {
    lastFailure_ = status;  // PostWordSet has reported it
    anyFailure_ = true;
    return 0;
  }
  const std::uint32_t posted = core::GetLe32(node.data());
  // A removal that emptied the word answers 0: the list loses the record it named.
  TrackIndexedDocument(removal && posted == 0 ? recordNumber : posted, removal);
  return posted;
}

std::uint32_t RequestWordPoster::KnownRecord(std::string_view word) {
  // Cut as PostWord cuts it, so a long word finds the number noted under its shortened text.
  return FullText().wordRecords.Recall(word.substr(0, std::min<std::size_t>(word.size(), kMaxWordText)));
}

int PostWordRemembering(std::span<std::uint8_t, 26> node, std::span<const std::uint8_t> set) {
  const char* text = reinterpret_cast<const char*>(node.data() + 5);
  const std::string word(text, strnlen(text, kMaxWordText));
  // Read before the call, which puts its answer in the same four bytes.
  const std::uint32_t sent = core::GetLe32(node.data());
  const int status = core::PostWordSet(node, set);
  const std::uint32_t answered = status == 0 ? core::GetLe32(node.data()) : 0;
  // The usual answer is the number sent, which the memory holds already.
  if (answered != sent || sent == 0) FullText().wordRecords.Note(word, answered);
  return status;
}

std::optional<std::string> RequestWordPoster::ReadWordText(std::uint32_t recordNumber) {
  WordRecord record;
  // The reread goes by the cursor's current record, so the number has to be set there first.
  core::CurrentRequestState().cursor.currentRecord[kWordsTable] = recordNumber;
  if (core::SendRecordOp(core::OpReread, kWordsTable, record.bytes) != 0) return std::nullopt;
  return record.Word();
}

bool SessionIndexingServices::IsStopWord(std::string_view token) const {
  return IsSessionStopWord(token);
}
int SessionIndexingServices::NumericRule() const { return SessionNumericRule(); }

}  // namespace ql::fulltext
