// Display lines: the document's text as lines of at most 79 characters, built by word wrap
// from pieces (a word or one separator), forwards and backwards from any ReaderPosition.
#pragma once

#include <string>

#include "previewer/preview_document.h"

namespace ql::previewer {

inline constexpr int kLineChars = 79;   // characters of a display line
inline constexpr int kMaxPiece = 99;    // characters of a piece

// The next piece forwards into `out` (at most 99 characters); its length, or -1 when the text
// ended before anything was read. A line break is the piece "\n".
int ReadPiece(PreviewDocument& doc, std::string& out);

// Builds the line that starts at the current position. An empty line means the end of the
// text (a blank line of the text is a single blank). Stores the position after the line in
// *end and whether the text has ended in *atEnd (each when not null); answers the line's start.
ReaderPosition ReadLineForward(PreviewDocument& doc, std::string& line, ReaderPosition* end,
                               bool* atEnd);

// The start of the line `count` lines before `where`; the reader and *where are set to it.
ReaderPosition ReadLineBackward(PreviewDocument& doc, int count, ReaderPosition* where);

}  // namespace ql::previewer
