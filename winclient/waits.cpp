#include "winclient/waits.h"

#include "core/input_pending.h"
#include "platform/winsys/message_queue.h"
#include "platform/winsys/winuser.h"

namespace ql::winclient {

void PumpMessages() {
  winsys::MSG msg;
  while (winsys::PeekMessage(&msg, 0, 0, 0, winsys::PM_REMOVE)) {
    if (msg.message == winsys::WM_QUIT) {
      // The quit belongs to the program's own loop: leave it for that loop.
      winsys::PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    winsys::TranslateMessage(&msg);
    winsys::DispatchMessage(&msg);
  }
}

void WaitMilliseconds(long milliseconds) {
  if (milliseconds <= 0) return;
  const winsys::DWORD start = winsys::GetTickCount();
  winsys::MSG msg;
  // Each peek gives up a time slice (and moves a frozen clock on by 1 ms).
  while (static_cast<long>(winsys::GetTickCount() - start) < milliseconds)
    winsys::PeekMessage(&msg, 0, 0, 0, winsys::PM_NOREMOVE);
}

bool IsKeyOrClickPending() { return core::win::IsInputPending(); }

}  // namespace ql::winclient
