// Keeping a document's full-text index entry in step with its profile: a document whose
// type and application are both indexed gets its text queued for the indexer (REQUESTS), one
// that should no longer be indexed is queued for removal from the index.
#pragma once

#include <cstdint>
#include <span>

namespace ql::mailutil {

class Stream;

// Modes: the mode plus one is a bit set of what may happen.
inline constexpr int kIndexRemoveOnly = 0;       // 1: removal allowed
inline constexpr int kIndexAddOnly = 1;          // 2: indexing allowed
inline constexpr int kIndexAddOrRemove = 2;      // 3: both
inline constexpr int kIndexArchivedOnly = 3;     // 4: archived documents (but nothing else)

// With both index letters yes (the DOCTYPES record of the profile's type and the APPLICAT
// record of its application) and indexing allowed, an Internal document (or with bit 4 an
// Archived one) gets today as its indexed date and is queued for indexing. When a letter is
// not yes or indexing is not allowed, an indexed document that is not External loses its
// indexed date and is queued for removal, when removal is allowed. Either change writes the
// profile (a checked update: the caller's buffer holds the profile as stored) and then queues.
// 0, or the failing code: a missing type or application ("%s %s not found; document %ld not
// indexed."), a refused profile write ("Error trying to update document %ld", the profile
// left as it was) or the queueing ("Error %sindexing text for document %ld.").
int QueueTextIndexing(std::span<std::uint8_t> profile, int mode, Stream* log);

}  // namespace ql::mailutil
