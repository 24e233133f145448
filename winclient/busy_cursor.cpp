/*
 * Counts nested busy sections and touches the cursor according to the count: the step from 0 to 1
 * saves the cursor shown, and the return to 0 restores it. Each begin needs its own end, or the
 * hourglass stays until a reset.
 */
#include "winclient/busy_cursor.h"

#include "platform/winsys/system.h"
#include "platform/winsys/winuser.h"

namespace ql::winclient {
namespace {

int g_busyCount = 0;
winsys::HCURSOR g_savedCursor = 0;

}  // namespace

void SetBusyCursor(int mode) {
  const int before = g_busyCount;
  if (mode == kBusyBegin) {
    ++g_busyCount;
  } else if (mode == kBusyEnd) {
    if (g_busyCount > 0) --g_busyCount;
  } else if (mode == kBusyReset) {
    g_busyCount = 0;
  } else {
    return;
  }
  if (before == 0 && g_busyCount == 1) {
    g_savedCursor = winsys::GetCursor();
    winsys::SetCursor(winsys::LoadCursor(0, winsys::IDC_WAIT));
  } else if (g_busyCount > 0) {
    // Nested calls show the hourglass again but must not save the cursor, or the hourglass itself
    // would be restored at the end.
    winsys::SetCursor(winsys::LoadCursor(0, winsys::IDC_WAIT));
  } else if (before > 0) {
    // A saved handle of 0 falls back to the arrow.
    winsys::SetCursor(g_savedCursor != 0 ? g_savedCursor : winsys::LoadCursor(0, winsys::IDC_ARROW));
  }
}

int BusyCount() { return g_busyCount; }

int GetCursorShape() { return 0; }
void PrepareForLaunch() {}
void RecoverFromLaunch() {}

}  // namespace ql::winclient
