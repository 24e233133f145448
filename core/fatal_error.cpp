/*
 * Turns a fatal code into its text, closes the connection through the registered closer and
 * unwinds by exception. The flavour picks the path: DOS stores the text and throws for its entry,
 * while Windows shows a box and runs the exit hooks before throwing. An unanswered UI script wait
 * shows nothing; it closes the connection and throws RunAbandoned.
 */
#include "core/fatal_error.h"

#include <unistd.h>

#include <array>

#include "core/error_state.h"
#include "core/flavour.h"
#include "core/hooks.h"
#include "core/message_boxes.h"
#include "platform/dosfs/dosfs.h"
#include "platform/winsys/ui_script.h"

namespace ql::core {

namespace {

// Texts of -2 .. -25, by -code - 2; -22 is the caller's.
constexpr std::array<const char*, 24> kFixedTexts = {
    "Out of Memory",
    "Bad Parameter(s)",
    "Undefined Security Group",
    "User May not Access this Program",
    "Aborted Locking Error",
    "Data Error",
    "Error Creating Window",
    "Error Accessing Data",
    "Insufficient Data Access",
    "", "", "", "", "", "", "", "", "", "", "",  // -11 .. -21
    "",                                          // -22: the caller's text
    "Server Paused",
    "Null Memory Handle",
    "Unable to Spawn Process",
};

ConnectionCloser g_closer = nullptr;
bool g_closing = false;

// close_connection may itself end in a fatal error; that one must not re-enter it.
void CloseConnectionOnce() {
  if (g_closer == nullptr || g_closing) return;
  g_closing = true;
  // A destructor clears the flag because the closer may leave by exception; otherwise later closes
  // would be skipped.
  struct Reset {
    ~Reset() { g_closing = false; }
  } reset;
  g_closer();
}

// The run-time's "bad file handle": the connection cannot be closed then.
bool RunTimeErrorIsBadHandle() { return dosfs::LastError() == dosfs::kErrBadHandle; }

}  // namespace

std::string FatalErrorText(int code, std::string_view text) {
  if (code == kFatalWithText) return std::string(text);
  // -2 gives index 0 and -25 gives 23; code 0 gives -2 and -26 gives 24, both outside the table.
  int index = -code - 2;
  if (index < 0 || index >= static_cast<int>(kFixedTexts.size())) {
    return "Fatal error " + std::to_string(code);
  }
  return kFixedTexts[static_cast<std::size_t>(index)];
}

void SetConnectionCloser(ConnectionCloser closer) { g_closer = closer; }

AbandonedRunUnwinding::AbandonedRunUnwinding()
    : outer_(winsys::SetRunFailureHandler([](const std::string&) {
        CloseConnectionOnce();
        throw RunAbandoned{winsys::kUnscriptedExitCode};
      })) {}

// Hands back the replaced handler, so nested objects must end in reverse order of creation.
AbandonedRunUnwinding::~AbandonedRunUnwinding() { winsys::SetRunFailureHandler(std::move(outer_)); }

void FatalError(int code, std::string_view text) {
  // Copied before the closer runs, so the message survives even if closing changes the storage
  // that text views.
  std::string message = FatalErrorText(code, text);
  if (CurrentFlavour().fatalForm == FatalForm::StoreAndReturnToEntry) {
    SetLastErrorText(message);
    if (!RunTimeErrorIsBadHandle()) CloseConnectionOnce();
    throw FatalUnwind{code};
  }
  CloseConnectionOnce();
  if (code == kOutOfMemory) {
    ShowStopBox("521: Out of Memory");
  } else if (code == kErrorCreatingWindow) {
    ShowStopBox(message);
  } else {
    hooks::ShowErrorBox(message.c_str(), 2);
  }
  if (isatty(STDIN_FILENO) != 0) hooks::SetCursorShape(1);
  hooks::CleanUpBeforeExit();
  throw FatalUnwind{code};
}

}  // namespace ql::core
