/*
 * Reads a whole document into display lines when it is opened, then pages, searches and copies
 * from those lines alone. The first line shown, top_, stays a multiple of linesPerPage_, so the
 * page number is their quotient. A find match and the selection of everything exclude each other.
 */
#include "previewer/standins/viewer_display.h"

#include <algorithm>

#include "core/char_case.h"
#include "platform/dosfs/dosfs.h"
#include "previewer/display_lines.h"
#include "previewer/viewer_protocol.h"

namespace ql::previewer::standins {

namespace {

constexpr int kCannotOpenDocument = 570;

std::string Upper(std::string text) {
  for (char& c : text) c = core::UpperChar(c);
  return text;
}

}  // namespace

int ViewerDisplay::Open(const std::string& dosPath) {
  Close();
  // Cleared first so that an older error is not reported for this file.
  dosfs::SetLastError(0);
  const int failure = OpenDocumentFile(dosPath, doc_);
  if (failure == kCannotOpenDocument) return dosfs::LastError() ? dosfs::LastError() : dosfs::kErrFileNotFound;
  if (failure != 0) return viewer::kProtectedDocument;
  open_ = true;
  SetReaderPosition(doc_, TopLevelPosition(static_cast<std::int32_t>(doc_.textStart)));
  for (;;) {
    std::string line;
    bool atEnd = false;
    ReaderPosition end;
    const ReaderPosition start = ReadLineForward(doc_, line, &end, &atEnd);
    if (line.empty()) break;
    lines_.push_back(line);
    // A read that does not advance must end the loop, or the same line would be added forever.
    if (atEnd || end.position <= start.position) break;
  }
  return 0;
}

void ViewerDisplay::Close() {
  if (open_) CloseDocumentFile(doc_);
  open_ = false;
  lines_.clear();
  top_ = 0;
  match_ = FindMatch{};
  allSelected_ = false;
}

int ViewerDisplay::DisplayType() const {
  if (!open_) return viewer::kNothingShown;
  return doc_.format == DocumentFormat::kPlain ? viewer::kTextDisplay : viewer::kWordProcessorDisplay;
}

std::string ViewerDisplay::KindText() const {
  if (!open_) return "";
  switch (doc_.format) {
    case DocumentFormat::kPlain: return "Plain text";
    case DocumentFormat::kKw5: case DocumentFormat::kKw6: return "KW document";
    default: return "Word document";
  }
}

void ViewerDisplay::SetLinesPerPage(int lines) {
  linesPerPage_ = std::max(1, lines);
  top_ = top_ / linesPerPage_ * linesPerPage_;
}

int ViewerDisplay::PageCount() const {
  // Rounds up, so 21 lines at ten a page make 3 pages. At least 1 keeps the clamp range in
  // GoToPage valid for an empty document.
  return std::max(1, (static_cast<int>(lines_.size()) + linesPerPage_ - 1) / linesPerPage_);
}

void ViewerDisplay::GoToPage(int page) { top_ = std::clamp(page, 0, PageCount() - 1) * linesPerPage_; }

// The column counts only on the starting line. A failed search keeps the old match and page but
// still replaces the remembered text.
bool ViewerDisplay::FindFrom(const std::string& text, int line, std::size_t column) {
  findText_ = text;
  if (text.empty()) return false;
  const std::string wanted = Upper(text);
  for (int i = std::max(0, line); i < static_cast<int>(lines_.size()); ++i) {
    const std::size_t at = Upper(lines_[static_cast<std::size_t>(i)]).find(wanted, i == line ? column : 0);
    if (at == std::string::npos) continue;
    match_ = FindMatch{i, at, text.size()};
    allSelected_ = false;
    GoToPage(i / linesPerPage_);
    return true;
  }
  return false;
}

bool ViewerDisplay::FindNext() {
  if (match_.line < 0) return FindFrom(findText_, top_, 0);
  // One column on, so "aa" is found twice in "aaa". The search does not wrap.
  return FindFrom(findText_, match_.line, match_.column + 1);
}

void ViewerDisplay::SelectAll() {
  allSelected_ = true;
  match_ = FindMatch{};
}

// A match goes before the selection of everything, and that before the page; a match is copied
// without a line end.
std::string ViewerDisplay::CopyText() const {
  if (match_.line >= 0) return lines_[static_cast<std::size_t>(match_.line)].substr(match_.column, match_.length);
  const std::size_t first = allSelected_ ? 0 : static_cast<std::size_t>(top_);
  const std::size_t last = allSelected_ ? lines_.size() : std::min(lines_.size(), first + static_cast<std::size_t>(linesPerPage_));
  std::string text;
  for (std::size_t i = first; i < last; ++i) text += lines_[i] + "\r\n";
  return text;
}

}  // namespace ql::previewer::standins
