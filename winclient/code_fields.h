// Handler bodies shared by code fields: the check of a typed code against its table, the key
// field of a list being edited, and yes/no fields.
#pragma once

#include <cstdint>
#include <span>

#include "winclient/field_node.h"
#include "winclient/text_window.h"

namespace ql::winclient {

// Looks the code up in its table: `record` is a record of the table holding the code in its
// key fields; it receives the record found. For a field that is not upper-case text, leading
// blanks and zeros are blanks and a blank code is zero. A zero code answers 0 (-1 with
// message 614 when the field is required). With flag 0x4 a missing record is refused (615),
// with 0x8 an existing one (616), with 0x20 neither; with none of these a missing record
// zeroes the record buffer. Messages go into the message buffer. USERS, APPLICAT and
// DOCTYPES are read through their lookup caches, other tables by key 1.
int CheckCodeInTable(int table, FieldNode* field, char* value, std::uint8_t* record);
// Whether the record whose key the buffer holds exists (USERS, APPLICAT and DOCTYPES through
// their lookup caches, other tables by key 1); the buffer receives it.
bool FindCodeRecord(int table, std::span<std::uint8_t> record);

// The key field of the list row being edited: 2 shows the prompt; 3 and 4, in command 147
// when the key differs from the listed row's or the value is blank and not yet checked, look
// the value up (CheckCodeInTable on an empty record holding it) and mark it checked; 5 the
// stored value.
int TableCodeField(TextWindow* window, FieldNode* field, char* value, int operation);

// 2 shows the prompt; 3 and 4 accept a value that begins with the yes or no letter.
int YesNoField(TextWindow* window, FieldNode* field, char* value, int operation);

}  // namespace ql::winclient
