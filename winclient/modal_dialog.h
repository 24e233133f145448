// Every modal dialog of the client runs through RunModalDialog, owned by the frame window (a
// dialog opened from another client dialog by that dialog),
// with a message filter that gives keys their client meanings inside dialogs: F1 asks the
// dialog for help (command 10), F7 posts the private message 3247 (wParam 118) to it, and F3
// in a combo box drops its list down (an F4 key). Nested dialogs share the filter: only the
// dialog that installed it removes it.
#pragma once

#include "platform/winsys/types.h"

namespace ql::winclient {

inline constexpr winsys::UINT kDialogF7Message = 3247;
inline constexpr int kDialogHelpCommand = 10;

// The dialog's result; -1 when the template is unknown.
int RunModalDialog(const char* templateName, const winsys::DLGPROC& procedure, winsys::LPARAM param = 0);

// The filter procedure (exported by name).
winsys::LRESULT QLFILTERFUNC(int code, winsys::WPARAM wParam, winsys::LPARAM lParam);

// Whether the filter is installed now.
bool DialogFilterInstalled();

}  // namespace ql::winclient
