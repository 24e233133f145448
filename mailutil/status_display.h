// The one-line status display of the utilities, on standard error: a text is written over
// the line from its start (a carriage return) and blanks erase what a longer earlier text
// left, so the line is rewritten in place within 79 columns; text may also be appended
// after what is shown, and a line may be ended so that it stays on the screen.
//
// Flags of Show: kStatusAppend adds the text (after one blank) to the current line,
// kStatusEndLine ends the line with "\n" (and the text is not cut to the room left),
// kStatusReturn writes a final carriage return.
#pragma once

#include <functional>
#include <string_view>

namespace ql::mailutil {

inline constexpr unsigned kStatusAppend = 0x01;
inline constexpr unsigned kStatusEndLine = 0x02;
inline constexpr unsigned kStatusReturn = 0x04;

inline constexpr int kStatusColumns = 79;

class StatusDisplay {
 public:
  using Writer = std::function<void(std::string_view)>;
  explicit StatusDisplay(Writer writer) : write_(std::move(writer)) {}

  void Show(unsigned flags, std::string_view text);
  // Characters on the status line now (0 to 79).
  int column() const { return column_; }

 private:
  Writer write_;
  int column_ = 0;
  // Blanks written after the last rewrite to erase a longer earlier text; appended text
  // starts that many places back, right after the last visible character.
  int pendingBlanks_ = 0;
};

// The process's status display, written on standard error.
StatusDisplay& Status();
// Formats (up to 511 characters) and shows on the process's status display.
[[gnu::format(printf, 2, 3)]] void ShowStatus(unsigned flags, const char* format, ...);

}  // namespace ql::mailutil
