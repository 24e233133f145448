// The dialogs a client program brings: the templates of the client's About, General
// preferences, comment and document-security dialogs, and the procedures of the last two
// (the COMMENTDLGPROC and DOCSECURITYDLGPROC hooks).
#pragma once

#include "platform/winsys/types.h"

namespace ql::qlclient {

void RegisterHostDialogs();

// The comment: edit 101 shows the text of the CommentBlock given at WM_INITDIALOG (read only
// when the comment is); OK (1) takes the edit's text back.
winsys::BOOL CommentDialogProcedure(winsys::HWND dialog, winsys::UINT message, winsys::WPARAM wParam, winsys::LPARAM lParam);
// The security list: edit 101 on the 1024-byte block given at WM_INITDIALOG (66 characters).
winsys::BOOL SecurityDialogProcedure(winsys::HWND dialog, winsys::UINT message, winsys::WPARAM wParam, winsys::LPARAM lParam);

}  // namespace ql::qlclient
