// Reading a connected dataset's full-text index back, for the tests that index documents and
// rebuild the index: the documents a term finds, the words a document's stored word list
// names, a profile by number and the entries of the indexing queue.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "core/client_requests.h"
#include "core/data_dictionary.h"
#include "core/key_builder.h"
#include "core/record_fields.h"
#include "core/request_opcode.h"
#include "core/request_state.h"
#include "fulltext/batch_indexer.h"
#include "fulltext/document_set.h"
#include "fulltext/word_record.h"

namespace ql::fulltext::testing {

using WordSet = std::set<std::string>;

// The documents of a term (opcode 18), ascending.
inline std::vector<std::uint32_t> SearchDocuments(const std::string& term) {
  std::array<std::uint8_t, 21> t{};
  std::memcpy(t.data(), term.data(), std::min<std::size_t>(term.size(), 20));
  const auto set = core::SearchWord(t.data());
  std::vector<std::uint32_t> list(SetElementCount(set) + 1);
  const long n = set.empty() ? 0 : ExpandSetToList(set, list);
  list.resize(static_cast<std::size_t>(std::max(0L, n)));
  std::reverse(list.begin(), list.end());
  return list;
}

// The profile of a document (display form); empty when there is none.
inline std::vector<std::uint8_t> FindProfile(std::uint32_t document) {
  std::vector<std::uint8_t> p(core::RecordLength(core::kProfiles), 0);
  core::PutFieldNumber(p, 1, document);
  std::array<std::uint8_t, core::kKeyBufferSize> key{};
  core::BuildKey(core::kProfiles, 1, key, p);
  if (core::FindRecord(core::kProfiles, 1, key.data(), p) != 0) return {};
  return p;
}

// The word texts of WORDS records named by a set.
inline WordSet WordsOfSet(SetBytes set) {
  std::vector<std::uint32_t> records(SetElementCount(set) + 1);
  const long n = ExpandSetToList(set, records);
  WordSet words;
  for (long i = 0; i < n; ++i) {
    WordRecord r;
    core::CurrentRequestState().cursor.currentRecord[kWordsTable] = records[static_cast<std::size_t>(i)];
    if (core::SendRecordOp(core::OpReread, kWordsTable, r.bytes) == 0) words.insert(r.Word());
  }
  return words;
}

// The words the profile's stored word list (fields 36 and 37) names.
inline WordSet StoredWordList(std::uint32_t document) {
  const auto p = FindProfile(document);
  if (p.empty()) return {};
  const auto length = static_cast<std::uint16_t>(core::GetFieldNumber(p, 37));
  if (length == 0) return {};
  return WordsOfSet(core::ReadWordListBlock(core::GetFieldNumber(p, 36), length));
}

// The queue entry of a document.
inline bool FindQueueEntry(std::uint32_t document, QueueEntry& entry) {
  core::PutLe32(entry.bytes.data(), document);
  std::array<std::uint8_t, core::kKeyBufferSize> key{};
  core::BuildKey(kRequestsTable, 1, key, entry.bytes);
  return core::FindRecord(kRequestsTable, 1, key.data(), entry.bytes) == 0;
}

// The documents the queue holds, in file order.
inline std::vector<std::uint32_t> QueuedDocuments() {
  std::vector<std::uint32_t> documents;
  QueueEntry entry;
  core::CurrentRequestState().cursor.currentRecord[kRequestsTable] = 0;
  while (core::SendRecordOp(core::OpNextPhysical, kRequestsTable, entry.bytes) == 0)
    documents.push_back(entry.Document());
  return documents;
}

}  // namespace ql::fulltext::testing
