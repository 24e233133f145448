// Field entry: the Windows controls of a window's fields (an edit control per field and list
// row, a static text where the field is only shown), values shown merged into their entry
// pictures, and the modal edit of one field until a key ends it.
//
// A field's control has the id 1000 + field id; its pick button (flag 0x800) the id field id
// + 500. The edit ends on a key of the exit-key table (field_list.h), F1, F3 and F4 act in
// place, a click on another field's control jumps there.
#pragma once

#include <string>
#include <string_view>

#include "winclient/field_node.h"
#include "winclient/text_window.h"

namespace ql::winclient {

inline constexpr int kFieldControlIdBase = 1000;
inline constexpr int kPickButtonIdBase = 500;
// The key word of a jump to another field: 22, the target's index in the high byte.
inline constexpr int kJumpKey = 22;
// A value buffer of a field that is not text (the editor's and the handlers' copies).
inline constexpr int kFieldValueSize = 128;

// Makes the controls of a node just appended: one per list row (one for a window showing one
// record or a node with flag 0x2000). Answers how many were made.
int CreateFieldControls(TextWindow* window, FieldNode* node);
// The width in cells of a node's control.
int FieldControlCells(const TextWindow& window, const FieldNode& node);
// Replaces a node's picture with an owned copy of `picture`.
void SetFieldPicture(FieldNode* node, const std::string& picture);

// Shows a value in the control of the field standing at the window's cursor, through the
// picture (core::ApplyPictureMask).
void ShowFieldText(TextWindow* window, const char* value, const char* picture, int fieldId);
// Moves and sizes a field's control and its frame and button to `width` pixels.
void ResizeFieldControls(TextWindow* window, ControlEntry* entry, int width);

// Field entries nest: the first begin shows the status bar's buttons, the last end hides them
// (in program states -2 and -3 every begin and end does).
void BeginFieldEntry(TextWindow* window);
void EndFieldEntry(TextWindow* window);

// The modal edit of the field at the window's cursor. value: the record bytes of a text field,
// else a formatted copy of kFieldValueSize bytes; it receives what was typed. Answers the key
// that ended the edit (kJumpKey | index << 8 for a jump), 0 when the field has no control.
int EditField(TextWindow* window, FieldNode* node, char* value);

// A pick button (or Alt+Down, or a double click) of a field: the field being edited gets F3,
// another field is jumped to and its edit starts with F3.
void RequestFieldPick(TextWindow* window, FieldNode* node);

// A field's value buffer: the record bytes of a text field (its length), else a copy of
// kFieldValueSize bytes. Its text; text written into it, cut to its room and zero-filled.
int FieldValueRoom(const FieldNode& node);
std::string FieldValueText(const FieldNode& node, const char* value);
void StoreFieldValue(const FieldNode& node, char* value, const std::string& text);

bool IsAllZero(const void* bytes, int n);
// Whether the node may be edited in the current command (query mode: flag 0x80).
bool IsEditableNode(const FieldNode& node, bool query);

}  // namespace ql::winclient
