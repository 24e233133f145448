// The open document of the previewer: its format, the byte range of its text, the buffered
// reader over that range and the reader's current ReaderPosition, with the region-aware byte
// reads that the format filters use (embedded texts of word-processor codes are read in
// place, as regions of the file).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "previewer/document_reader.h"

namespace ql::previewer {

enum class DocumentFormat : int {
  kPlain = 1,      // plain text
  kKw5 = 2,        // KW document of the older generation (any version but 2.0)
  kWinWord2 = 3,   // Word for Windows 2.x
  kWord1 = 4,      // Word for DOS, Word for Windows 1.x
  kKw6 = 5,        // KW document of major version 2, minor version 0
};

// One embedded-text region entered by the reader.
struct RegionSlot {
  std::int32_t toText = 0;      // bytes from the code to its text
  std::int32_t textLength = 0;  // length of the text
  std::int32_t place = 0;       // forwards: bytes still to read; backwards: bytes read from the end
  std::int32_t trailer = 4;     // bytes after the text to the end of the code
  std::int16_t entry = 0;       // character given when the region is entered forwards
  std::int16_t exit = 0;        // character given when it is left forwards
};

// Where a line starts or a search stopped; copied whole, so the reader can be put back
// exactly, also inside a region.
struct ReaderPosition {
  static constexpr int kMaxDepth = 7;
  std::int32_t position = 0;
  std::int16_t depth = 0;
  std::array<RegionSlot, kMaxDepth + 1> slots{};
};

// A byte from a region-aware read: the byte, -1 at the end of the text, or the character a
// region gives when it is left (left = true).
struct RegionByte {
  int value = -1;
  bool left = false;
};

struct PreviewDocument {
  int handle = -1;
  DocumentFormat format = DocumentFormat::kPlain;
  std::uint32_t textStart = 0;
  std::uint32_t textEnd = 0;
  std::unique_ptr<DocumentReader> reader;
  ReaderPosition current;
  // The KW line reader's pending character (0 none) and whether the last character came from
  // a character-set translation; the newer generation's suppression counter.
  int pendingChar = 0;
  bool translated = false;
  int suppression = 0;

  bool IsKw() const { return format == DocumentFormat::kKw5 || format == DocumentFormat::kKw6; }
};

// Opens the document at `dosPath` read-only through the file-handle list, recognises its
// format and sets the text range (clamped to the file; a range that does not fit is read as
// the whole file in plain text). Answers 0, or the string id of the failure: 570 the file
// cannot be opened, 4010 a password-protected or encrypted document (the file is closed).
int OpenDocumentFile(const std::string& dosPath, PreviewDocument& doc);
// Closes the file through the file-handle list and drops the reader.
void CloseDocumentFile(PreviewDocument& doc);

// Puts the reader at `where` (seek and region state); answers its position.
std::int32_t SetReaderPosition(PreviewDocument& doc, const ReaderPosition& where);
// A position at the top level.
ReaderPosition TopLevelPosition(std::int32_t position);

// Region-aware reads: one byte in `direction` (1 or -1), moving the current position.
RegionByte ReadRegionByte(PreviewDocument& doc, int direction);
// Skips n bytes in `direction` (negative n skips nothing).
void SkipRegionBytes(PreviewDocument& doc, std::int32_t n, int direction);
// Enters an embedded text; false (nothing entered) when seven regions are open already or
// the text length is negative.
bool EnterRegion(PreviewDocument& doc, int direction, std::int32_t toText, std::int32_t textLength,
                 int entry, int exit);

}  // namespace ql::previewer
