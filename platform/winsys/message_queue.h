// The program's one message queue, and timers on the injectable clock.
//
// GetMessage and PeekMessage take, in this order: posted messages (in posting order), the
// quit message (whatever message range is asked for), WM_PAINT for a visible window with an update area (parents first), then
// WM_TIMER of a timer that has fallen due (the first set first). A timer falls due when
// clock::TickMs() reaches its time; after it is taken it next falls due one interval later.
//
// GetMessage on an empty queue is a wait for the user: it runs the next action of the UI
// script, and fails the run when there is none (ui_script.h). PeekMessage never waits; while
// the clock is frozen each PeekMessage lets 1 ms pass, as a poll of the old system gave up a
// time slice, so a loop that polls until a time or a timer comes to an end. So that no run
// hangs, ten minutes of frozen-clock polls that find nothing fail the run, and so does a
// window that takes WM_PAINT over and over without validating.
#pragma once

#include "platform/winsys/types.h"

namespace ql::winsys {

// Answers 0 for WM_QUIT (its code in wParam), else non-zero. hwnd 0 takes any window's
// messages; min/max 0, 0 take every message number.
BOOL GetMessage(MSG* msg, HWND hwnd, UINT minMsg, UINT maxMsg);
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT minMsg, UINT maxMsg, UINT removeFlags);
// Posts WM_CHAR (or WM_SYSCHAR) for a key-down that makes a character, to be taken next.
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);
void PostQuitMessage(int code);
// The key that types a character on the US keyboard: the virtual key, with 0x100 when it
// takes Shift; 0xFFFF when no key types it.
WORD VkKeyScan(char c);
// Handled through the queue: the posted messages waiting now, for tests and diagnostics.
int QueuedMessageCount();
DWORD GetMessageTime();
DWORD GetTickCount();
// Lets the script act while the program waits without a message loop (the old Yield).
BOOL WaitMessage();

UINT SetTimer(HWND hwnd, UINT id, UINT elapseMs, TIMERPROC proc = nullptr);
BOOL KillTimer(HWND hwnd, UINT id);

}  // namespace ql::winsys
