/*
 * Lets an entry go on at once when its connection is open or its word lists are loaded, and
 * otherwise brings them up, turning a failure into the entry's negative code.
 */
#include "dos/entry_guard.h"

#include "core/client_requests.h"
#include "core/connection.h"
#include "core/error_state.h"
#include "core/request_state.h"
#include "core/string_files.h"
#include "dos/api.h"
#include "fulltext/fulltext_state.h"
#include "fulltext/word_lists.h"

namespace ql::dos {

namespace {
constexpr int kCannotOpenText = 777;
}  // namespace

int FailWithString(int id, int code) {
  core::SetLastErrorText(core::StringText(id));
  return code;
}

int ReopenConnection() {
  core::RequestState& state = core::CurrentRequestState();
  // Copied by value before the open can move the cursors, and put back only when it succeeded.
  const core::ClientCursorState cursors = state.cursor;
  const int opened = core::open_connection();
  if (opened == 0) core::CurrentRequestState().cursor = cursors;
  return opened;
}

int EnsureConnection() {
  if (!CurrentDosState().initialised) {
    core::SetErrorNumber(core::kErrNoConnection);
    return kApiFailed;
  }
  if (core::CurrentRequestState().transportType > core::kTransportNone) return 0;
  if (ReopenConnection() != 0) return FailWithString(kCannotOpenText, kApiCannotOpenDataset);
  return 0;
}

int EnsureStopList() {
  if (fulltext::FullText().tablesLoaded) return 0;
  // Caught here, the error does not reach the entry's recovery point, so recoveryCode is left as
  // it was.
  try {
    fulltext::LoadIndexingTables();
  } catch (const core::FatalUnwind&) {
    // The load's own text stays for the caller; the entry answers -1.
    return kApiFailed;
  }
  return 0;
}

}  // namespace ql::dos
