// SUBWNDPROC (sub-windows, lookup lists, the status line and the next/previous bar) and
// BITMAPWNDPROC (the login bitmap).
#include "platform/winsys/ansi_text.h"
#include "platform/winsys/bitmap.h"
#include "platform/winsys/gdi.h"
#include "platform/winsys/message_queue.h"
#include "platform/winsys/window.h"
#include "platform/winsys/winuser.h"
#include "winclient/client_state.h"
#include "winclient/commands.h"
#include "winclient/screen_window.h"
#include "winclient/text_window.h"
#include "winclient/window_layer.h"
#include "winclient/window_procedures.h"

namespace ql::winclient {
namespace {

using namespace winsys;

// Turns clicks and window messages from the sub-windows into work done elsewhere. Buttons become
// posted keystrokes for the edited field, the focus window or the window itself, or commands sent
// on to the main screen, so one set of key and command handlers serves mouse and keyboard alike.
// Bitmap handles live in the windows' extra bytes, six slots of four bytes for a bar window and
// one slot for the login bitmap, and the procedure that reads them deletes them on WM_DESTROY.
constexpr int kBarBitmaps = 6;
constexpr int kLoginBitmapId = 700;

bool IsBarWindow(HWND hwnd) { return EqualsNoCase(GetClassName(hwnd), "QuilsysSub2Class"); }

// Keys go to the field being edited, else to the window with the focus.
HWND KeyTarget() {
  const HWND field = CurrentFieldControl();
  return field != 0 ? field : GetFocus();
}

// Command 163 is confirmed with F7. Command 85 takes Escape except in program state 38, where it
// falls through to Return like the remaining commands.
UINT OkButtonKey() {
  const int command = CurrentCommand();
  if (command == 163) return VK_F7;
  if (command == 85 && ProgramState() != 38) return VK_ESCAPE;
  return VK_RETURN;
}

// Keys are posted, so they are handled after this procedure has returned, while commands are sent
// and finish first. 1267 and 1268 map crosswise to 1159 and 1158.
void ControlCommand(HWND hwnd, int id) {
  const HWND main = MainScreenHandle();
  const HWND fieldWindow = Layer().fieldWindow != nullptr ? Layer().fieldWindow->window : main;
  switch (id) {
    case 1256: PostKey(KeyTarget(), OkButtonKey()); break;
    case 1257: PostKey(KeyTarget(), VK_ESCAPE); break;
    case 1258: PostKey(hwnd, VK_PRIOR); break;
    case 1259: PostKey(hwnd, VK_UP); break;
    case 1260: PostKey(hwnd, VK_DOWN); break;
    case 1261: PostKey(hwnd, VK_NEXT); break;
    case 1267: if (main != 0) SendMessage(main, WM_COMMAND, 1159, 0); break;
    case 1268: if (main != 0) SendMessage(main, WM_COMMAND, 1158, 0); break;
    case 1269: PostKey(fieldWindow, VK_CLEAR); break;
    case 1270: PostKey(fieldWindow, VK_F4); break;
    case 1271: PostKey(fieldWindow, VK_F1); break;
    // The high word and lParam are 0, so the main screen sees a menu command and not a control's
    // notification.
    default: if (main != 0) SendMessage(main, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0); break;
  }
}

}  // namespace

LRESULT SUBWNDPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DESTROY:
      // Only the bar class keeps bitmaps in its extra bytes, so the slots of other windows are not
      // read as handles.
      if (IsBarWindow(hwnd))
        for (int i = 0; i < kBarBitmaps; ++i)
          if (const auto bitmap = static_cast<HBITMAP>(GetWindowLong(hwnd, i * 4)); bitmap != 0) DeleteObject(bitmap);
      return 0;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      return ControlColours(hwnd, static_cast<HDC>(wParam), static_cast<HWND>(lParam),
                            IsBarWindow(hwnd) ? kBarColours : kScreenColours);
    case WM_GETMINMAXINFO: {
      const TextWindow* w = FindTextWindow(hwnd);
      if (w == nullptr || w->type != kLookupList) return 0;
      RECT r;
      GetWindowRect(hwnd, &r);
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      // Equal minimum and maximum keep a lookup list at its present size: a 300 x 120 window gets
      // 300 x 120 for both.
      info->ptMinTrackSize = info->ptMaxTrackSize = POINT{r.right - r.left, r.bottom - r.top};
      return 0;
    }
    case WM_COMMAND: {
      const WORD notification = HIWORD(wParam);
      // Tested first, so a focus change never reaches the button handling below.
      if (notification == EN_SETFOCUS || notification == EN_KILLFOCUS) {
        TrackFieldCaret(hwnd, notification, static_cast<HWND>(lParam));
        return 0;
      }
      // A control's message is offered to the field, then to the pick buttons, then to
      // ControlCommand, and stops at the first taker. An lParam of 0 means a menu or accelerator.
      if (lParam != 0 && IsFieldNotification(static_cast<HWND>(lParam))) return 0;
      if (lParam != 0 && PickFromButton(hwnd, static_cast<HWND>(lParam))) return 0;
      if (lParam != 0) ControlCommand(hwnd, LOWORD(wParam));
      else if (const HWND main = MainScreenHandle(); main != 0) SendMessage(main, WM_COMMAND, wParam, 0);
      return 0;
    }
    case WM_SYSCOMMAND:
      // Windows uses the low four bits itself, so 0xF063 must still count as SC_CLOSE (0xF060).
      // Returning 0 keeps the window open and leaves the outcome to Escape.
      if ((wParam & 0xFFF0) == SC_CLOSE) {
        PostKey(KeyTarget(), VK_ESCAPE);
        return 0;
      }
      return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_SYSCHAR:
      if (const HWND main = MainScreenHandle(); main != 0) return SendMessage(main, message, wParam, lParam);
      return DefWindowProc(hwnd, message, wParam, lParam);
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

LRESULT BITMAPWNDPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      // Other ids leave the slot at 0, and painting and destruction then skip it.
      if (GetWindowWord(hwnd, GWW_ID) == kLoginBitmapId)
        SetWindowLong(hwnd, 0, static_cast<std::intptr_t>(LoadBitmap(GetProgramInstance(), "QLLoginBitmap")));
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint validates the update region, so it runs even without a bitmap; otherwise
      // WM_PAINT would keep coming.
      HDC dc = BeginPaint(hwnd, &ps);
      if (const auto bitmap = static_cast<HBITMAP>(GetWindowLong(hwnd, 0)); bitmap != 0) DrawBitmap(dc, bitmap, 0, 0);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_DESTROY:
      if (const auto bitmap = static_cast<HBITMAP>(GetWindowLong(hwnd, 0)); bitmap != 0) DeleteObject(bitmap);
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

}  // namespace ql::winclient
