// Document selection: the argument words of a SEARCH, VIEW or CHECK-OUT request turned into
// documents, each read, filtered by the sender's access and its status, and handed to the
// command's step; and the document list of the replies.
//
// A word names documents in the first of these forms that fits it:
//
//   (expression ...)  a Briskfind expression, joined with the words that follow until its
//                     parentheses close (at most 160 characters): its hits, ascending
//   WL                the sender's work list (the twenty recent documents of USERS)
//   CDn               document n and every document of its compound group
//   name              a word with a character other than a digit or "-": a list file, one
//                     document number a line; a plain file name of the mailbox's attachment
//                     folder (iparcel) only
//   -n, m-n, m-       the existing documents of a range, in number order (no end: to the last)
//   n                 document n
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace ql::mailutil {

class Stream;

// The status filter of a selection.
namespace select_filter {
inline constexpr std::uint16_t kExitPrompt = 0x0001;   // offer the exit prompt before each
inline constexpr std::uint16_t kShowNumber = 0x0002;   // "Doc: %8lu" on the status line
inline constexpr std::uint16_t kInternal = 0x0004;     // admit these statuses
inline constexpr std::uint16_t kArchived = 0x0008;
inline constexpr std::uint16_t kExternal = 0x0010;
inline constexpr std::uint16_t kCheckedOut = 0x0020;   // admit these in-use letters
inline constexpr std::uint16_t kInUse = 0x0040;
inline constexpr std::uint16_t kNotInUse = 0x0080;
inline constexpr std::uint16_t kLogRefusals = 0x0100;
inline constexpr std::uint16_t kAccessCheck = 0x0200;  // no access skips the document
inline constexpr std::uint16_t kFullAccess = 0x0400;   // read access only skips it too

// SEARCH and VIEW: every status, the access check.
inline constexpr std::uint16_t kForSearch = 0x02FC;
// CHECK-OUT: Internal, External and Not In Use only, refusals logged, full access needed.
inline constexpr std::uint16_t kForCheckOut = 0x0794;
// CHECK-IN: every status (the check-in says why it refuses one), full access needed.
inline constexpr std::uint16_t kForCheckIn = 0x06FC;
}  // namespace select_filter

// Who selects and where the selection reads: the sender's user code, the folder of the
// mailbox's incoming attachments (list files are read there) and the log stream (the reply).
struct SelectionContext {
  std::string userCode;
  std::string listFolder;
  Stream* log = nullptr;
};

// The command's step for one document: its profile (display form); 0 goes on.
using DocumentStep = std::function<int(std::span<std::uint8_t> profile)>;
// The word walk's step for one document number; 0 goes on.
using NumberStep = std::function<int(std::uint32_t document)>;

// ForEachSelectedDocument: the first non-zero result of the step, 0, or 512 when no document
// reached the step.
int ForEachSelectedDocument(std::span<const std::string> words, const DocumentStep& step,
                            std::uint16_t filter, const SelectionContext& context);

// ForEachSpecifiedDocument: the word walk alone. The first non-zero result of the step, 200
// for an expression that cannot be searched (its parentheses not closed, too long), or 512
// when no number was produced.
int ForEachSpecifiedDocument(std::span<const std::string> words, const NumberStep& step,
                             const SelectionContext& context);

// The header line of the document list: 0, or 200 with "Nowhere to print header!" on the log
// when there is no output.
int WriteListHeader(Stream* out, Stream* log);

// One entry of the document list, two lines: number, creation date, author, type,
// application, custom fields 1 and 2, then the name. With a document number its profile is
// read into `profile`; with 0 `profile` is the document. `control` empty: the cached CONTROL
// record. 0, or 200 with the failure on the log.
int WriteListEntry(std::uint32_t document, std::span<std::uint8_t> profile,
                   std::span<const std::uint8_t> control, Stream* out, Stream* log);

}  // namespace ql::mailutil
