// String ids the screens take from the dictionary: labels of screen items, prompt texts of
// fields, help contexts of commands, and the item strings. Each answers 0 outside its range
// or where the item has none. Static tables 41 (labels, items 0..343), 42 (item strings,
// 0..255), 43 (help, commands 0..255) and 44 (prompts, fields 0..286) hold the same values
// as u16 arrays.
//
// Labels: a field's label is the string of its own number, except item 36 (282), items
// 40..43 (36, 40, 41, 42) and item 64 (none). Prompts: field 1 -> 2710, field 2 none, and
// field f >= 3 -> 2708 + f. Help: command c (1..202) -> 3200 + c. Item strings: none are
// compiled in.
#pragma once

namespace ql::core {

int FieldLabelId(int item);     // items 1..343
int FieldPromptId(int field);   // fields 1..286
int CommandHelpId(int command); // commands 0..255
int ItemStringId(int item);     // items 0..255

}  // namespace ql::core
