/*
 * Turns the thread's Windows messages into single key codes for code that asks for one key at a
 * time. ReadKeyEvent runs the message loop: it fetches a message, dispatches it or takes it over,
 * and stops once a code or an end has come. MapVirtualKey and MenuCommandCode supply codes,
 * NoteClick records where a click fell, and SetKeyTimeout arms the timer that can end a wait. The
 * loop, the timer and LastClick share the one InputState behind Input(), so Shift, Ctrl, the
 * deadline and the last click carry over from one read to the next.
 */
#include "winclient/key_model.h"

#include <cctype>

#include "core/string_files.h"
#include "platform/clock/clock.h"
#include "platform/winsys/ansi_text.h"
#include "platform/winsys/gdi.h"
#include "platform/winsys/menu.h"
#include "platform/winsys/message_queue.h"
#include "platform/winsys/window.h"
#include "platform/winsys/winuser.h"
#include "winclient/cell_metrics.h"
#include "winclient/client_state.h"
#include "winclient/menus.h"
#include "winclient/text_window.h"
#include "winclient/window_layer.h"

namespace ql::winclient {
namespace {

using namespace winsys;

constexpr UINT kTimeoutTimer = 1;
constexpr UINT kTimeoutInterval = 1000;
constexpr UINT kActivateListMessage = 1529;
constexpr int kMenuStringBase = 745;
constexpr int kSearchCommand = 85;
constexpr int kEnterMenuId = 1145;

// Shift and Ctrl follow the key messages that pass through ReadKeyEvent. A deadline of 0 means no
// time-out, and reinvert names the list whose current row must be inverted again once painting is
// done.
struct InputState {
  bool shift = false;
  bool ctrl = false;
  std::int64_t deadline = 0;
  HWND timerWindow = 0;
  UINT timerId = 0;
  bool afterDoubleClick = false;
  TextWindow* reinvert = nullptr;
  ClickPoint click;
};

InputState& Input() {
  static InputState state;
  return state;
}

bool IsButtonClass(HWND hwnd) {
  const std::string name = GetClassName(hwnd);
  for (const char* button : {"button", "borbtn", "QuilsysSBarBtnClass", "QuilsysBBarBtnClass"})
    if (EqualsNoCase(name, button)) return true;
  return false;
}

bool IsTextWindowClass(HWND hwnd) {
  const std::string name = GetClassName(hwnd);
  for (const char* cls : {"QuilsysScreenClass", "QuilsysSubClass", "QuilsysLookupClass"})
    if (EqualsNoCase(name, cls)) return true;
  return false;
}

// Edges are half open: a rectangle ending at 16 does not meet one that starts at 16.
bool Meets(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The code of a menu item is the hot letter of its text, found at 745 plus the id: item 1145 reads
// text 1890. During the search command that same item gives Enter instead.
int MenuCommandCode(int id) {
  if (CurrentCommand() == kSearchCommand && id == kEnterMenuId) return key::kEnter;
  const std::string text = core::StringText(kMenuStringBase + id);
  return static_cast<unsigned char>(HotLetterOf(text.c_str()));
}

void NoteClick(const MSG& msg) {
  Input().click.window = msg.hwnd;
  Input().click.point = POINT{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
}

}  // namespace

int MapVirtualKey(unsigned vk, bool shift, bool ctrl) {
  switch (vk) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
      return 0;
    case VK_BACK: return key::kBackspace;
    case VK_TAB: return shift ? key::kShiftTab : key::kTab;
    case VK_RETURN: return key::kEnter;
    case VK_ESCAPE: return key::kEsc;
    case VK_SPACE: return key::kSpace;
    case VK_F1: return ctrl ? key::kCtrlF1 : key::kF1;
    case VK_F3: return key::kF3;
    case VK_F4: return ctrl ? key::kCtrlF4 : key::kF4;
    case VK_F7: return key::kF7;
    case VK_F10: return key::kF10;
    case VK_F12: return key::kF12;
    case VK_HOME: return key::kHome;
    case VK_UP: return key::kUp;
    case VK_PRIOR: return key::kPgUp;
    case VK_LEFT: return ctrl ? key::kCtrlLeft : key::kLeft;
    case VK_RIGHT: return ctrl ? key::kCtrlRight : key::kRight;
    case VK_END: return key::kEnd;
    case VK_DOWN: return key::kDown;
    case VK_NEXT: return ctrl ? key::kCtrlPgDn : key::kPgDn;
    case VK_INSERT: return key::kIns;
    case VK_DELETE: return key::kDel;
    default:
      // The keypad digits become characters: VK_NUMPAD0 is 96, so key 99 gives '0' + 3, the code
      // of '3'. Other keys keep their low byte, so the A key gives 65 whatever Shift says.
      if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return static_cast<int>('0' + (vk - VK_NUMPAD0));
      return static_cast<int>(vk & 0xFF);
  }
}

int ReadKeyEvent(int waiting) {
  InputState& in = Input();
  WindowLayer& layer = Layer();
  const HACCEL accelerators = LoadAccelerators(GetProgramInstance(), "QuilsysAccel");
  int code = 0;
  bool ended = false;
  bool timedOut = false;
  while (code == 0 && !ended) {
    MSG msg;
    // The row is inverted after the last queued paint, since a later one could draw over it.
    // UpdateWindow first completes any painting still due, so the inversion goes on top of
    // finished text.
    if (in.reinvert != nullptr && !PeekMessage(&msg, 0, WM_PAINT, WM_PAINT, PM_NOREMOVE)) {
      TextWindow* w = FindTextWindow(in.reinvert->window) == in.reinvert ? in.reinvert : nullptr;
      in.reinvert = nullptr;
      if (w != nullptr) {
        UpdateWindow(w->window);
        InvertCurrentRow(w);
      }
    }
    if (!GetMessage(&msg, 0, 0, 0)) {
      // GetMessage has taken WM_QUIT off the queue; posting it again lets an outer message loop
      // end too, with the same exit code.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return 0;
    }
    // Read before the message is dispatched, so the tests below use the state in which the message
    // arrived, even if its window procedure changes it.
    const int state = ProgramState();
    switch (msg.message) {
      case WM_PAINT: {
        TextWindow* list = layer.listWindow;
        if (list != nullptr && msg.hwnd == list->window) {
          RECT update;
          // The update rectangle must be read before the dispatch, because painting empties it.
          // The row is marked for inversion if the repainted area touches its band.
          if (GetUpdateRect(msg.hwnd, &update, 0) && Meets(update, CurrentRowBand(list))) in.reinvert = list;
          SendMessage(msg.hwnd, WM_NCACTIVATE, 1, 0);
        }
        DispatchMessage(&msg);
        break;
      }
      case WM_KEYUP:
      case WM_SYSKEYUP:
        if (msg.wParam == VK_SHIFT) in.shift = false;
        if (msg.wParam == VK_CONTROL) in.ctrl = false;
        DispatchMessage(&msg);
        break;
      case WM_CHAR:
        if (waiting) code = static_cast<unsigned char>(msg.wParam);
        else {
          DispatchMessage(&msg);
          ended = true;
        }
        break;
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN: {
        // Bit 29 is set while Alt is held. F10 alone also arrives as WM_SYSKEYDOWN but with the
        // bit clear, so it goes on to the ordinary key path and can give its code.
        const bool alt = msg.message == WM_SYSKEYDOWN && (msg.lParam & (1 << 29));
        if (alt) {
          if (accelerators == 0 || layer.frame == 0 || !TranslateAccelerator(layer.frame, accelerators, &msg)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
          }
          break;
        }
        if (msg.wParam == VK_SHIFT) in.shift = true;
        if (msg.wParam == VK_CONTROL) in.ctrl = true;
        const int mapped = MapVirtualKey(static_cast<unsigned>(msg.wParam), in.shift, in.ctrl);
        TranslateMessage(&msg);
        MSG character;
        // TranslateMessage has just posted the character, if the key makes one. Taking it off the
        // queue here keeps one press from answering twice. The character wins over the mapped key:
        // the A key without Shift maps to 65 but answers 97, while F1 makes no character and
        // answers 128.
        const bool made = PeekMessage(&character, 0, WM_CHAR, WM_CHAR, PM_REMOVE) != 0;
        DispatchMessage(&msg);
        if (!waiting) {
          // Shift or Ctrl alone maps to 0 and makes no character, so it does not end the read.
          if (mapped != 0 || made) ended = true;
        } else if (made) {
          code = static_cast<unsigned char>(character.wParam);
        } else {
          code = mapped;
        }
        break;
      }
      case WM_COMMAND: {
        const int id = LOWORD(msg.wParam);
        // An lParam of 0 marks a menu or accelerator command rather than a control's notice.
        // Outside these ids and states the command goes to its window as usual.
        if (msg.lParam == 0 && id >= 1000 && id <= 1255 && state >= -7 && state <= -4) {
          code = MenuCommandCode(id);
          if (!waiting) ended = true;
        } else {
          DispatchMessage(&msg);
        }
        break;
      }
      case WM_SYSCOMMAND:
        // Windows uses the low four bits of wParam itself, so they are masked off before the
        // comparison.
        if ((msg.wParam & 0xFFF0) == SC_CLOSE) {
          code = key::kEsc;
          if (!waiting) ended = true;
        } else {
          DispatchMessage(&msg);
        }
        break;
      case WM_TIMER:
        if (msg.hwnd == in.timerWindow && static_cast<UINT>(msg.wParam) == in.timerId && in.deadline != 0) {
          // Ticks before the deadline are swallowed and the loop goes on; the first one at or
          // after it stops the timer and ends the read.
          if (clock::WallSeconds() >= in.deadline) {
            SetKeyTimeout(0);
            ended = true;
            timedOut = true;
          }
        } else {
          DispatchMessage(&msg);
        }
        break;
      case WM_MOUSEMOVE:
        DispatchMessage(&msg);
        if (state == 41 && (msg.wParam & MK_LBUTTON)) {
          NoteClick(msg);
          code = key::kDragInList;
          if (!waiting) ended = true;
        }
        break;
      case WM_LBUTTONDOWN:
      case WM_LBUTTONUP: {
        DispatchMessage(&msg);
        // Buttons act on their own clicks through the dispatch above, so those yield no code.
        if (IsButtonClass(msg.hwnd) || CurrentCommand() == 163) break;
        // Windows sends one more button-up after a double click. In state 41 it is dropped, so
        // that the double click is not followed by a second code; in other states it counts as a
        // normal release.
        if (msg.message == WM_LBUTTONUP && in.afterDoubleClick) {
          in.afterDoubleClick = false;
          if (state == 41) break;
        }
        NoteClick(msg);
        code = msg.message == WM_LBUTTONDOWN ? key::kButtonDown : key::kButtonUp;
        if (!waiting) ended = true;
        break;
      }
      case WM_LBUTTONDBLCLK: {
        DispatchMessage(&msg);
        HWND target = msg.hwnd;
        // A double click on a child control is judged by the text window that holds it, but
        // LastClick still reports the control itself.
        if (!IsTextWindowClass(target) && GetParent(target) != 0) target = GetParent(target);
        const TextWindow* w = FindTextWindow(target);
        NoteClick(msg);
        in.afterDoubleClick = true;
        if (w != nullptr && (w->type == kLookupList || w->type == kListScreen)) code = key::kDoubleClickList;
        else if ((w != nullptr && w->type == kMainScreen) || state == 41 || state == 38) code = key::kEnter;
        if (!waiting) ended = true;
        break;
      }
      case kActivateListMessage:
        if (msg.wParam != 0) InvalidateRect(msg.hwnd, nullptr, 1);
        break;
      default:
        if (accelerators == 0 || layer.frame == 0 || !TranslateAccelerator(layer.frame, accelerators, &msg)) {
          TranslateMessage(&msg);
          DispatchMessage(&msg);
        }
        break;
    }
  }
  // With waiting 0 the codes set above just stop the loop, and the caller gets 0.
  return waiting && !timedOut ? code : 0;
}

int GetKey() { return ReadKeyEvent(1); }

void SetKeyTimeout(std::int64_t deadline) {
  InputState& in = Input();
  // The old timer goes first, so at most one is running for the deadline.
  if (in.timerId != 0) KillTimer(in.timerWindow, in.timerId);
  in.timerId = 0;
  in.timerWindow = 0;
  // A deadline equal to the present second also counts as none: at 1000, 1000 stops the timer and
  // 1005 starts it.
  in.deadline = deadline > clock::WallSeconds() ? deadline : 0;
  if (in.deadline == 0) return;
  in.timerWindow = Layer().frame;
  in.timerId = SetTimer(in.timerWindow, kTimeoutTimer, kTimeoutInterval);
  // A timer with a window reports the id it was given. Without a window Windows picks the id, so
  // the one SetTimer returned is kept for matching and for KillTimer.
  if (in.timerWindow != 0) in.timerId = kTimeoutTimer;
}

ClickPoint LastClick() { return Input().click; }

void ResetKeyModel() { Input() = InputState(); }

}  // namespace ql::winclient
