/*
 * Holds the dataset for one rebuild step by replacing the session open count with a negative mark,
 * and works out the count to put back. Take asks the user if needed and writes the mark; Release
 * undoes it. Living DatasetHold objects form a chain from g_activeHold outward, which lets the
 * connection closer release them without knowing which step is running.
 */
#include "rebuild/exclusive_use.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/client_requests.h"
#include "core/connection.h"
#include "core/message_boxes.h"
#include "core/record_ops.h"
#include "core/request_state.h"
#include "core/string_files.h"
#include "rebuild/dialogs.h"
#include "rebuild/rebuild_state.h"

namespace ql::rebuild {
namespace {

// The open count that marks the dataset held; each session that closes meanwhile lowers it.
constexpr std::int32_t kHeldCount = -2;
// Passed in the place of the peak count when only the open count is to be written.
constexpr std::uint32_t kUnchanged = 0xFFFFFFFFu;

DatasetHold* g_activeHold = nullptr;

std::string CountLine(std::int32_t open) {
  char text[128];
  std::snprintf(text, sizeof text, "%s: %ld\n", core::StringText(4037).c_str(),
                static_cast<long>(open));
  return text;
}

}  // namespace

int CheckOtherUsers(std::int32_t& savedOpen) {
  std::uint32_t open = 0, peak = 0;
  core::ReadSessionCounters(open, peak);
  savedOpen = static_cast<std::int32_t>(open);
  // A count of 0 or 1 is taken without a question; 3 leads to a question, and a negative count
  // goes straight to the dialog.
  bool take = savedOpen <= 1 && savedOpen >= 0;
  if (savedOpen < 0) {
    // Another holder, perhaps a second copy of this tool (which open_connection lets in);
    // a stale hold is cleared by confirming.
    State().otherUsersText = core::StringText(613) + "\n" + core::StringText(4003);
  } else if (!take) {
    // Without the ask option, or after a No here, the dialog below still has to be confirmed.
    if (State().options.ask &&
        core::AskYesNo((CountLine(savedOpen) + core::StringText(4040)).c_str()))
      take = true;
    State().otherUsersText = CountLine(savedOpen) + core::StringText(4003);
  }
  if (!take) {
    RunOtherUsersDialog();
    if (State().secondAnswer != kAnswerOk) return -1;
  }
  core::SetSessionCounters(static_cast<std::uint32_t>(kHeldCount), kUnchanged);
  return 0;
}

// With 3 saved and -4 read now, two sessions closed during the hold, so 1 is written back. A saved
// count of zero or less falls back to the floor.
void RestoreSessionCounters(std::int32_t savedOpen) {
  std::uint32_t open = 0, peak = 0;
  core::ReadSessionCounters(open, peak);
  const auto now = static_cast<std::int32_t>(open);
  const std::int32_t closed = now < kHeldCount ? kHeldCount - now : 0;
  const std::int32_t floor = core::CurrentRequestState().sessionCounted ? 1 : 0;
  const std::int32_t before = savedOpen > 0 ? savedOpen : floor;
  const std::int32_t restored = std::max(floor, before - closed);
  core::SetSessionCounters(static_cast<std::uint32_t>(restored), kUnchanged);
}

// Links itself in before anything is taken, so holds must be destroyed in the reverse order of
// their creation.
DatasetHold::DatasetHold() : outer_(g_activeHold) { g_activeHold = this; }

DatasetHold::~DatasetHold() {
  Release();
  g_activeHold = outer_;
}

int DatasetHold::Take(bool scanFlag) {
  // The flag is set before the question, so after a decline it stays set until Release or the
  // destructor clears it.
  if (scanFlag) {
    core::SetScanFlag(true);
    scanFlag_ = true;
  }
  if (CheckOtherUsers(savedOpen_) != 0) return -1;
  held_ = true;
  return 0;
}

void DatasetHold::Release() {
  if (scanFlag_) {
    core::SetScanFlag(false);
    scanFlag_ = false;
  }
  if (held_) {
    // Cleared before the counters are restored, so a second call does not write them again.
    held_ = false;
    RestoreSessionCounters(savedOpen_);
  }
}

void CloseConnectionReleasingHold() {
  // Goes from the innermost hold outward. The holds stay linked, and their destructors later find
  // nothing left to release.
  for (DatasetHold* hold = g_activeHold; hold != nullptr;) {
    DatasetHold* outer = hold->outer_;
    hold->Release();
    hold = outer;
  }
  core::close_connection();
}

}  // namespace ql::rebuild
