// New documents: a profile started from its creator's screen defaults, added to the dataset
// with its file copied into the document's storage location, a comment attached, and two
// documents put into one compound group. Results: 0 success, 100 a warning (the step did not
// do all of its work, the run goes on), 200 a failure; every failure is logged on the log
// stream given.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace ql::mailutil {
class Stream;
}

namespace ql::mailimport {

using mailutil::Stream;

inline constexpr std::size_t kProfileSize = 573;

// Flags of InitProfile.
inline constexpr unsigned kInitWithoutNumber = 0x01;  // no document number is drawn

// Flags of InsertDocument.
inline constexpr unsigned kInsertKeepPath = 0x01;        // the profile's directory and file stay
inline constexpr unsigned kInsertRemoveSource = 0x02;    // the source goes after the copy
inline constexpr unsigned kInsertKeepVersion = 0x08;     // else the version becomes 1
inline constexpr unsigned kInsertKeepInUse = 0x10;       // else the in-use letter becomes No
inline constexpr unsigned kInsertReadBack = 0x20;        // the stored profile is read back
inline constexpr unsigned kInsertSourceThroughOam = 0x40;
inline constexpr unsigned kInsertAnonymous = 0x80;       // QLOAM is not told the document

// Flags of CompoundDocuments.
inline constexpr unsigned kCompoundUnderFirst = 0x01;  // the first document's number is the group

// A new profile for the creator: cleared, the default profile of the creator's screen (its
// USERS record's screen, that SCREEN record's defaults) copied in, then the creator, today as
// the creation date, PUBLIC, the No and Internal letters, the environment when the defaults
// have none, the dataset's code as home dataset and version 1; then a new document number
// unless kInitWithoutNumber. 100 when the creator is not a user ("Creator user (%s) was
// invalid.  Could not initialize profile.") or a user or screen is missing (the profile then
// stays cleared but for the values set); 200 when no number could be drawn.
int InitProfile(std::span<std::uint8_t> profile, std::span<const std::uint8_t> control, std::string_view creator,
                unsigned flags, Stream* log);

// Adds the profile as a new document (a number is drawn for a profile without one) and,
// unless its status is External, places its file: the directory and name built from the
// location templates, the directory made, the source copied there. A file that is already
// there is never overwritten ("Error: File (%s%s) already exists in new location.", 200).
// When the add fails, the copied file is deleted again. After a copy the document's text is
// queued for indexing. The source is a DOS path in the console code page, or empty.
int InsertDocument(std::span<std::uint8_t> profile, std::string_view source, std::string_view comment,
                   unsigned flags, Stream* log);

// Writes the document's comment: 0 or 200.
int AddComment(std::uint32_t document, std::string_view text, Stream* log);

// Puts the second document into the first one's compound group, or the first into the
// second's, or both into a new group (the first's number with kCompoundUnderFirst); the
// second is written first, and a failure writing the first writes the second back. 100 when
// both are in groups already (nothing changes).
int CompoundDocuments(std::uint32_t first, std::uint32_t second, unsigned flags, Stream* log);

}  // namespace ql::mailimport
