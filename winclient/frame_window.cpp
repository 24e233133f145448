// The frame window of the client program and its message loops.
#include <cstdint>

#include "core/connection.h"
#include "core/hooks.h"
#include "core/session_context.h"
#include "core/string_files.h"
#include "platform/clock/clock.h"
#include "platform/winsys/ansi_text.h"
#include "platform/winsys/menu.h"
#include "platform/winsys/message_box.h"
#include "platform/winsys/message_queue.h"
#include "platform/winsys/window.h"
#include "platform/winsys/winuser.h"
#include "winclient/busy_cursor.h"
#include "winclient/client_services.h"
#include "winclient/client_state.h"
#include "winclient/menus.h"
#include "winclient/status_line.h"
#include "winclient/text_window.h"
#include "winclient/window_layer.h"
#include "winclient/window_placement.h"
#include "winclient/window_procedures.h"

namespace ql::winclient {
namespace {

using namespace winsys;

constexpr UINT kMenuIdle = 2;  // MSGF_MENU of WM_ENTERIDLE
constexpr int kCloseCommand = 164;
constexpr int kStayCommand = 144;
constexpr int kEscMenuId = 1144;
constexpr int kNextMenuId = 1158;
constexpr int kPreviousMenuId = 1159;
constexpr int kCloseWarningId = 3893;
constexpr int kCloseWarningCaptionId = 3608;
constexpr int kFieldEntryOpenId = 743;
constexpr int kDocumentsLaunchedId = 730;
constexpr int kNoEndNowId = 744;
constexpr UINT kIndexStopInterval = 5000;
constexpr const char* kMinimisedCaption = "Quillon ";

}  // namespace

// Works only while no command is current. True means the key was used and the menu command has
// already been handled, since SendMessage waits for it; the caller must then not pass the key on.
bool SendScreenKeyCommand(WPARAM vk, HWND target) {
  if (CurrentCommand() != 0 || target == 0) return false;
  WPARAM command = 0;
  if (vk == VK_ESCAPE || vk == VK_F7) command = kEscMenuId;
  else if (vk == VK_ADD || vk == VK_OEM_PLUS) command = kNextMenuId;
  else if (vk == VK_SUBTRACT || vk == VK_OEM_MINUS) command = kPreviousMenuId;
  if (command == 0) return false;
  SendMessage(target, WM_COMMAND, command, 0);
  return true;
}

namespace {

// Answering 0 refuses the end of the Windows session, and a message box tells the user why. An
// open field entry is tested first, then a current command of -1, then launched documents.
LRESULT QueryEndSession() {
  core::hooks::OLEFLUSHCLIPBOARD();
  int text = 0;
  if (Layer().fieldEntries > 0) {
    text = kFieldEntryOpenId;
  } else if (CurrentCommand() != -1) {
    // The only way to agree to the end of the session, and the only place here where the
    // connection is closed.
    if (LaunchedDocumentCount() == 0) {
      core::close_connection();
      return 1;
    }
    text = kDocumentsLaunchedId;
  } else {
    text = kNoEndNowId;
  }
  core::hooks::ShowErrorBox(core::StringText(text).c_str(), 2);
  return 0;
}

void SystemClose() {
  WindowLayer& layer = Layer();
  const int state = ProgramState();
  if (state == -8) {
    // The key is posted, not sent, so the window handles it as a typed Escape once this message is
    // done.
    if (TextWindow* login = NewestTextWindow()) PostMessage(login->window, WM_KEYDOWN, VK_ESCAPE, 1);
    return;
  }
  // While a command is running, a close counts only when no field is being edited and the main
  // screen is on top of the stack.
  if (CurrentCommand() != 0 &&
      (layer.field != nullptr || layer.stack.empty() || layer.stack.back() != MainScreenHandle()))
    return;
  // Also catches a second close that arrives while the hook below is running, because the state is
  // 16 for that time.
  if (state == 16) {
    SetCurrentCommand(kStayCommand);
    return;
  }
  SetProgramState(16);
  const int next = core::hooks::HandleSystemClose();
  // The state is put back before the command is set, so the loop that ends on the command finds
  // the earlier state. The hook's answer 144 is turned into 164; other answers go through
  // unchanged.
  SetProgramState(state);
  SetCurrentCommand(next == kStayCommand ? kCloseCommand : next);
}

void ArmIndexStop(HWND hwnd, bool arm) {
  WindowLayer& layer = Layer();
  // Without a session context there is nothing to read the time from, so an arm request then
  // disarms too.
  if (!arm || !core::ContextExists()) {
    KillTimer(hwnd, kIndexStopTimer);
    layer.indexStopTime = 0;
    return;
  }
  const std::uint32_t stop = core::GetContextLong(core::kCtxIndexStopTime);
  const int minutes = core::GetContextWord(core::kCtxIndexRunMinutes);
  if (stop == 0 && minutes == 0) return;
  // If Windows grants no timer, both settings are cleared, so that the context does not announce a
  // stop that nothing would carry out.
  if (SetTimer(hwnd, kIndexStopTimer, kIndexStopInterval) == 0) {
    core::SetContextLong(core::kCtxIndexStopTime, 0);
    core::SetContextWord(core::kCtxIndexRunMinutes, 0);
    return;
  }
  // A fixed stop time wins over a running time. Otherwise the minutes count from now: 30 gives the
  // present time plus 1800 seconds.
  layer.indexStopTime = stop != 0 ? static_cast<std::int64_t>(stop) : clock::WallSeconds() + 60LL * minutes;
}

// Runs until some handler sets a command, which is how window procedures end the loop, and answers
// that command.
int RunFrameLoop(bool bookLaunches) {
  const HACCEL accelerators = LoadAccelerators(GetProgramInstance(), "QuilsysAccel");
  MSG msg;
  while (CurrentCommand() == 0) {
    if (!GetMessage(&msg, 0, 0, 0)) {
      // The quit message has been taken out of the queue here, so it is posted again for an outer
      // loop to see; the answer is then 0 and no launches are booked.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return 0;
    }
    // A translated accelerator has already produced its command, so the key must not be dispatched
    // as well. The frame is looked up on each pass because it is set to 0 when the window is
    // destroyed.
    if (accelerators != 0 && Layer().frame != 0 && TranslateAccelerator(Layer().frame, accelerators, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  if (bookLaunches) ProcessEndedLaunchesService();
  return CurrentCommand();
}

}  // namespace

void LayOutFrame(int clientWidth, int clientHeight) {
  const int state = ProgramState();
  TextWindow* main = Layer().mainScreen;
  core::hooks::UpdateWindowForState(CurrentTextWindow(), state);
  // The main screen gets what the bars leave over: with a client height of 600, a button bar of 30
  // and a status line of 20, it starts at 32 and is 600 - 32 - 20 = 548 high. States 16 and 38
  // give up the height of the next/previous bar too.
  const int top = state == 41 || state == 39 ? 0 : core::hooks::GetButtonBarHeight(core::hooks::GetButtonBarStyle()) + 2;
  int bottom = state == 0 || state == 29 || state == 17 || state == 27 ? 0 : kStatusLineHeight;
  if (state == 16 || state == 38) bottom += kNextPrevBarHeight;
  if (main != nullptr) {
    // Both scroll positions return to the start before the window gets its new size; the scroll
    // bars are updated for that size further down.
    ScrollTextWindow(main, SB_HORZ, static_cast<int>(SB_TOP), 0);
    ScrollTextWindow(main, SB_VERT, static_cast<int>(SB_TOP), 0);
    MoveWindow(main->window, 0, top, clientWidth, clientHeight - top - bottom, 1);
  }
  if (state != 0 && state != -8) {
    core::hooks::RefreshFrameControls();
    UpdateScreenScrollBars(main);
  }
  // Both bars are placed from the bottom edge in every state, the next/previous bar directly above
  // the status line.
  LayoutStatusLine(clientHeight - kStatusLineHeight, clientWidth, true);
  LayoutNextPrevBar(clientHeight - kStatusLineHeight - kNextPrevBarHeight, clientWidth, true);
}

LRESULT FrameWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowLayer& layer = Layer();
  switch (message) {
    case WM_CREATE:
      // The first window created becomes the frame; WM_DESTROY clears the handle only for that
      // same window.
      if (layer.frame == 0) layer.frame = hwnd;
      MakeScreenBrushes();
      return 0;
    case WM_DESTROY:
      DeleteScreenBrushes();
      KillTimer(hwnd, kIndexStopTimer);
      if (layer.frame == hwnd) layer.frame = 0;
      return 0;
    case WM_SIZE:
      // A minimised window reports no useful client size, so the layout is left as it was.
      if (wParam == SIZE_MINIMIZED) {
        SetWindowText(hwnd, kMinimisedCaption);
        return 0;
      }
      LayOutFrame(LOWORD(static_cast<std::uintptr_t>(lParam)), HIWORD(static_cast<std::uintptr_t>(lParam)));
      return 0;
    case WM_CLOSE:
      // With a command running, the user is asked and OK destroys the window directly. When idle,
      // setting the command ends the message loop, and the window is not destroyed here.
      if (CurrentCommand() != 0) {
        const int answer = MessageBox(hwnd, core::StringText(kCloseWarningId), core::StringText(kCloseWarningCaptionId),
                                      MB_OKCANCEL | MB_ICONEXCLAMATION | MB_TASKMODAL);
        if (answer == IDOK) DestroyWindow(hwnd);
      } else {
        SetCurrentCommand(kCloseCommand);
      }
      return 0;
    case WM_QUERYENDSESSION:
      return QueryEndSession();
    case WM_ACTIVATEAPP:
      if (wParam != 0) {
        // The window that had the focus may have been destroyed while another program was active,
        // hence the IsWindow test.
        if (layer.savedFocus != 0 && IsWindow(layer.savedFocus)) SetFocus(layer.savedFocus);
        layer.deactivated = false;
      } else {
        layer.savedFocus = GetFocus();
        layer.deactivated = true;
      }
      // The list window is told of both activation and deactivation, with wParam saying which.
      if (layer.listWindow != nullptr) PostMessage(layer.listWindow->window, kActivateListMessage, wParam, 0);
      return 0;
    case WM_SETCURSOR:
      // The high word holds the mouse message, so this acts on the release of the right button
      // over a bar button. Its help string is the control id plus 45: 1000 to 1255 give strings
      // 1045 to 1300.
      if (HIWORD(static_cast<std::uintptr_t>(lParam)) == WM_RBUTTONUP) {
        const HWND over = static_cast<HWND>(wParam);
        const std::string cls = GetClassName(over);
        const int id = GetWindowWord(over, GWW_ID);
        if ((EqualsNoCase(cls, "button") || EqualsNoCase(cls, "QuilsysBBarBtnClass")) && id >= 1000 && id <= 1255) {
          SetStatusHelp(core::StringText(id + 45).c_str());
          return 1;
        }
      }
      return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_KEYDOWN:
      if (SendScreenKeyCommand(wParam, MainScreenHandle())) return 0;
      return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_COMMAND: {
      // A control passes its handle in lParam, while a menu passes 0 there and an accelerator has
      // 1 in the high word.
      const bool fromControl = lParam != 0 && HIWORD(wParam) != 1;
      if (fromControl || MainScreenHandle() == 0) {
        const HWND active = GetActiveWindow();
        // Commands of controls go to the active window, such as a dialog. The frame itself is
        // excluded, or it would send the message to itself without end.
        if (active != 0 && active != hwnd) return SendMessage(active, message, wParam, lParam);
        return 0;
      }
      // Numbers from SC_SIZE up belong to the system menu and are not passed to the main screen.
      if (LOWORD(wParam) < SC_SIZE) return SendMessage(MainScreenHandle(), message, wParam, lParam);
      return 0;
    }
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of the command itself, so they are masked off before
      // comparing.
      if ((wParam & 0xFFF0) == SC_CLOSE) {
        SystemClose();
        return 0;
      }
      return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_TIMER:
      if (wParam == kIndexStopTimer) {
        // The time is checked every five seconds. When it has come but the program is busy,
        // nothing is lost: the next tick tries again.
        if (layer.indexStopTime != 0 && clock::WallSeconds() >= layer.indexStopTime && BusyCount() == 0)
          SetCurrentCommand(kCloseCommand);
        return 0;
      }
      return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_INITMENUPOPUP:
      EnableMenuPopup(static_cast<HMENU>(wParam), static_cast<UINT>(lParam));
      return 0;
    case WM_MENUSELECT:
      ShowMenuSelection(static_cast<HMENU>(lParam), LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_ENTERIDLE:
      if (wParam == kMenuIdle) {
        const bool f1 = GetKeyState(VK_F1) < 0;
        const bool f3 = GetKeyState(VK_F3) < 0;
        // While a menu is open, F1 or F3 notes the kind of help wanted and posts Enter, so that
        // the highlighted item is chosen with helpMode already set. F1 wins when both are down.
        if (f1 || f3) {
          layer.helpMode = f1 ? 1 : 2;
          PostMessage(hwnd, WM_KEYDOWN, VK_RETURN, 1);
        }
      }
      return 0;
    case kIndexStopMessage:
      // Only a wParam of 1 arms the timer; any other value stops it.
      ArmIndexStop(hwnd, wParam == 1);
      return 0;
    case kTaskEndedMessage:
      return TaskEndedService(static_cast<std::uint32_t>(wParam));
    case kHostMessage:
      if (wParam != 0) return core::hooks::HandleMessage1524(wParam, 0, 0, 0);
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

// The two loops differ only in whether ended launches are processed once a command has ended the
// loop.
int FrameMessageLoop() { return RunFrameLoop(true); }
int FrameMessageLoopPlain() { return RunFrameLoop(false); }

}  // namespace ql::winclient
