// Mode "D": the dataset takes over the full-text files of a second directory that holds a
// copy of the same dataset (one whose index was rebuilt elsewhere, say) and brings the
// profiles back in line with its own. ps.kdt, pwl.kdt, WORDS, REQUESTS and PROFILES come
// from the second directory; the dataset's own profiles.dat is kept as profiles.bak (573-byte
// PROFILES records after its 10-byte header) and merged into the new table by document
// number: a profile of the dataset that the copy lacks, or that is newer than the copy (at
// or above the copy's next document number, the u32 at offset 500 of its control.dat), is
// added with an empty word list; one that changed is updated keeping the copy's word list;
// a profile the dataset no longer has is deleted with its cascades. The counts show in
// MEND4DLG.
//
// The second directory is refused when it holds no dataset, is the dataset directory itself
// or holds another dataset or another format (its CONTROL id and format); then nothing
// changes. Its files are copied under temporary names first and put in place only when every
// copy succeeded; a failure until the merge begins puts every file back as it was.
#pragma once

#include <span>
#include <string>

namespace ql::rebuild {

// 0 or -1; `secondDirectory` ends in a backslash.
int MergeProfiles(const std::string& secondDirectory);

// 1 when an update must give way to the stored record: their locations (fields 7 and 8)
// differ, the new one's file is not there and the stored one's is.
int KeepStoredLocation(std::span<const std::uint8_t> updated, std::span<const std::uint8_t> stored);

}  // namespace ql::rebuild
