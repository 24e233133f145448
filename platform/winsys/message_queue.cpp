// The message queue: post, send, get, peek, translate, dispatch, quit; timers.
#include "platform/winsys/message_queue.h"

#include "platform/clock/clock.h"
#include "platform/winsys/internal.h"
#include "platform/winsys/terminal_display.h"
#include "platform/winsys/ui_script.h"
#include "platform/winsys/winuser.h"

namespace ql::winsys {

using detail::Find;
using detail::Sys;

namespace {

// Both bounds 0 means no filter. Otherwise both ends are inclusive, so 0 to 5 is a true range that
// takes 0 and 5 but not 6.
bool InRange(UINT message, UINT minMsg, UINT maxMsg) {
  if (minMsg == 0 && maxMsg == 0) return true;
  return message >= minMsg && message <= maxMsg;
}

// A window of 0 matches messages for whatever window, including those posted with no window at
// all.
bool Matches(const MSG& m, HWND hwnd, UINT minMsg, UINT maxMsg) {
  if (hwnd && m.hwnd != hwnd) return false;
  return InRange(m.message, minMsg, maxMsg);
}

// Keeps the key table of GetKeyState in step with the key messages the program takes.
void NoteKeyMessage(const MSG& m) {
  // wParam indexes the key table here, before the message type is known, and other messages may
  // carry large values in it.
  if (m.wParam > 255) return;
  std::uint8_t& k = Sys().keys[m.wParam];
  switch (m.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // Bit 0x80 is "held down" and 0x01 is the toggle. The toggle flips only when the key was up,
      // so repeated key-downs while it is held leave it alone. From 0x00, a press gives 0x81,
      // release 0x01, the next press 0x80, release 0x00.
      if (!(k & 0x80)) k ^= 0x01;
      k |= 0x80;
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      k &= static_cast<std::uint8_t>(~0x80);
      break;
    default:
      break;
  }
}

MSG Stamp(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG m;
  m.hwnd = hwnd;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  // The tick count is cut to the width of DWORD, so the stamp wraps around on a long run.
  m.time = static_cast<DWORD>(clock::TickMs());
  return m;
}

// Looks through the sources in a fixed order and answers the first match, or false with out
// untouched. Without remove it changes no state: the message stays, the key table is not updated
// and a timer keeps its due time.
bool TakeNext(MSG* out, HWND hwnd, UINT minMsg, UINT maxMsg, bool remove) {
  detail::System& s = Sys();
  for (auto it = s.posted.begin(); it != s.posted.end(); ++it) {
    if (!Matches(*it, hwnd, minMsg, maxMsg)) continue;
    *out = *it;
    if (remove) {
      // The erase ends the life of the queue entry, so the key table is updated from the copy in
      // out.
      s.posted.erase(it);
      NoteKeyMessage(*out);
    }
    return true;
  }
  // The quit message comes whatever range is asked for, as on the old system.
  if (s.quitPosted && hwnd == 0) {
    *out = Stamp(0, WM_QUIT, static_cast<WPARAM>(s.quitCode), 0);
    // Quit is a flag, not a queue entry, so it waits until the matching posted messages are gone.
    // A call that names a window does not see it.
    if (remove) s.quitPosted = false;
    return true;
  }
  // The remove flag plays no part for WM_PAINT. The message is made up afresh on each call for as
  // long as the window has hasUpdate set, which nothing here clears.
  if (InRange(WM_PAINT, minMsg, maxMsg)) {
    for (auto& [h, w] : s.windows) {
      if (!w->hasUpdate || (hwnd && h != hwnd) || !IsWindowVisible(h)) continue;
      *out = Stamp(h, WM_PAINT, 0, 0);
      return true;
    }
  }
  if (InRange(WM_TIMER, minMsg, maxMsg)) {
    const std::uint64_t now = clock::TickMs();
    detail::Timer* best = nullptr;
    for (auto& [key, t] : s.timers) {
      if (t.due > now || (hwnd && t.hwnd != hwnd)) continue;
      // Among the due timers the one set first wins, not the one longest overdue. At time 600, a
      // timer of order 1 due at 500 goes before one of order 2 due at 100.
      if (!best || t.order < best->order) best = &t;
    }
    if (best) {
      *out = Stamp(best->hwnd, WM_TIMER, best->id, 0);
      // The next due time counts from now, so missed intervals merge into one message. With an
      // interval of 100, a timer due at 1000 but taken at 1350 is next due at 1450.
      if (remove) best->due = now + best->elapse;
      return true;
    }
  }
  return false;
}

// The character a key makes with these modifiers (the US keyboard), or 0.
int CharacterFor(UINT vk, bool shift, bool ctrl, bool caps) {
  if (vk >= 'A' && vk <= 'Z') {
    // Ctrl with a letter gives its control code: A is 1, Z is 26. Without Ctrl, Shift and Caps
    // Lock cancel each other, so both together type a lower-case letter.
    if (ctrl) return static_cast<int>(vk - 'A' + 1);
    return (shift != caps) ? static_cast<int>(vk) : static_cast<int>(vk - 'A' + 'a');
  }
  if (ctrl) return vk == VK_RETURN ? '\n' : 0;
  // The string is indexed by the digit and holds its shifted sign: key 0 gives ')', key 2 gives
  // '@'.
  if (vk >= '0' && vk <= '9') return shift ? ")!@#$%^&*("[vk - '0'] : static_cast<int>(vk);
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return static_cast<int>('0' + (vk - VK_NUMPAD0));
  switch (vk) {
    case VK_SPACE: return ' ';
    case VK_RETURN: return '\r';
    case VK_ESCAPE: return 27;
    case VK_BACK: return 8;
    case VK_TAB: return 9;
    case VK_MULTIPLY: return '*';
    case VK_ADD: return '+';
    case VK_SUBTRACT: return '-';
    case VK_DECIMAL: return '.';
    case VK_DIVIDE: return '/';
    case 0xBA: return shift ? ':' : ';';
    case 0xBB: return shift ? '+' : '=';
    case 0xBC: return shift ? '<' : ',';
    case 0xBD: return shift ? '_' : '-';
    case 0xBE: return shift ? '>' : '.';
    case 0xBF: return shift ? '?' : '/';
    case 0xC0: return shift ? '~' : '`';
    case 0xDB: return shift ? '{' : '[';
    case 0xDC: return shift ? '|' : '\\';
    case 0xDD: return shift ? '}' : ']';
    case 0xDE: return shift ? '"' : '\'';
    default: return 0;
  }
}

// The character a key-down makes with the shift state of the key table, or 0.
int CharacterOf(UINT vk, bool alt) {
  // The table reflects key messages already taken from the queue, not those still waiting, so a
  // key is judged by the modifiers that went before it. With Alt held, Ctrl is ignored.
  const std::uint8_t* keys = Sys().keys;
  return CharacterFor(vk, keys[VK_SHIFT] & 0x80, (keys[VK_CONTROL] & 0x80) && !alt, keys[VK_CAPITAL] & 0x01);
}

// Guards against runs that would never end: a window that never validates its update area
// (WM_PAINT over and over), and a loop that polls with PeekMessage for input that a frozen
// clock and the script will never bring (ten minutes of polls with nothing found).
constexpr int kPaintRepeatLimit = 100000;
constexpr std::uint64_t kIdlePollLimit = 600000;

struct Guards {
  HWND lastPaint = 0;
  int paintRepeats = 0;
  std::uint64_t idlePolls = 0;
};

Guards& GuardState() {
  static Guards guards;
  return guards;
}

void NoteTaken(const MSG& m) {
  Guards& g = GuardState();
  g.idlePolls = 0;
  if (m.message != WM_PAINT) {
    g.paintRepeats = 0;
    return;
  }
  // Counts WM_PAINT messages in a row for one window. Windows A, A, B give 1, 2, 1, so two windows
  // painting in turn do not add up, and another kind of message sets the count back to 0.
  g.paintRepeats = m.hwnd == g.lastPaint ? g.paintRepeats + 1 : 1;
  g.lastPaint = m.hwnd;
  if (g.paintRepeats > kPaintRepeatLimit)
    FailRun("window " + std::to_string(m.hwnd) + " never validates its update area (WM_PAINT without BeginPaint)");
}

}  // namespace

namespace detail {

void ResetQueueGuards() { GuardState() = Guards(); }

// Posts a full key press as separate messages. Modifiers go down before the key and come up after
// it in reverse order, because the key table changes as each message is taken and TranslateMessage
// reads it at the key-down.
void PostKeyPress(HWND target, const ScriptKey& k) {
  auto down = [&](UINT vk, bool sys) {
    // The low bits of lParam hold a repeat count of 1, and bit 29 says that Alt is held.
    PostMessage(target, sys ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, 1 | (sys ? (1 << 29) : 0));
  };
  auto up = [&](UINT vk, bool sys) {
    // Bits 30 and 31 mark a key that was down and is now being released. With bit 29 added the
    // value is 0xE0000001, hence the unsigned arithmetic.
    PostMessage(target, sys ? WM_SYSKEYUP : WM_KEYUP, vk, static_cast<LPARAM>(0xC0000001u | (sys ? (1u << 29) : 0u)));
  };
  if (k.shift) down(VK_SHIFT, k.alt);
  if (k.ctrl) down(VK_CONTROL, k.alt);
  if (k.alt) down(VK_MENU, true);
  // F10 counts as a system key even without Alt.
  const bool sys = k.alt || k.vk == VK_F10;
  down(k.vk, sys);
  up(k.vk, sys);
  if (k.alt) up(VK_MENU, false);
  if (k.ctrl) up(VK_CONTROL, false);
  if (k.shift) up(VK_SHIFT, false);
}

// Removes the timers of one window whatever their ids. The iterator moves on through the result of
// erase, since the erased one is no longer valid.
void DropWindowTimers(HWND hwnd) {
  auto& timers = Sys().timers;
  for (auto it = timers.begin(); it != timers.end();) {
    if (it->second.hwnd == hwnd)
      it = timers.erase(it);
    else
      ++it;
  }
}

}  // namespace detail

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // A window that does not exist is refused, but 0 is accepted and queues a message that belongs
  // to no window.
  if (hwnd && !Find(hwnd)) return 0;
  Sys().posted.push_back(Stamp(hwnd, msg, wParam, lParam));
  return 1;
}

// Calling this again before the quit message is taken just replaces the code.
void PostQuitMessage(int code) {
  Sys().quitPosted = true;
  Sys().quitCode = code;
}

BOOL GetMessage(MSG* msg, HWND hwnd, UINT minMsg, UINT maxMsg) {
  // One wait need not bring a message that passes the filter, so the search starts again after
  // each.
  for (;;) {
    if (TakeNext(msg, hwnd, minMsg, maxMsg, true)) {
      Sys().lastMessageTime = msg->time;
      NoteTaken(*msg);
      return msg->message != WM_QUIT;
    }
    if (detail::TerminalMode())
      detail::WaitForTerminalInput();
    else
      detail::RunScriptWait("GetMessage");
  }
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT minMsg, UINT maxMsg, UINT removeFlags) {
  const bool terminal = detail::TerminalMode();
  // Terminal input is brought in before the search, so that this same call can find it.
  if (terminal) detail::TakeTerminalInput();
  const bool got = TakeNext(msg, hwnd, minMsg, maxMsg, (removeFlags & PM_REMOVE) != 0);
  if (terminal) detail::NotePoll(got);
  if (got) {
    Sys().lastMessageTime = msg->time;
    NoteTaken(*msg);
  }
  // Time moves on after the search, whether or not it found something. A timer that falls due in
  // this step is therefore seen by the next poll.
  if (clock::IsFrozen()) {
    clock::Advance(1);  // a poll gives up a time slice
    if (!got && ++GuardState().idlePolls > kIdlePollLimit)
      FailRun("the program polls for input with PeekMessage, but with the clock frozen and nothing "
              "scripted none comes (ten minutes of polls found nothing)");
  }
  return got ? 1 : 0;
}

// Looks without removing, so the message that ends the wait is still there for the next
// GetMessage. After a wait it returns at once, without checking that something arrived.
BOOL WaitMessage() {
  MSG m;
  if (TakeNext(&m, 0, 0, 0, false)) return 1;
  if (detail::TerminalMode())
    detail::WaitForTerminalInput();
  else
    detail::RunScriptWait("WaitMessage");
  return 1;
}

// Must run before the next message is taken, while the key table still shows the modifiers of this
// key-down. The character goes to the front of the queue because the key-up may already be waiting
// there: down, up becomes char, up.
BOOL TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return 0;
  const bool alt = msg->message == WM_SYSKEYDOWN;
  int c = CharacterOf(static_cast<UINT>(msg->wParam), alt);
  if (c == 0) return 0;
  MSG ch = Stamp(msg->hwnd, alt ? WM_SYSCHAR : WM_CHAR, static_cast<WPARAM>(c), msg->lParam);
  Sys().posted.push_front(ch);  // taken before anything posted later, as the old queue did
  return 1;
}

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER) {
    auto& timers = Sys().timers;
    auto it = timers.find({msg->hwnd, static_cast<UINT>(msg->wParam)});
    if (it != timers.end() && it->second.proc) {
      // The procedure is copied first because it may kill its own timer, which destroys the entry
      // that holds it.
      TIMERPROC proc = it->second.proc;
      proc(msg->hwnd, WM_TIMER, static_cast<UINT>(msg->wParam), msg->time);
      return 0;
    }
  }
  if (!Find(msg->hwnd)) return 0;
  // The window under the mouse is asked for its cursor first (HTCLIENT, the mouse message).
  if (msg->message >= WM_MOUSEFIRST && msg->message <= WM_MOUSELAST)
    SendMessage(msg->hwnd, WM_SETCURSOR, msg->hwnd, MAKELPARAM(1, static_cast<WORD>(msg->message)));
  // The WM_SETCURSOR handler may have destroyed the window, so it is looked up again.
  if (!Find(msg->hwnd)) return 0;
  return SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// Runs CharacterFor backwards: tries the keys in rising order, each without Shift and then with
// it. 'a' gives 0x41 and 'A' gives 0x141. The numeric keypad is skipped, so '+' gives 0x1BB, the
// main keyboard's key.
WORD VkKeyScan(char c) {
  const int wanted = static_cast<unsigned char>(c);
  for (UINT vk = 1; vk < 0xFF; ++vk)
    for (bool shift : {false, true})
      if (CharacterFor(vk, shift, false, false) == wanted && vk != VK_ESCAPE && vk != VK_BACK && vk != VK_TAB &&
          vk != VK_RETURN && !(vk >= VK_NUMPAD0 && vk <= VK_DIVIDE))
        return static_cast<WORD>(vk | (shift ? 0x100 : 0));
  return 0xFFFF;
}

// A waiting quit, paint or timer message is not counted, since none of them is stored in the
// posted queue.
int QueuedMessageCount() { return static_cast<int>(Sys().posted.size()); }

DWORD GetMessageTime() { return Sys().lastMessageTime; }

DWORD GetTickCount() { return static_cast<DWORD>(clock::TickMs()); }

// Without a window the id passed in is replaced by a fresh one, and the caller needs the answer to
// kill the timer. With a window, setting the same id again replaces the timer, restarts its
// interval and moves it behind the others in order.
UINT SetTimer(HWND hwnd, UINT id, UINT elapseMs, TIMERPROC proc) {
  detail::System& s = Sys();
  if (hwnd && !Find(hwnd)) return 0;
  if (hwnd == 0) id = s.nextTimerId++;
  detail::Timer t;
  t.hwnd = hwnd;
  t.id = id;
  // An interval of 0 would be due again at the very tick it was taken, so it is raised to 1.
  t.elapse = elapseMs == 0 ? 1 : elapseMs;
  t.due = clock::TickMs() + t.elapse;
  t.proc = std::move(proc);
  t.order = ++s.timerOrder;
  s.timers[{hwnd, id}] = std::move(t);
  // 0 means failure, so a window's timer with id 0 answers 1. It is still stored, and killed,
  // under id 0.
  return id == 0 ? 1 : id;
}

BOOL KillTimer(HWND hwnd, UINT id) { return Sys().timers.erase({hwnd, id}) ? 1 : 0; }

}  // namespace ql::winsys
