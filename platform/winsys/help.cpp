/*
 * Turns a help request into one transcript line and reports success whatever the command; the
 * window handle is ignored.
 */
#include "platform/winsys/help.h"

#include "platform/winsys/ui_script.h"

namespace ql::winsys {

namespace {

std::string CommandName(UINT command) {
  switch (command) {
    case HELP_CONTEXT: return "context";
    case HELP_QUIT: return "quit";
    case HELP_INDEX: return "index";
    case HELP_HELPONHELP: return "helponhelp";
    case HELP_SETINDEX: return "setindex";
    case HELP_KEY: return "key";
    // An unlisted command is written in decimal, so 0x0102 appears as 258.
    default: return std::to_string(command);
  }
}

}  // namespace

BOOL WinHelp(HWND, const std::string& helpFile, UINT command, DWORD data) {
  WriteTranscript("help " + QuoteUiText(helpFile) + " " + CommandName(command) + " " + std::to_string(data));
  return 1;
}

}  // namespace ql::winsys
