// The prompt and help pop-ups of field handlers and menus, shown in character-cell windows
// through the text-window hooks (a program without text windows gets none and the pop-up
// returns at once), and the key reader of menu windows with its Ctrl+F1 pop-up.
#pragma once

namespace ql::winclient {

struct TextWindow;
struct FieldNode;

inline constexpr int kPromptShow = 2;
inline constexpr int kPromptValue = 5;

// The next key; Ctrl+F1 offers, to a user with right 28, a pop-up of the extra menu item
// (0 to dismiss, 1 or the item's hot letter to run it) and reads on. While the pop-up is
// disabled Ctrl+F1 answers 0.
int ReadMenuKey();
void SetMenuKeyPopupDisabled(bool disabled);

// Writes a label whose '&' marks its hot letter (written on its own) and answers the letter,
// 0 when there is none.
char WriteHotLabel(TextWindow* window, const char* label);

// Operation 2 shows the field's help text: `text` itself for a field id between -2700 and -1,
// string -id below that, else the field's prompt string. Up, Down, PgUp and PgDn scroll it,
// F1 and F3 give further help, any other key closes it. Operation 5 copies the field's value
// into `text` (which holds the field's length, at least 16). Answers 0.
int ShowFieldPrompt(TextWindow* window, FieldNode* field, char* text, int operation);
// The help text pop-up with its top-left corner at column, row.
void ShowTextPopup(const char* text, int column, int row);
// The help index, 3 columns right of and 1 row below the window, until a key is pressed.
void ShowHelpIndex(TextWindow* window);

}  // namespace ql::winclient
