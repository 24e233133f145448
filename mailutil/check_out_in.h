// Checking documents out to a mail sender and back in. A check-out marks the profile checked
// out by the sender (revisor, revision date today, the in-use letter of string 3662); a
// check-in copies the sender's file over the document's own, clears the mark (string 3631)
// and records the activity. Both write the profile through UpdateDocument, which moves the
// file when the location templates now put it elsewhere. Messages go to the log stream (the
// reply's body).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace ql::mailutil {

class Stream;

// CheckOutDocument: 0, or 200 after "Unable to Check-Out document %lu."; `profile` is the
// profile as written.
int CheckOutDocument(std::span<std::uint8_t> profile, std::string_view userCode, Stream* log);

// Gives back a check-out whose file could not be sent: the document's revisor, revision date
// and in-use letter as they were in `original` (the profile before the check-out). 0, or 200.
int ReleaseCheckOut(std::span<const std::uint8_t> original, Stream* log);

// CheckInDocument: the attachment (a DOS path) becomes the document's file. Refused with 1:
// a document not checked out ("Document %lu is not ckecked out."), checked out by another
// user ("Document %lu was ckecked out by %s."), or any failure on the way ("Unable to
// Check-In document %lu."), which leaves the document's file, its profile and its activity
// as they were. 0 when it is checked in.
int CheckInDocument(std::span<std::uint8_t> profile, std::string_view userCode, std::string_view attachmentPath,
                    Stream* log);

}  // namespace ql::mailutil
