// A profile change that may move the document's file: when the location templates now give
// the document another directory or file name, its file (and, in another directory, the
// files of its older versions) is copied to the new place before the profile is written,
// and the old files are deleted only after the write succeeded. A failure anywhere leaves
// the old files and the old profile in force and deletes the copies made so far.
#pragma once

#include <cstdint>
#include <span>

namespace ql::mailutil {

class Stream;

// Flags of UpdateDocument.
inline constexpr unsigned kUpdateKeepPath = 0x0001;   // no new path is built
inline constexpr unsigned kUpdateShowMoves = 0x0002;  // "Moving file: %.65s" on the status line
inline constexpr unsigned kUpdateKeepFile = 0x0004;   // no new path, and the file is not moved

// UpdateDocument: writes `after` over `before` (a checked update; both display-form
// profiles, `before` as stored). Unless the document is External, the new path is built into
// `after` and its directory made. An Internal document whose path changed has its file
// copied there first; a file already at the new place stops the update. A changed type or
// application queues the text for indexing or its removal. 0, or 200 with the failure on
// the log.
int UpdateDocument(std::span<const std::uint8_t> before, std::span<std::uint8_t> after, unsigned flags, Stream* log);

}  // namespace ql::mailutil
