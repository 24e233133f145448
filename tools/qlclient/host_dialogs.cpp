/*
 * Registers four dialog templates and runs the two whose text is edited, the comment and the
 * document security. Each procedure is given its caller's block in lParam at WM_INITDIALOG, keeps
 * the address as a window property and fills edit 101 from the block; later messages find the
 * block again through that property. A button press goes through EndWithButton, which hands the
 * edit's text to the procedure's own store step before it ends the dialog. The block stays the
 * caller's: nothing here allocates or frees it.
 */
#include "tools/qlclient/host_dialogs.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/winsys/dialog.h"
#include "platform/winsys/window.h"
#include "platform/winsys/winuser.h"
#include "winclient/client_dialogs.h"

namespace ql::qlclient {
namespace {

using namespace winsys;

constexpr int kTextEdit = 101;
constexpr std::size_t kSecurityLength = 65;
// The block a dialog works on (a pointer: more than a window's 32-bit extra words hold).
constexpr const char* kBlockProperty = "QlDialogBlock";

// A style given here replaces the default instead of adding to it, so a caller that passes
// BS_DEFPUSHBUTTON has to repeat WS_TABSTOP to keep the button in the Tab order.
DialogItem Button(int id, const char* text, int x, int y, DWORD style = WS_TABSTOP) {
  return {"button", id, text, x, y, 40, 14, style};
}

}  // namespace

void RegisterHostDialogs() {
  RegisterDialogTemplate({"AboutDlg", WS_POPUP | WS_CAPTION | DS_MODALFRAME, 0, 0, 200, 70, "About the client",
                          {{"static", -1, "The test host of the client interface", 10, 10, 180, 10, 0},
                           Button(IDOK, "OK", 80, 45, BS_DEFPUSHBUTTON | WS_TABSTOP)}});
  // WS_GROUP on 501, 503 and OK splits the radio buttons into 501-502 and 503-505: choosing 504
  // clears 503 and 505 but leaves the first pair alone. A new choice belongs inside its run,
  // without WS_GROUP.
  RegisterDialogTemplate({"PrefGeneralDlg", WS_POPUP | WS_CAPTION | DS_MODALFRAME, 0, 0, 220, 130, "General preferences",
                          {{"button", 500, "&Resize the window on start", 10, 5, 200, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
                           {"button", 501, "Tab and Enter &move on", 10, 20, 200, 10, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP},
                           {"button", 502, "Tab &moves, Enter accepts", 10, 30, 200, 10, BS_AUTORADIOBUTTON},
                           {"button", 503, "Confirm &always", 10, 45, 200, 10, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP},
                           {"button", 504, "Confirm &data changes", 10, 55, 200, 10, BS_AUTORADIOBUTTON},
                           {"button", 505, "Confirm &never", 10, 65, 200, 10, BS_AUTORADIOBUTTON},
                           Button(IDOK, "OK", 10, 100, BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP), Button(IDCANCEL, "Cancel", 60, 100),
                           Button(10, "&Help", 110, 100)}});
  RegisterDialogTemplate({"CommentDlg", WS_POPUP | WS_CAPTION | DS_MODALFRAME, 0, 0, 300, 150, "Comment",
                          {{"edit", kTextEdit, "", 5, 5, 290, 115, ES_MULTILINE | ES_WANTRETURN | WS_BORDER | WS_TABSTOP},
                           Button(IDOK, "OK", 5, 128, BS_DEFPUSHBUTTON | WS_TABSTOP), Button(IDCANCEL, "Cancel", 50, 128)}});
  RegisterDialogTemplate({"DocSecurityDlg", WS_POPUP | WS_CAPTION | DS_MODALFRAME, 0, 0, 280, 60, "Document security",
                          {{"edit", kTextEdit, "", 5, 5, 270, 12, ES_AUTOHSCROLL | ES_UPPERCASE | WS_BORDER | WS_TABSTOP},
                           Button(IDOK, "OK", 5, 35, BS_DEFPUSHBUTTON | WS_TABSTOP), Button(IDCANCEL, "Cancel", 50, 35)}});
}

namespace {

// OK takes the edit's text back (through `take`) and ends with 1, Cancel ends with 2.
template <typename Take>
BOOL EndWithButton(HWND dialog, WPARAM wParam, Take&& take) {
  if (LOWORD(wParam) == IDOK) {
    take(GetDlgItemText(dialog, kTextEdit));
    EndDialog(dialog, 1);
    return 1;
  }
  if (LOWORD(wParam) == IDCANCEL) {
    EndDialog(dialog, 2);
    return 1;
  }
  // Other commands, such as the edit's own notifications, stay unhandled and leave the dialog
  // open.
  return 0;
}

}  // namespace

BOOL CommentDialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* block = reinterpret_cast<winclient::CommentBlock*>(GetProp(dialog, kBlockProperty));
  if (message == WM_INITDIALOG) {
    SetProp(dialog, kBlockProperty, static_cast<std::uintptr_t>(lParam));
    block = reinterpret_cast<winclient::CommentBlock*>(lParam);
    SetDlgItemText(dialog, kTextEdit, block->text);
    if (block->readOnly) winclient::SubclassReadOnlyEdit(GetDlgItem(dialog, kTextEdit));
    return 1;
  }
  if (message != WM_COMMAND) return 0;
  return EndWithButton(dialog, wParam, [&](const std::string& text) {
    // OK on a read-only comment still ends with 1, but the block keeps the text it came with.
    if (block != nullptr && !block->readOnly) block->text = text;
  });
}

BOOL SecurityDialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* block = reinterpret_cast<char*>(GetProp(dialog, kBlockProperty));
  if (message == WM_INITDIALOG) {
    SetProp(dialog, kBlockProperty, static_cast<std::uintptr_t>(lParam));
    SetDlgItemText(dialog, kTextEdit, reinterpret_cast<const char*>(lParam));
    return 1;
  }
  if (message != WM_COMMAND) return 0;
  return EndWithButton(dialog, wParam, [&](const std::string& text) {
    if (block == nullptr) return;
    // Clearing 66 bytes and copying at most 65 leaves a zero at index 65 whatever was typed: 70
    // characters are cut to 65, and a shorter list keeps no tail of the old one.
    std::memset(block, 0, kSecurityLength + 1);
    std::memcpy(block, text.data(), std::min(text.size(), kSecurityLength));
  });
}

}  // namespace ql::qlclient
