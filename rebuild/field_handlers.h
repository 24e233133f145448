// The rebuild tool's field handlers: the mode, the second directory and the table choices of
// a character-cell form, kept in the choice block (State().choice). The form's fields are
// texts of its own record; the handlers turn them into the block's mode letter, directory and
// table slots. Handler ids: 1 the mode, 2 the directory (field -2) and its prompt (field -3),
// 3 the table fields (field -5 - k for slot k). The choice dialog commits its mode and tables
// through them.
#pragma once

#include <string>
#include <vector>

#include "winclient/field_entry.h"
#include "winclient/field_node.h"
#include "winclient/pick_list.h"
#include "winclient/text_window.h"

namespace ql::rebuild {

inline constexpr int kModeHandler = 1;
inline constexpr int kPathHandler = 2;
inline constexpr int kTableHandler = 3;
inline constexpr int kDirectoryField = -2;
inline constexpr int kDirectoryPromptField = -3;
inline constexpr int kAllTablesCode = 200;

// Field -5 - k shows table slot k.
constexpr int TableSlotField(int k) { return -5 - k; }

using winclient::FieldNode;
using winclient::TextWindow;

// The handler of the node's id; -1 for an id that is none of the three.
int CallRebuildFieldHandler(TextWindow* window, FieldNode* field, char* value, int operation);

int ModeFieldHandler(TextWindow* window, FieldNode* field, char* value, int operation);
int PathFieldHandler(TextWindow* window, FieldNode* field, char* value, int operation);
int TableFieldHandler(TextWindow* window, FieldNode* field, char* value, int operation);

// The mode entries (strings 4010 to 4013, codes "A", "N", "S", "D") and the table entries
// (each table's display name with its number, then string 4010 for all of them, code 200).
std::vector<winclient::PickEntry> ModeEntries();
std::vector<winclient::PickEntry> TableEntries();

// What the choice dialog gives the handlers: a text field of a pick list's width.
struct ChoiceField {
  ChoiceField(int fieldId, int handler);
  ChoiceField(const ChoiceField&) = delete;
  ChoiceField& operator=(const ChoiceField&) = delete;
  FieldNode node;
  std::string picture;
  char value[winclient::kPickTextLength + 2] = {};
};

}  // namespace ql::rebuild
