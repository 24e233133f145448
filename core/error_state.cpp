/*
 * Keeps the error number, text and table in the current session, so one session's failure does not
 * overwrite another's.
 */
#include "core/error_state.h"

#include "core/session_globals.h"

namespace ql::core {

int ErrorNumber() { return CurrentSession().error.errorNumber; }
void SetErrorNumber(int code) { CurrentSession().error.errorNumber = code; }

// The reference shows the session's own string: copy it to keep the text past the next
// SetLastErrorText.
const std::string& LastErrorText() { return CurrentSession().error.lastErrorText; }
void SetLastErrorText(std::string_view text) {
  CurrentSession().error.lastErrorText.assign(text);
}

int LastErrorTable() { return CurrentSession().error.lastErrorTable; }
void SetLastErrorTable(int table) { CurrentSession().error.lastErrorTable = table; }

}  // namespace ql::core
