// The commands that act on the screen as a whole: RunScreenCommand runs the built-in ones
// and hands the others to the host program's command hooks; a hook may answer a further
// command, which runs in turn.
#pragma once

#include <string>
#include <string_view>

namespace ql::winclient {

struct TextWindow;

// 0 when the command ran to its end, -1 for a number that is no screen command, else the
// command the caller is to run next (144 stay on the screen, or one that is not a screen
// command).
int RunScreenCommand(int command, TextWindow* window);

// Command 156: the current row's document (in a VERSIONS list the chosen version) opened in
// its application. 0 or -1.
int OpenCurrentInApplication();

// The stored-search name command 84 uses once.
void SetPendingStoredSearch(std::string_view name);
// The directory and file name of the document on screen (command 96).
void SetCurrentDocumentPath(std::string_view directory, std::string_view fileName);

// Installs the dispatcher and the launched-document tracking as the window procedures'
// client services.
void InstallScreenCommands();

void ResetScreenCommands();

}  // namespace ql::winclient
