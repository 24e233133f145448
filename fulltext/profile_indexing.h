// Profile indexing: keeps the full-text index of a profile's fields and comment chain in step
// with the table operations, and queues the document's file text for the batch indexer in
// REQUESTS (table 14, 82 bytes, key 1 the document number):
//
//    0  u32       document number
//    4  u32       time an indexer run took the entry, in unix seconds (seconds since
//                 1 January 1970 UTC, from the system clock); 0 = not taken
//    8  66 bytes  the document's security field (PROFILES field 4)
//   74  u16       flags: 0x01 taken, 0x02 queued again while taken, 0x04 waiting for a retry,
//                 0x08 remove the document's text words only (deleted), 0x10 being written
//   76  u32       position of the document's word list in pwl.kdt (PROFILES field 36)
//   80  u16       its length (PROFILES field 37)
//
// Fields are indexed in sections: section n is entry n - 2 of IndexedFieldList(). Only the
// words that differ between the old and the new value are posted.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "fulltext/word_tree.h"

namespace ql::fulltext {

inline constexpr int kRequestsTable = 14;
inline constexpr std::size_t kRequestRecordLength = 82;
inline constexpr std::uint16_t kQueueTaken = 0x01;
inline constexpr std::uint16_t kQueueRequeued = 0x02;
inline constexpr std::uint16_t kQueueRetry = 0x04;
inline constexpr std::uint16_t kQueueRemoveOnly = 0x08;
inline constexpr std::uint16_t kQueueWriting = 0x10;

// The PROFILES field of each section from 2 on (0: a section without a field).
std::span<const int> IndexedFieldList();

// The text collected for a profile's security list (field 4 in stored form, at most 80
// characters): its code byte turned into the localised security word.
std::string SecurityTextToIndex(std::string_view storedList);

// op 1 add, 2 change, 3 delete, 4 re-index; records in display form (before null for 1 and 4,
// after null for 3). 0.
int IndexProfile(int op, const std::uint8_t* before, const std::uint8_t* after);
// kind 1 index the text, 3 remove it; the profile in display form. 0, or the status of the
// last failing table operation.
int QueueIndexRequest(int kind, const std::uint8_t* profile);
// Collects the words of the comment chain starting at record `first` into the tree.
void IndexCommentChain(long first, WordTree& tree, int section);

}  // namespace ql::fulltext
