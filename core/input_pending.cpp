/*
 * Peeks the thread's message queue twice, each time filtered to a single message number, so that
 * mouse moves, key releases and other traffic do not count as input.
 */
#include "core/input_pending.h"

#include "platform/winsys/message_queue.h"
#include "platform/winsys/winuser.h"

namespace ql::core::win {

bool IsInputPending() {
  winsys::MSG msg;
  if (winsys::PeekMessage(&msg, 0, winsys::WM_KEYDOWN, winsys::WM_KEYDOWN, winsys::PM_NOREMOVE)) {
    return true;
  }
  return winsys::PeekMessage(&msg, 0, winsys::WM_LBUTTONDOWN, winsys::WM_LBUTTONDOWN,
                             winsys::PM_NOREMOVE) != 0;
}

}  // namespace ql::core::win
