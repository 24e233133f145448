/*
 * Turns the session's error number into a message, then either shows it in a box and returns or
 * ends the run through FatalError. For that time a scope object holds the number where
 * ErrorNumberBeingReported can read it.
 */
#include "core/engine_error_report.h"

#include <string>

#include "core/data_dictionary.h"
#include "core/error_state.h"
#include "core/fatal_error.h"
#include "core/hooks.h"
#include "core/string_files.h"
#include "platform/dosfs/dosfs.h"

namespace ql::core {

namespace {
constexpr int kFirstEngineText = 592;
constexpr std::size_t kTextLimit = 119;
constexpr int kIndexDamaged = 11;

std::optional<int> g_beingReported;

// Marks the number as being reported for as long as the report's box is shown; a fatal
// error unwinds through it.
class ReportScope {
 public:
  // The previous value is put back at the end, so a report made inside another leaves the outer
  // number standing.
  explicit ReportScope(int number) : outer_(g_beingReported) { g_beingReported = number; }
  ~ReportScope() { g_beingReported = outer_; }
  ReportScope(const ReportScope&) = delete;
  ReportScope& operator=(const ReportScope&) = delete;

 private:
  std::optional<int> outer_;
};

}  // namespace

std::optional<int> ErrorNumberBeingReported() { return g_beingReported; }

void ReportEngineError() {
  const ReportScope scope(ErrorNumber());
  int number = ErrorNumber();
  // -103 becomes -3, so n is 3 and string 595 is shown; -111 gives n = 11 and string 603.
  if (number < -100) number += 100;
  if (number >= 0) FatalError(kFatalWithText, dosfs::ErrorText(number));
  int n = -number;
  std::string text = StringText(kFirstEngineText + n);
  // Cut before the table name is added, so a long text cannot push the name out.
  if (text.size() > kTextLimit) text.resize(kTextLimit);
  if (n == kIndexDamaged) {
    const char* table = TableName(LastErrorTable());
    if (table != nullptr) text += std::string(" ") + table;
  }
  if (n == 1 || n == 3 || n == 4 || n == 5) {
    hooks::ShowErrorBox(text.c_str(), 2);
    return;
  }
  FatalError(kFatalWithText, text);
}

}  // namespace ql::core
