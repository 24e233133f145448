// What the screen and sub-window procedures share.
#pragma once

#include "platform/winsys/types.h"

namespace ql::winclient {

// Modes of the colours hook: screen controls, list rows below the first data row, and the
// status line and bars.
inline constexpr int kScreenColours = 0;
inline constexpr int kListColours = 1;
inline constexpr int kBarColours = 2;

// The brush (as the answer of WM_CTLCOLOR*) and colours of a control of `hwnd`.
winsys::LRESULT ControlColours(winsys::HWND hwnd, winsys::HDC dc, winsys::HWND control, int mode);
// A caret 2 pixels wide and a row less 4 high while a field control has the focus.
void TrackFieldCaret(winsys::HWND hwnd, winsys::WORD notification, winsys::HWND control);
// Edit and static controls of fields tell their parent of text changes; those are no commands.
bool IsFieldNotification(winsys::HWND control);
// A field's pick button was pressed: that field's edit starts with F3. False when the control
// is no pick button.
bool PickFromButton(winsys::HWND window, winsys::HWND button);
// The control of the field being edited, or 0.
winsys::HWND CurrentFieldControl();
void PostKey(winsys::HWND target, winsys::UINT vk);

}  // namespace ql::winclient
