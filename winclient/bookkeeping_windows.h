// The windows of the activity bookkeeping: the check-in screen, on which the user confirms
// the figures of a BILLING record, and the report of an archived document's retrieval.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace ql::winclient {

// Whether one of the check-in screen's ask letters (CONTROL fields 164 minutes, 165 count,
// 166 confirmation) is the yes letter.
bool AnyCheckInQuestion();

// Shows the check-in screen on the 989-byte buffer (activity_bookkeeping.h) and edits it
// until the user ends it with F7; any other end shows string 539 and the edit starts again.
void RunCheckInWindow(std::span<std::uint8_t> billing);

// A 7-line window titled `title` showing the lines, until a key is read.
void ShowRetrieveReport(const std::string& title, const std::vector<std::string>& lines);

}  // namespace ql::winclient
