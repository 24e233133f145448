// FormatFieldValue of the Windows client: a record value as text of at most 15 characters.
// Numbers are printed by their type letter ("%lu" for the lower-case types, "%d" for a 2-byte
// upper-case type, "%ld" otherwise) and 'Z' is zero-filled to the field's mask; a date is
// shown through the date picture in force (FormatDateValue). The fitting of numbers to their
// pictures belongs to the field engine.
#pragma once

namespace ql::winclient {

// value: the field's bytes as stored in the record (little-endian). The output is cleared
// first (to at most 15 characters and outSize). Answers the length written.
int FormatFieldValue(int field, const char* value, char* out, int outSize);
// The same for a value described by its type letter, length and zero-fill mask (or none),
// as the fields of a screen of its own are.
int FormatTypedValue(char type, int length, const char* mask, const char* value, char* out, int outSize);

}  // namespace ql::winclient
