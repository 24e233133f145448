// The client's own dialogs: the About box, the General preferences (resize on start, the
// "3.0 Keys" convention, the confirmation level) and the comment editor. Their templates
// (AboutDlg, PrefGeneralDlg, CommentDlg, PrefResultsDlg) are resources of the client program;
// the comment dialog's and the result preferences' procedures are the program's hooks
// (COMMENTDLGPROC, PREFRESULTSDLGPROC).
//
// PrefGeneralDlg: check box 500 (resize the window on start), radio buttons 501 and 502
// ("3.0 Keys" FALSE and TRUE), 503, 504, 505 (confirmation ALWAYS, DATACHANGE, NEVER),
// buttons OK (1), Cancel (2) and Help (10).
#pragma once

#include <cstddef>
#include <string>

#include "platform/winsys/types.h"

namespace ql::winclient {

inline constexpr int kCommentStored = 390;
inline constexpr int kCommentLeft = 134;
// A comment holds at most this many characters (its line ends as line feeds).
inline constexpr std::size_t kCommentLimit = 2999;

// What the comment dialog's procedure gets with WM_INITDIALOG (as lParam) and gives back:
// the text with its lines ended by CR LF, and whether it may be changed.
struct CommentBlock {
  std::string text;
  bool readOnly = false;
};

winsys::BOOL ABOUTDLGPROC(winsys::HWND dialog, winsys::UINT message, winsys::WPARAM wParam, winsys::LPARAM lParam);
winsys::BOOL PREFGENERALDLGPROC(winsys::HWND dialog, winsys::UINT message, winsys::WPARAM wParam, winsys::LPARAM lParam);
// The subclass of a read-only comment edit: only Tab, Enter and the moving keys pass.
winsys::LRESULT NEWEDITCTLPROC(winsys::HWND hwnd, winsys::UINT message, winsys::WPARAM wParam, winsys::LPARAM lParam);
void SubclassReadOnlyEdit(winsys::HWND edit);

// The menu's dialog commands: 1115 General preferences, 1116 result preferences, 1165 About.
// Answers whether the command was one of them.
bool RunClientDialog(int menuId);

// Shows or edits a comment over a backdrop window at column, row (height, width). The text
// comes back with its line ends as line feeds; a text longer than kCommentLimit is cut after
// a warning. Answers 390 when the dialog ended with OK, else 134 (the text then unchanged).
int EditComment(int column, int row, int height, int width, std::string& text, bool readOnly);
bool IsCommentReadOnly();

}  // namespace ql::winclient
