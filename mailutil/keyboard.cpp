/*
 * Turns console keys into the utilities' key codes and lets an operator stop a run. An exit
 * request outlives the call that recorded it, so a key taken in a record-only call brings up the
 * prompt at the next asking call.
 */
#include "mailutil/keyboard.h"

#include <string>

#include "mailutil/program_end.h"
#include "mailutil/result_codes.h"
#include "mailutil/status_display.h"
#include "mailutil/stream.h"
#include "platform/console/console.h"

namespace ql::mailutil {
namespace {

bool exitRequested = false;

int KeyOf(int consoleKey, unsigned flags) {
  // Extended keys land at 0x100 and above, out of reach of the echo range in ReadKey.
  if (consoleKey >= console::kKeyOther) return kExtendedKey + (consoleKey - console::kKeyOther);
  if ((flags & kKeyKeepCase) == 0 && consoleKey >= 'a' && consoleKey <= 'z')
    return consoleKey - 'a' + 'A';
  return consoleKey;
}

}  // namespace

int ReadKey(unsigned flags) {
  const int key = KeyOf(console::ReadKey(), flags);
  Stream& err = Stream::StandardError();
  if ((flags & kKeyNoEcho) == 0 && key >= 32 && key <= 126) err.Write(std::string(1, static_cast<char>(key)));
  if ((flags & kKeyNewLine) != 0) err.Write("\n");
  return key;
}

int PollKey() {
  const int key = console::PollKey();
  return key == 0 ? 0 : KeyOf(key, kKeyKeepCase);
}

void CheckForExitRequest(int mode) {
  if (PollKey() != 0) exitRequested = true;
  if (mode == kExitRequestRecordOnly || !exitRequested) return;
  ShowStatus(0, "Would you like to exit? [Y/N] ");
  // Without kKeyKeepCase the key arrives upper-cased, so 'y' is accepted as well.
  if (ReadKey(kKeyNoEcho) == 'Y') {
    ShowStatus(kStatusAppend | kStatusEndLine, "Yes");
    EndProgram(kExitOperatorStop);
  }
  exitRequested = false;
  ShowStatus(kStatusReturn, "%s", "");
}

}  // namespace ql::mailutil
