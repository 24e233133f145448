// Pick lists of fixed entries: a lookup window of the entries, sorted, positioned by what
// was typed, and the handler body of a code field that offers one.
#pragma once

#include <span>
#include <string>

#include "winclient/field_node.h"
#include "winclient/text_window.h"

namespace ql::winclient {

// An entry: its text (at most 40 characters) and its code.
struct PickEntry {
  std::string text;
  int code = 0;
};

inline constexpr int kPickTextLength = 40;
inline constexpr int kMaxPickRows = 23;

// Shows the entries (texts cut at `width` and upper-cased, sorted by the collation, at most 23
// rows) in a lookup window at column, row of the grid, the first entry beginning with
// `current` highlighted. Enter, F7 or a double click choose; Esc answers -1; typed characters
// extend the prefix that positions the list, Backspace empties it; F3 and F1 show the field's
// prompt. Answers the chosen entry's index in `entries`, or -1.
int ShowPickList(int column, int row, std::span<const PickEntry> entries, const std::string& label, int fieldId,
                 const std::string& current, int width);

// The handler body of a code field with a fixed pick list; *code is the stored code.
// 0 and 1 show the text of the stored code (1: the first entry when the code is 0); 2 offers
// the list beside the field; 3 (unless already checked) takes the entry equal to the typed
// text (case-blind, over the field's width) and stores its code, -1 when none; 4 (unless
// checked) shows the stored code's entry, -1 when none; 5 does nothing.
int PickListField(TextWindow* window, FieldNode* field, char* value, int operation, std::span<const PickEntry> entries,
                  int* code);

}  // namespace ql::winclient
