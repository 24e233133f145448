// A window's list of fields: nodes added one by one or from a compiled-in screen layout, the
// keys that end a field's edit, and the Left/Right stepping of list rows.
//
// A screen layout is a list of entries ended by one whose field number is 0. A field number
// of 1 or more takes its type letter, length and record offset from the data dictionary;
// field -k takes them from the k-th entry of the layout's table of its own fields.
#pragma once

#include <cstdint>
#include <span>

#include "winclient/field_node.h"

namespace ql::winclient {

struct TextWindow;

struct LayoutEntry {
  std::int16_t column = 0;
  std::int16_t row = 0;
  std::uint16_t flags = 0;
  std::int16_t field = 0;
  std::int16_t handler = 0;
  const char* picture = nullptr;  // none: the field makes its own
};

struct LocalField {
  char type = 'A';
  std::uint16_t offset = 0;
  std::uint16_t length = 0;
};

// Answers the node, or none when memory runs out. Without a picture the node makes its own:
// for 'C' the amount picture of string 3612 (up to its last underscore, at most its last
// eight characters), for 'N' nine underscores, else length - 1 underscores.
FieldNode* AddField(TextWindow* window, int column, int row, const char* picture, int recordOffset,
                    int length, char type, std::uint16_t flags, int fieldId, int handlerId);
// Links the node at the end of the window's list and makes its controls.
void AppendField(TextWindow* window, FieldNode* node);
// Frees every node (and the pictures they own) and drops the controls that showed them.
void FreeFields(TextWindow* window);

// Adds a field for every entry of a layout. A local field number beyond `local` is fatal -3.
void FormatLayoutFields(TextWindow* window, const LayoutEntry* layout, std::span<const LocalField> local);

// mode 0: whether the key ends a field's edit; 1: adds it (when a slot is free) and answers
// whether it is there; 2: takes it out. Thirteen slots; Esc, F7, Shift+Tab, Tab, Enter, the
// first- and last-field codes 4 and 5, Up and Down at start.
int TestExitKey(int key, int mode);
void ResetExitKeys();

// Right (147) and Left (144) move the window's current row to the next or previous row within
// lowest..highest, wrapping round; answers 0 when the key was used, else the key.
int StepListColumn(TextWindow* window, int key, int lowest, int highest);

// The field's value in the current row's record (the window's rows buffer, else the field
// engine's current record) as text of at most size - 1 characters: a text field's bytes as
// they are, other types formatted; empty for a field of the screen's own. Clears the field's
// value-checked flag.
void GetFieldText(TextWindow* window, FieldNode* node, char* out, int size);

// The width in columns of a lookup layout: its rightmost entry's column plus that field's
// width (the picture's, 10 for field 101, else the dictionary length - 1); -1 when empty. Two
// entries in the rightmost column met so far are fatal -22.
int LayoutWidth(const LayoutEntry* layout);

}  // namespace ql::winclient
