// What the stand-in viewer shows in one window: the document's display lines (read once,
// through the previewer's document reader), the page on screen, a find match or a selection
// of everything.
#pragma once

#include <string>
#include <vector>

#include "previewer/preview_document.h"

namespace ql::previewer::standins {

struct FindMatch {
  int line = -1;  // -1: none
  std::size_t column = 0;
  std::size_t length = 0;
};

class ViewerDisplay {
 public:
  // 0, or the error number of the viewer's answer to a file it refuses.
  int Open(const std::string& dosPath);
  void Close();
  bool IsOpen() const { return open_; }
  int DisplayType() const;
  std::string KindText() const;

  void SetLinesPerPage(int lines);
  int LinesPerPage() const { return linesPerPage_; }
  int Page() const { return top_ / linesPerPage_; }  // counted from 0
  int PageCount() const;
  void GoToPage(int page);
  int TopLine() const { return top_; }
  const std::vector<std::string>& Lines() const { return lines_; }

  // Finds `text` (without regard to case) from a line and column on; the page follows it.
  bool FindFrom(const std::string& text, int line, std::size_t column);
  // The next match of the last find after the current one (or from the page's top).
  bool FindNext();
  const FindMatch& Match() const { return match_; }
  const std::string& FindText() const { return findText_; }
  void SelectAll();
  bool AllSelected() const { return allSelected_; }
  // The selection, else the page shown, lines ended by CR LF.
  std::string CopyText() const;

 private:
  PreviewDocument doc_;
  bool open_ = false;
  std::vector<std::string> lines_;
  int linesPerPage_ = 1;
  int top_ = 0;
  FindMatch match_;
  std::string findText_;
  bool allSelected_ = false;
};

}  // namespace ql::previewer::standins
