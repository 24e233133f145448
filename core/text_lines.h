// Walking a text line by line, as the prompt and help pop-ups show it.
#pragma once

#include <span>

namespace ql::core {

// Copies the next line of the text at *cursor (up to, not including, a line feed) into
// `line`, followed by a line feed and a zero, gives its length (with the line feed) and moves
// *cursor past the line feed. A line longer than the buffer is cut to fit; the cursor still
// moves past all of it. False at the end of the text.
bool NextTextLine(const char** cursor, std::span<char> line, int* length);

// Called once when a queued document could not be opened and its screen is told to close;
// empty in this build.
void ScreenCloseHook();

}  // namespace ql::core
