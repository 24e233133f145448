/*
 * Gathers word and document pairs in one shared table and posts each word's documents as a set.
 * CollectBulkPosting fills the table and flushes it when a limit is reached; a last call with
 * flush true is needed, or the words still held are not posted.
 */
#include "fulltext/bulk_posting.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/byte_order.h"
#include "core/collation.h"
#include "core/error_state.h"
#include "core/hooks.h"
#include "core/program_id.h"
#include "fulltext/document_set.h"
#include "fulltext/fulltext_messages.h"
#include "fulltext/fulltext_state.h"
#include "fulltext/request_word_poster.h"

namespace ql::fulltext {

namespace {

int PostEntry(BulkPostingEntry& entry) {
  // BuildSetFromList refuses a descending step; equal neighbours merge into one member.
  std::sort(entry.documents.begin(), entry.documents.end());
  std::vector<std::uint8_t> set(SetLimit(), 0);
  if (BuildSetFromList(entry.documents, set) != 0) return 12;
  set.resize(GetSetSize(set));
  // Bytes 0-3 take the word's recalled number, byte 4 the removal mark and 5-24 the word; byte 25
  // stays zero and ends a word of 20 bytes.
  std::array<std::uint8_t, 26> node{};
  core::PutLe32(node.data(), FullText().wordRecords.Recall(entry.word));
  node[4] = entry.removal ? 1 : 0;
  std::memcpy(node.data() + 5, entry.word.data(), std::min<std::size_t>(entry.word.size(), 20));
  return PostWordRemembering(node, set) == 0 ? 0 : 12;
}

int Flush(BulkPostingTable& table) {
  // The posts go out as any program's: the collector does not take them back.
  const core::ScopedProgramId program(0);
  int result = 0;
  for (BulkPostingEntry& entry : table.entries) {
    // PostEntry runs first in the condition, so a failure does not stop the later entries; the
    // message box appears once.
    if (PostEntry(entry) != 0 && result == 0) {
      core::hooks::ShowErrorBox(MessageText(796).c_str(), 2);
      result = 12;
    }
  }
  table.entries.clear();
  return result;
}

}  // namespace

bool IsBulkPosting() { return core::ProgramId() == kBulkProgramId; }

int CollectBulkPosting(std::string_view word, bool removal, std::uint32_t document, bool flush) {
  BulkPostingTable& table = FullText().bulk;
  if (flush) return Flush(table);
  // 0 cannot be a set member and would fail the word's whole batch.
  if (document == 0) return 0;
  const std::string key(word.substr(0, std::min<std::size_t>(word.size(), 20)));
  auto entry = std::find_if(table.entries.begin(), table.entries.end(), [&](const BulkPostingEntry& e) {
    return e.removal == removal && core::CollateCompare(e.word.c_str(), key.c_str()) == 0;
  });
  if (entry == table.entries.end()) {
    table.entries.push_back({key, {}, removal});
    entry = table.entries.end() - 1;
  }
  entry->documents.push_back(document);
  if (table.entries.size() >= kBulkEntries || entry->documents.size() >= kBulkNumbers) return Flush(table);
  return 0;
}

}  // namespace ql::fulltext
