// The message boxes of the Windows build: the error box, the retry/cancel box of the region
// lock, the yes/no question and the confirmation policy ConfirmLevel. Boxes go through
// platform/winsys (answered by the UI script in a headless run).
//
// Line feeds in a box's text are shown as blanks.
#pragma once

#include <string>
#include <string_view>

namespace ql::core {

// The Windows form of the ShowErrorBox hook: a task-modal stop box without owner; mode 2
// gives it the caption string 3607, any other mode none.
namespace boxes {
void ShowErrorBox(const char* text, int mode);
}  // namespace boxes

// A plain stop box without owner and with an empty caption (FatalError -2 and -8).
void ShowStopBox(const std::string& text);

// The text, a line break and string 3615, caption string 3607, Retry and Cancel, owned by
// the main window. Answers the button: 4 Retry, 2 Cancel.
int AskRetryCancel(std::string_view text);
inline constexpr int kRetryButton = 4;
inline constexpr int kCancelButton = 2;

// A yes/no question (caption string 3867, owner the current screen window): true for Yes.
// An empty or missing text counts as Yes without a box.
bool AskYesNo(const char* text);
// The same with the text of a string id (at most 169 characters).
bool AskYesNoById(int id);

// True when the confirmation `messageId` was given or is not needed, as setting 12
// (ConfirmLevel: "ALWAYS", "NEVER", anything else the list) says. The setting is read on
// first use and kept until ResetConfirmPolicy.
bool NeedConfirm(int messageId);
void ResetConfirmPolicy();

// Whether the user holds right 28 (session context item 6, byte 3, bit 4).
bool HasRight28();

}  // namespace ql::core
