// The window layer shown on a real terminal. A run that has no UI script and whose standard
// input and output are a terminal draws its desktop into the terminal (screen_image.h) and
// turns the terminal's keys, mouse and size changes into the Windows messages; its timers and
// waits then run on the real clock. A headless run never comes here: these calls are the
// only places where the rest of the layer meets the terminal, each behind TerminalMode().
#pragma once

#include <string>

#include "platform/winsys/types.h"

namespace ql::winsys::detail {

// True when this run is shown on the terminal.
bool TerminalMode();
// The screen in pixels: the terminal's cells (at least 80 x 25) of 8 x 16 pixels.
bool TerminalScreenSize(int* width, int* height);

// GetMessage and WaitMessage with nothing to take: draws the screen and blocks until the
// terminal has input or the next timer falls due.
void WaitForTerminalInput();
// PeekMessage: turns the input the terminal holds now into messages, without waiting.
void TakeTerminalInput();
// After each PeekMessage: a program that does nothing but poll (one empty poll right after
// another) waits a moment for input or the next timer instead of spinning.
void NotePoll(bool found);

// A message box drawn and answered on the terminal; the id of the button chosen.
int RunTerminalMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT flags);
// DefWindowProc's keyboard way into menus: F10, Alt+Space and Alt with a menu's letter.
// True when the key opened a menu.
bool OpenMenuFromKey(HWND hwnd, UINT msg, WPARAM wParam);
// A window's text changed. The built-in controls show a new text at once, as their painting
// did on the old system, so a program that works without waiting still shows its progress.
void NoteTextChanged(HWND hwnd);
void RingBell();

}  // namespace ql::winsys::detail
