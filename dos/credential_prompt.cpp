/*
 * Asks for a login on the lower rows of the screen. PromptNetworkLogin blanks the rows, writes the
 * title and labels, then has ReadConsoleField fill the halves of the credentials record; Escape in
 * the user name skips the password read. Labels are placed by newlines but fields by row number,
 * so the two must be changed together.
 */
#include "dos/credential_prompt.h"

#include <cstring>
#include <string>

#include "core/char_case.h"
#include "core/format_text.h"
#include "core/string_files.h"
#include "platform/console/console.h"

namespace ql::dos {
namespace {

constexpr int kTitleText = 2077;
constexpr int kUserNameLabel = 2377;
constexpr int kPasswordLabel = 2378;
constexpr int kFirstRow = 20;
constexpr int kFieldColumn = 22;
constexpr int kScreenWidth = 79;

bool AsksUserName(int mode) { return mode == 1 || mode == 3; }

void ClearBottomRows() {
  console::MoveCursor(1, kFirstRow);
  const std::string blanks(kScreenWidth, ' ');
  for (int i = 0; i < 5; ++i) console::Write(blanks + "\n");
  console::Write(blanks);
}

}  // namespace

// A null field or a zero size answers like Escape. The text is terminated after each accepted key,
// so Escape leaves a valid string of what was typed so far.
int ReadConsoleField(char* field, std::size_t size, bool clearOnFirstKey, int column, int row,
                     bool echo) {
  if (field == nullptr || size == 0) return 1;
  console::MoveCursor(column, row);
  std::size_t typed = 0;
  bool cleared = !clearOnFirstKey;
  for (;;) {
    const int key = console::ReadKey();
    if (key == console::kKeyEnter) return 0;
    if (key == console::kKeyEscape) return 1;
    if (key == console::kKeyBackspace) {
      if (typed > 0) {
        field[--typed] = '\0';
        console::Write("\b \b");
      }
      continue;
    }
    // The size test keeps room for the terminator: with size 17 a key is dropped once typed is 16.
    // Codes above FFh are refused before the cast, which would turn 141h into "A".
    if (key > 0xFF || !core::IsPrintChar(static_cast<std::uint8_t>(key)) || typed + 1 >= size)
      continue;
    // Waits for an accepted character, so Backspace before it leaves the default alone; the
    // backspaces written bring the cursor back to the field's start.
    if (!cleared) {
      console::Write(std::string(size, ' ') + std::string(size, '\b'));
      std::memset(field, 0, size);
      cleared = true;
    }
    field[typed++] = static_cast<char>(key);
    field[typed] = '\0';
    // A hidden field shows nothing of what is typed: only the cursor moves on.
    if (echo) {
      console::Write(std::string(1, static_cast<char>(key)));
    } else {
      console::MoveCursor(column + static_cast<int>(typed), row);
    }
  }
}

int PromptNetworkLogin(char* credentials, const char* server, int mode) {
  if (credentials == nullptr) return 1;
  // Raw for the whole prompt: a key typed between two reads is not echoed either.
  const console::RawKeyboard keyboard;
  char* user = credentials;
  char* password = credentials + kCredentialFieldSize;
  user[kCredentialFieldSize - 1] = '\0';
  const std::string title = core::StringText(kTitleText) + " " + (server != nullptr ? server : "");
  ClearBottomRows();
  console::MoveCursor(1, kFirstRow + 1);
  console::Write(title + "\n");
  if (AsksUserName(mode)) {
    console::Write(core::FormatText("%20.20s: %-17.17s", core::StringText(kUserNameLabel).c_str(),
                                    user));
  }
  // The password line follows the user name's, or in mode 2 the title's: it is on the row
  // its field is read on.
  console::Write(core::FormatText(AsksUserName(mode) ? "\n%20.20s: " : "%20.20s: ",
                                  core::StringText(kPasswordLabel).c_str()));
  int result = 0;
  if (AsksUserName(mode))
    result = ReadConsoleField(user, kCredentialFieldSize, true, kFieldColumn, kFirstRow + 2, true);
  // Done even after Escape, so a password already in the record is not handed back.
  std::memset(password, 0, kCredentialFieldSize);
  if (result == 0)
    result = ReadConsoleField(password, kCredentialFieldSize, true, kFieldColumn,
                              AsksUserName(mode) ? kFirstRow + 3 : kFirstRow + 2, false);
  core::UpperText(user);
  core::UpperText(password);
  return result;
}

}  // namespace ql::dos
