// Terminal mode: when it applies, drawing the screen, and the waits on the real clock.
#include "platform/winsys/terminal_display.h"

#include <algorithm>
#include <chrono>
#include <deque>

#include "platform/clock/clock.h"
#include "platform/winsys/ansi_text.h"
#include "platform/winsys/internal.h"
#include "platform/winsys/terminal_screen.h"
#include "platform/winsys/ui_script.h"
#include "platform/winsys/winuser.h"

namespace ql::winsys::detail {

namespace {

using Steady = std::chrono::steady_clock;

// A poll that follows an empty one this soon counts as a program doing nothing but poll.
constexpr auto kBackToBackPoll = std::chrono::microseconds(200);
// How long such a poll waits at most, and how often the screen is drawn while the program
// works without waiting.
constexpr int kPollWaitMs = 10;
constexpr auto kBusyDrawInterval = std::chrono::milliseconds(100);
constexpr auto kPollDrawInterval = std::chrono::milliseconds(50);
constexpr int kMinCols = 80;
constexpr int kMinRows = 25;

struct DisplayState {
  ScreenImage last;
  std::deque<TerminalEvent> pending;  // read from the terminal, not yet messages
  Steady::time_point lastDraw{};
  bool drawn = false;
  bool delivering = false;
  bool lastPollEmpty = false;
  Steady::time_point lastPollEnd{};
};

DisplayState& Display() {
  static DisplayState state;
  return state;
}

// Milliseconds until the next timer falls due, -1 without a timer to come.
int MsUntilNextTimer() {
  const std::uint64_t now = clock::TickMs();
  std::uint64_t next = 0;
  bool any = false;
  for (const auto& [key, t] : Sys().timers) {
    if (t.due <= now) continue;  // due but not taken: a filter keeps it out of this wait
    if (!any || t.due < next) next = t.due;
    any = true;
  }
  if (!any) return -1;
  return static_cast<int>(std::min<std::uint64_t>(next - now, 24ull * 3600 * 1000));
}

bool IsInputMessage(UINT m) {
  return (m >= WM_KEYFIRST && m <= WM_KEYLAST) || (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST);
}

// Keys and clicks become messages one at a time, each once the program has taken the
// messages of the one before, so that a key typed ahead reaches the window that has the
// focus when the program takes it, as on the old system.
bool QueueHoldsInput() {
  for (const MSG& m : Sys().posted)
    if (IsInputMessage(m.message)) return true;
  return false;
}

// Reads what the terminal holds now and turns what may go into messages; true when it
// delivered something.
bool DeliverPending() {
  DisplayState& d = Display();
  TerminalEvent e;
  while (ReadTerminalEvent(&e, 0)) d.pending.push_back(e);
  if (d.delivering) return false;
  bool delivered = false;
  d.delivering = true;
  while (!d.pending.empty()) {
    const bool input = d.pending.front().kind != TerminalEvent::Kind::Resize;
    if (input && QueueHoldsInput()) break;
    const TerminalEvent next = d.pending.front();
    d.pending.pop_front();
    DeliverTerminalEvent(next);
    delivered = true;
  }
  d.delivering = false;
  return delivered;
}

// Waits at most timeoutMs for input and delivers it; true when some came.
bool WaitAndDeliver(int timeoutMs) {
  TerminalEvent e;
  if (!ReadTerminalEvent(&e, timeoutMs)) return false;
  Display().pending.push_back(e);
  DeliverPending();
  return true;
}

bool EnsureOpen() {
  if (IsTerminalOpen()) return true;
  if (!OpenTerminal()) return false;
  // A run on the terminal may last all day: its transcript lines go to the file alone.
  KeepTranscriptInMemory(false);
  return true;
}

}  // namespace

bool TerminalMode() { return !HasUiScript() && TerminalUsable(); }

bool TerminalScreenSize(int* width, int* height) {
  if (!TerminalMode()) return false;
  int cols = kMinCols, rows = kMinRows;
  TerminalCells(&cols, &rows);
  *width = std::max(cols, kMinCols) * kCellWidth;
  *height = std::max(rows, kMinRows) * kCellHeight;
  return true;
}

void DrawTerminalScreen(const MenuOverlay* menu) {
  if (!EnsureOpen()) return;
  DisplayState& d = Display();
  int cols = kMinCols, rows = kMinRows;
  TerminalCells(&cols, &rows);
  d.last = ComposeScreen(cols, rows, menu);
  ShowScreenImage(d.last);
  d.lastDraw = Steady::now();
  d.drawn = true;
}

const ScreenImage& LastTerminalImage() { return Display().last; }

void PaintPendingControls() {
  std::vector<HWND> waiting;
  for (const auto& [h, w] : Sys().windows) {
    if (!w->hasUpdate || !(w->style & WS_CHILD) || !IsWindowVisible(h)) continue;
    auto cls = Sys().classes.find(AnsiUpper(w->className));
    if (cls != Sys().classes.end() && cls->second.builtIn) waiting.push_back(h);
  }
  for (HWND h : waiting)
    if (Window* w = Find(h); w && w->hasUpdate) SendMessage(h, WM_PAINT, 0, 0);
}

bool TakeTerminalEvent(TerminalEvent* event, int timeoutMs) {
  DisplayState& d = Display();
  if (d.pending.empty()) return ReadTerminalEvent(event, timeoutMs);
  *event = d.pending.front();
  d.pending.pop_front();
  return true;
}

void WaitForTerminalInput() {
  if (!EnsureOpen()) {
    RunScriptWait("GetMessage");  // no terminal after all: the run fails as it does without one
    return;
  }
  if (DeliverPending()) return;  // keys typed ahead come first
  DrawTerminalScreen();
  for (;;) {
    const int timeout = MsUntilNextTimer();
    if (WaitAndDeliver(timeout) || timeout >= 0) return;
  }
}

void TakeTerminalInput() {
  if (!EnsureOpen()) return;
  DeliverPending();
}

void NotePoll(bool found) {
  DisplayState& d = Display();
  if (found) {
    d.lastPollEmpty = false;
    return;
  }
  const Steady::time_point now = Steady::now();
  if (d.lastPollEmpty && now - d.lastPollEnd < kBackToBackPoll && EnsureOpen()) {
    if (!d.drawn || now - d.lastDraw >= kPollDrawInterval) {
      PaintPendingControls();
      DrawTerminalScreen();
    }
    const int timer = MsUntilNextTimer();
    WaitAndDeliver(timer < 0 ? kPollWaitMs : std::min(timer, kPollWaitMs));
  }
  d.lastPollEmpty = true;
  d.lastPollEnd = Steady::now();
}

void NoteTextChanged(HWND) {
  if (!TerminalMode() || !IsTerminalOpen()) return;
  DisplayState& d = Display();
  if (d.delivering || (d.drawn && Steady::now() - d.lastDraw < kBusyDrawInterval)) return;
  d.delivering = true;  // no nested drawing from the paints below
  PaintPendingControls();
  DrawTerminalScreen();
  d.delivering = false;
}

void RingBell() {
  if (TerminalMode()) RingTerminalBell();
}

}  // namespace ql::winsys::detail
