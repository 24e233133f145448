// The window procedures of the client's windows and the frame's message loops: the frame
// window of the client program (FrameWndProc), main screens (SCREENWNDPROC), sub-windows and
// lookup lists (SUBWNDPROC), the login bitmap window (BITMAPWNDPROC) and the subclass
// procedure of field controls (NEWCTLPROC). They turn menu choices, bar buttons and special
// keys into the client's commands and keys.
//
// Private messages: 1524 to the frame (the host's hook when wParam is not 0); 1526 to a main
// screen (open the next queued document); 1529 to the current list window on activation;
// 1530 to the frame (wParam 1 arms the indexing stop time, 0 disarms it); 1827 to the frame
// (wParam: a launched task that may have ended); 504 from a field control to itself.
#pragma once

#include "platform/winsys/types.h"

namespace ql::winclient {

inline constexpr winsys::UINT kHostMessage = 1524;
inline constexpr winsys::UINT kCheckInMessage = 1526;
inline constexpr winsys::UINT kActivateListMessage = 1529;
inline constexpr winsys::UINT kIndexStopMessage = 1530;
inline constexpr winsys::UINT kTaskEndedMessage = 1827;
inline constexpr winsys::UINT kFocusContinueMessage = 504;
inline constexpr winsys::UINT kIndexStopTimer = 2;

winsys::LRESULT FrameWndProc(winsys::HWND hwnd, winsys::UINT message, winsys::WPARAM wParam, winsys::LPARAM lParam);
winsys::LRESULT SCREENWNDPROC(winsys::HWND hwnd, winsys::UINT message, winsys::WPARAM wParam, winsys::LPARAM lParam);
winsys::LRESULT SUBWNDPROC(winsys::HWND hwnd, winsys::UINT message, winsys::WPARAM wParam, winsys::LPARAM lParam);
winsys::LRESULT BITMAPWNDPROC(winsys::HWND hwnd, winsys::UINT message, winsys::WPARAM wParam, winsys::LPARAM lParam);
winsys::LRESULT NEWCTLPROC(winsys::HWND hwnd, winsys::UINT message, winsys::WPARAM wParam, winsys::LPARAM lParam);

// Subclasses a field control to NEWCTLPROC (keeping its class procedure).
void SubclassFieldControl(winsys::HWND control);

// Runs the frame until a command is chosen (CurrentCommand set) and answers it; 0 when the
// quit message came (it is posted again for the program's own loop). Ended launches are then
// booked; the plain loop leaves that out.
int FrameMessageLoop();
int FrameMessageLoopPlain();

// The key code a field control gives a key-down (0: none), after the "3.0 Keys" setting.
int MapFieldKey(unsigned vk, bool shift, bool ctrl, bool alt);
// "3.0 Keys" (setting 13): "TRUE" in any case, or no value, keeps Tab and Enter as they are;
// any other value makes Tab act as Enter and Enter as F7. Read once; the preferences dialog
// sets the kept value.
bool ThreeKeysOn();
void SetThreeKeys(bool on);

// Esc and F7 (command 1144), '+' (1158) and '-' (1159) sent to `target` while no command
// runs; answers whether the key was one of them.
bool SendScreenKeyCommand(winsys::WPARAM vk, winsys::HWND target);

// Lays out the frame's contents for its client size: the main screen in the room between the
// button bar and the status line, the status line and the next/previous bar.
void LayOutFrame(int clientWidth, int clientHeight);

}  // namespace ql::winclient
