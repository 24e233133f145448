// Message boxes. A box shows a caption, a text, the buttons and icon chosen by the MB_*
// flags, and answers the id of the button pressed (IDOK, IDCANCEL, IDYES ...). In this
// headless layer the UI script presses the button (a "box" action); every box is written to
// the transcript. A box that the script does not answer fails the run (see ui_script.h).
#pragma once

#include <string>

#include "platform/winsys/types.h"

namespace ql::winsys {

int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT flags);

// The beep of the old platform: a transcript line.
void MessageBeep(UINT kind);

// "OK", "YESNO" ... for the transcript and messages.
std::string DescribeBoxButtons(UINT flags);

}  // namespace ql::winsys
