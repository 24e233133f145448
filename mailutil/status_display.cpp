/*
 * Rewrites one console line in place by building each update as a single string and passing it to
 * the writer once. ShowStatus formats and cuts the text, then calls Show on the one shared
 * display, which keeps the visible width and the trailing blanks between calls. Both counts match
 * the screen only while no other output moves the cursor.
 */
#include "mailutil/status_display.h"

#include <algorithm>
#include <cstdarg>
#include <string>

#include "mailutil/format.h"
#include "mailutil/stream.h"

namespace ql::mailutil {
namespace {

constexpr std::size_t kMaxStatusText = 511;

}  // namespace

void StatusDisplay::Show(unsigned flags, std::string_view given) {
  const bool append = (flags & kStatusAppend) != 0;
  std::string text(given);
  int room = kStatusColumns;
  if (append) {
    text.insert(text.begin(), ' ');
    room = std::max(0, kStatusColumns - column_);
  }
  if ((flags & kStatusEndLine) == 0 && text.size() > static_cast<std::size_t>(room))
    text.resize(static_cast<std::size_t>(room));
  const int length = static_cast<int>(text.size());
  std::string out;
  if (append) {
    out.append(static_cast<std::size_t>(pendingBlanks_), '\b');
    column_ += length;
  } else {
    out += '\r';
  }
  pendingBlanks_ = 0;
  out += text;
  if (!append) {
    // After "Copying", the text "Done" gets 3 blanks and column_ becomes 4; a following append
    // first backs up those 3 places.
    if (length < column_) {
      pendingBlanks_ = column_ - length;
      out.append(static_cast<std::size_t>(pendingBlanks_), ' ');
    }
    column_ = length;
  }
  if ((flags & kStatusEndLine) != 0) {
    out += '\n';
    column_ = 0;
    pendingBlanks_ = 0;
  }
  if ((flags & kStatusReturn) != 0) out += '\r';
  write_(out);
}

StatusDisplay& Status() {
  static StatusDisplay display([](std::string_view text) { Stream::StandardError().Write(text); });
  return display;
}

void ShowStatus(unsigned flags, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatArgs(format, args);
  va_end(args);
  if (text.size() > kMaxStatusText) text.resize(kMaxStatusText);
  Status().Show(flags, text);
}

}  // namespace ql::mailutil
