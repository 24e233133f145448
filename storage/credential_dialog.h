// Asking the user for a network user name and password when connecting a location or the
// file-server agent's server needs credentials that the connect text does not hold. The
// Windows build shows the dialog OamUsrDlg; the DOS build asks on the console through the
// client hook PromptNetworkLogin. Nothing typed as a password is shown, logged or kept in the
// clear.
#pragma once

#include <string>
#include <string_view>

#include "platform/winsys/types.h"

namespace ql::storage {

// Modes: 1 user name and password, 2 the password only, 3 both (the console prompt shows the
// user name only in modes 1 and 3; the dialog always shows both).
inline constexpr int kAskUserAndPassword = 1;
inline constexpr int kAskPassword = 2;
inline constexpr int kAskBoth = 3;
inline constexpr std::size_t kCredentialTextSize = 17;  // 16 characters and a zero

// OamUsrDlg: user (edit 106) and password (edit 104), 16 characters each, filled in from the
// two 17-byte texts, the focus on the user; OK copies both back and answers 0, Cancel -1.
// Caption: the template's title and the server (cut to 19 characters) in brackets.
int RunOamUsrDlg(char* user, char* password, std::string_view server, int mode);
winsys::BOOL OAMUSRDLGPROC(winsys::HWND dialog, winsys::UINT message, winsys::WPARAM wParam,
                           winsys::LPARAM lParam);

// The flavour's way of asking: 0 confirmed (user and password hold the answer, each cut to
// 16 characters), -1 cancelled.
int AskNetworkCredentials(std::string& user, std::string& password, std::string_view server, int mode);

}  // namespace ql::storage
