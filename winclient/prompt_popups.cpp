/*
 * Shows help texts in popup windows and watches the keyboard for the key that opens a small
 * two-line menu. Field prompts and free texts go through one routine, which splits the text into
 * lines, places the popup relative to a field and scrolls until a key it does not handle arrives.
 * From there a further help text or the help index can open on top. The menu key reader sits
 * between its caller and GetKey: it deals with Ctrl-F1 itself and passes other keys on. Its
 * disabled and open marks live in one static state shared by all calls.
 */
#include "winclient/prompt_popups.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/dictionary_ids.h"
#include "core/hooks.h"
#include "core/message_boxes.h"
#include "core/program_id.h"
#include "core/string_files.h"
#include "core/text_lines.h"
#include "platform/winsys/ansi_text.h"
#include "storage/integration_runner.h"
#include "winclient/field_list.h"
#include "winclient/field_node.h"
#include "winclient/key_model.h"
#include "winclient/list_rows.h"
#include "winclient/text_window.h"

namespace ql::winclient {
namespace {

namespace hooks = core::hooks;

// Field ids from here up to -1 mean that the caller brings the text itself; lower ones are negated
// string ids.
constexpr int kLiteralLowest = -2700;
constexpr int kPromptTitleId = 3601;
constexpr int kMoreHelpId = 3613;
constexpr int kHostProgramHelpId = 3883;
constexpr int kHostProgram = 41;
constexpr int kScreenDisplayField = 276;
constexpr std::size_t kShownLines = 20;
constexpr int kPromptWindowType = 4;
constexpr int kHelpIndexTitleId = 2003;
constexpr int kHelpIndexTextId = 3409;
constexpr int kHelpIndexEndId = 2213;
constexpr int kDismissLabelId = 2232;
constexpr int kMenuKeyHelpId = 3406;
constexpr int kExtraItemFailedId = 541;
constexpr int kMinValueBuffer = 16;

struct MenuKeyState {
  bool disabled = false;
  bool open = false;
};

// The state is created on first use and kept for the life of the program.
MenuKeyState& MenuKey() {
  static MenuKeyState state;
  return state;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  const char* cursor = text.c_str();
  // The buffer is sized from the whole text, so a text without line breaks still fits as a single
  // line.
  std::vector<char> line(text.size() + 2);
  int length = 0;
  while (*cursor != '\0' && core::NextTextLine(&cursor, line, &length)) {
    std::string l(line.data(), static_cast<std::size_t>(std::max(0, length)));
    if (!l.empty() && l.back() == '\n') l.pop_back();
    lines.push_back(l);
  }
  return lines;
}

// Field id -1 takes the given text, -2701 loads string 2701, and a positive id such as 47 loads
// the prompt of field 47.
std::string HelpTextOf(const FieldNode& field, const char* text) {
  if (field.fieldId >= kLiteralLowest && field.fieldId <= -1) return text != nullptr ? text : "";
  if (field.fieldId < kLiteralLowest) return core::StringText(-field.fieldId);
  return core::StringText(core::FieldPromptId(field.fieldId));
}

void PaintLines(TextWindow* popup, const std::vector<std::string>& lines, std::size_t top, std::size_t shown) {
  hooks::ClearTextWindow(popup);
  for (std::size_t i = 0; i < shown && top + i < lines.size(); ++i) {
    hooks::SetTextWindowCursor(popup, 1, static_cast<int>(i) + 1);
    hooks::PrintWindowFormatted(popup, lines[top + i].c_str());
  }
  hooks::ShowTextWindow(popup);
}

// The node's handler id serves as the help topic: a negative one is the negated id of a further
// text, opened by F1 or F3, while other values lead to the help index. Under the host program the
// index is not offered.
int ShowHelpText(TextWindow* window, FieldNode& field, const char* text) {
  std::vector<std::string> lines = SplitLines(HelpTextOf(field, text));
  const int topic = field.handlerId;
  const int programId = core::ProgramId();
  if ((topic > 0 && programId != kHostProgram) || (topic != 0 && topic == -core::FieldPromptId(kScreenDisplayField)))
    lines.push_back(core::StringText(kMoreHelpId));
  else if (programId == kHostProgram)
    lines.push_back(core::StringText(kHostProgramHelpId));
  std::size_t longest = 0;
  for (const std::string& l : lines) longest = std::max(longest, l.size());
  const std::size_t shown = std::min(lines.size(), kShownLines);
  const int column = (window != nullptr ? window->left : 0) + field.column + 3;
  const int row = (window != nullptr ? window->top : 0) + field.row + 1;
  // Five lines on top of the text make the full 20 lines fill the limit of 25.
  const int height = static_cast<int>(shown) + 5;
  const int width = static_cast<int>(std::min<std::size_t>(longest + 2, 80));
  TextWindow* popup = hooks::CreateTextWindow(column, row, std::min(height, 25), std::max(width, 1), kPromptWindowType,
                                              core::StringText(kPromptTitleId).c_str(), 0);
  if (popup == nullptr) return 0;
  // The highest first line that still fills the popup: 50 lines give 30, so PgDn from 15 stops at
  // 30 instead of 35. A text that fits gives 0 and cannot scroll.
  const std::size_t last = lines.size() > shown ? lines.size() - shown : 0;
  std::size_t top = 0;
  PaintLines(popup, lines, top, shown);
  for (;;) {
    const int key = GetKey();
    std::size_t next = top;
    if (key == key::kF1 || key == key::kF3) {
      if (topic < 0) {
        FieldNode nested;
        // Id -1 marks the text as supplied by the caller, and the shifted position keeps the first
        // popup partly in view.
        nested.fieldId = -1;
        nested.column = field.column + 2;
        nested.row = field.row + 1;
        std::string nestedText = core::StringText(-topic);
        ShowHelpText(window, nested, nestedText.c_str());
      } else if (programId != kHostProgram) {
        ShowHelpIndex(popup);
      }
      // Help keys leave the scroll position alone and do not close this popup.
      continue;
    }
    if (key == key::kUp) next = top > 0 ? top - 1 : 0;
    else if (key == key::kPgUp) next = top > kShownLines ? top - kShownLines : 0;
    else if (key == key::kDown) next = std::min(top + 1, last);
    else if (key == key::kPgDn) next = std::min(top + kShownLines, last);
    else break;
    if (next != top) {
      top = next;
      PaintLines(popup, lines, top, shown);
    }
  }
  hooks::CloseTextWindow(popup);
  return 0;
}

}  // namespace

// The character after the first ampersand is written on its own and returned as the hot key:
// "Sa&ve" writes "Sa", "v" and "e" and returns 'v'. A label without an ampersand, or with its
// first one at the very end, is written whole and returns 0; later ampersands stay as text.
char WriteHotLabel(TextWindow* window, const char* label) {
  if (label == nullptr) return 0;
  const std::string text = label;
  const std::size_t amp = text.find('&');
  if (amp == std::string::npos || amp + 1 >= text.size()) {
    WriteTextRun(text.c_str(), window);
    return 0;
  }
  if (amp > 0) WriteTextRun(text.substr(0, amp).c_str(), window);
  WriteWindowChar(window, text[amp + 1]);
  if (amp + 2 < text.size()) WriteTextRun(text.substr(amp + 2).c_str(), window);
  return text[amp + 1];
}

int ShowFieldPrompt(TextWindow* window, FieldNode* field, char* text, int operation) {
  if (field == nullptr) return 0;
  if (operation == kPromptValue) {
    // The size passed on is at least 16 even for a shorter field, so `text` must have room for
    // that many characters.
    if (text != nullptr) GetFieldText(window, field, text, std::max(field->length, kMinValueBuffer));
    return 0;
  }
  if (operation == kPromptShow) return ShowHelpText(window, *field, text);
  return 0;
}

void ShowTextPopup(const char* text, int column, int row) {
  FieldNode literal;
  literal.fieldId = -1;
  // Takes off the offsets ShowHelpText adds, so the popup opens exactly at the given place: column
  // 10, row 5 become 7 and 4, then 10 and 5 again.
  literal.column = column - 3;
  literal.row = row - 1;
  ShowHelpText(nullptr, literal, text);
}

void ShowHelpIndex(TextWindow* window) {
  const int column = (window != nullptr ? window->left : 0) + 3;
  const int row = (window != nullptr ? window->top : 0) + 1;
  TextWindow* index = hooks::CreateTextWindow(column, row, 25, 72, kPromptWindowType,
                                              core::StringText(kHelpIndexTitleId).c_str(), 0);
  if (index == nullptr) return;
  std::vector<std::string> lines = SplitLines(core::StringText(kHelpIndexTextId));
  lines.push_back(core::StringText(kHelpIndexEndId));
  // The lines are painted once, without scrolling, and the next key closes the window whatever it
  // is.
  PaintLines(index, lines, 0, lines.size());
  TextWindow* previous = CurrentTextWindow();
  SetCurrentTextWindow(index);
  GetKey();
  // If the index was already current when `previous` was read, nothing is made current, because
  // that window is about to close.
  SetCurrentTextWindow(previous == index ? nullptr : previous);
  hooks::CloseTextWindow(index);
}

void SetMenuKeyPopupDisabled(bool disabled) { MenuKey().disabled = disabled; }

// After the menu has been handled the loop reads another key, so the caller sees neither Ctrl-F1
// nor the keys typed in the menu. While the menu is disabled, Ctrl-F1 returns 0 instead.
int ReadMenuKey() {
  MenuKeyState& state = MenuKey();
  for (;;) {
    const int key = GetKey();
    if (key != key::kCtrlF1) return key;
    if (state.disabled) return 0;
    // The open mark prevents a second menu on top of the first; without the right the key is
    // simply swallowed.
    if (state.open || !core::HasRight28()) continue;

    std::string extra;
    storage::GetExtraMenuItemLabel(extra);
    const std::string labels[2] = {"0 " + core::StringText(kDismissLabelId), "1 " + extra};
    // The ampersand is not displayed, so it is left out of the width.
    const std::size_t longest = std::max(StripFirstAmpersand(labels[0]).size(), StripFirstAmpersand(labels[1]).size());
    TextWindow* current = CurrentTextWindow();
    const int savedColumn = current != nullptr ? current->cursorColumn : 0;
    const int savedRow = current != nullptr ? current->cursorRow : 0;
    TextWindow* popup = hooks::CreateTextWindow(0, 22, 4, static_cast<int>(std::min<std::size_t>(longest + 3, 80)),
                                                kPromptWindowType, nullptr, 0);
    if (popup == nullptr) continue;
    state.open = true;
    popup->rowsInUse = 2;
    popup->linesPerRecord = 1;
    popup->firstDataRow = 0;
    popup->listFlags = kListAnyKeyEnds;
    char hot = 0;
    for (int i = 0; i < 2; ++i) {
      hooks::SetTextWindowCursor(popup, 1, i);
      const char letter = WriteHotLabel(popup, labels[i].c_str());
      // Only the second label supplies a hot key, because the first line just dismisses the menu.
      if (i == 1) hot = letter;
    }
    hooks::ShowTextWindow(popup);
    char answer = 0;
    int row = 1;
    while (answer == 0) {
      const int result = SelectListRow(popup, row, "01");
      const int ending = result >> 8;
      row = result & 0xFF;
      // Showing help leaves `answer` at 0, so the menu goes on with the same row.
      if (ending == key::kF1 || ending == key::kF3) ShowTextPopup(core::StringText(kMenuKeyHelpId).c_str(), 10, 5);
      else if (ending == key::kEnter) answer = row == 1 ? '0' : '1';
      else if (ending == key::kEsc) answer = '0';
      else if (ending >= 32 && ending < 127) answer = static_cast<char>(ending);
    }
    hooks::CloseTextWindow(popup);
    state.open = false;
    // Any other character closes the menu without running the item, as '0' does. The zero test
    // skips the hot key comparison when the label has none.
    if (answer == '1' || (hot != 0 && winsys::AnsiUpperChar(answer) == winsys::AnsiUpperChar(hot))) {
      if (storage::RunExtraMenuItem() != 0) hooks::ShowErrorBox(core::StringText(kExtraItemFailedId).c_str(), 0);
    }
    if (current != nullptr && FindTextWindow(current->window) == current) {
      SetCurrentTextWindow(current);
      current->cursorColumn = savedColumn;
      current->cursorRow = savedRow;
    }
  }
}

}  // namespace ql::winclient
