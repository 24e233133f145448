// The network login prompt of the DOS utilities: when connecting a document's location needs
// a user name or password that is not stored, the person at the console is asked on the
// bottom lines of the screen (platform/console). Nothing typed into the password is shown.
//
// Credentials record (kCredentialsSize bytes): the user name, 17 bytes, then the password,
// 17 bytes, each at most 16 characters and a terminating zero. The user name may hold a
// default to show.
#pragma once

#include <cstddef>

namespace ql::dos {

inline constexpr std::size_t kCredentialFieldSize = 17;
inline constexpr std::size_t kCredentialsSize = 2 * kCredentialFieldSize;

// Modes 1 and 3 ask for the user name and the password, any other mode for the password only.
// Both fields are upper-cased, also after Escape. 0 when confirmed with Enter, non-zero when
// cancelled with Escape.
int PromptNetworkLogin(char* credentials, const char* server, int mode);

// Reads one field at a column and row of the screen: at most size - 1 printable characters;
// Backspace removes the last; with clearOnFirstKey the shown content goes at the first typed
// character; without echo only the cursor moves. Enter before typing keeps the field as it
// was. 0 for Enter, non-zero for Escape.
int ReadConsoleField(char* field, std::size_t size, bool clearOnFirstKey, int column, int row,
                     bool echo);

}  // namespace ql::dos
